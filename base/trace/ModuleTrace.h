#pragma once

#include "ITrace.h"

// The module trace "VyrDumpConfigApi", built on first use.
VyrBase::ITrace& GetModuleTrace();
