#pragma once

#include "crashtest/CrashTest.h"

#include <nlohmann/json.hpp>

#include <string>

namespace dumpcfg {

// What a person reads: the outcome on its first line, then what supports it.
std::wstring CrashTestText(const CrashTestResult& result);

// {"version": 1, "outcome": NAME, the run's common members, and one member
// named as the outcome with what belongs to it}.
nlohmann::ordered_json CrashTestJson(const CrashTestResult& result);

} // namespace dumpcfg
