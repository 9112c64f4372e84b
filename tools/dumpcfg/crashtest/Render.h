#pragma once

#include "tools/dumpcfg/crashtest/CrashTest.h"

#include <nlohmann/json.hpp>

#include <string>

namespace dumpcfg {

// "PATH: why (error N)", shown escaped.
std::wstring LeftBehindText(const LeftBehind& left);

// What a person reads: the outcome on its first line, then what supports it,
// and last whatever the run made that stays.
std::wstring CrashTestText(const CrashTestResult& result);

// {"version": 1, "outcome": NAME, the run's common members, one member
// named as the outcome with what belongs to it, and "leftBehind"}.
nlohmann::ordered_json CrashTestJson(const CrashTestResult& result);

} // namespace dumpcfg
