#pragma once

#include "tools/dumpcfg/crashtest/CrashTest.h"

#include <nlohmann/json.hpp>

#include <string>

namespace dumpcfg {

// {"version": 1, "outcome": NAME, the run's common members, one member
// named as the outcome with what belongs to it, and "leftBehind"}.
nlohmann::ordered_json CrashTestJson(const CrashTestResult& result);

// test --json: the result object with the run's "exit": {"code", "meaning"}.
std::string CrashTestDocument(const CrashTestResult& result, int exitCode);

} // namespace dumpcfg
