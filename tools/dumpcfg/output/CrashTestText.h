#pragma once

#include "tools/dumpcfg/crashtest/CrashTest.h"

#include <string>

namespace dumpcfg {

// "PATH: why (error N)", shown escaped.
std::wstring LeftBehindText(const LeftBehind& left);

// What a person reads: the outcome on its first line, then what supports it,
// and last whatever the run made that stays.
std::wstring CrashTestText(const CrashTestResult& result);

} // namespace dumpcfg
