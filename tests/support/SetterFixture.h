/*
 * Gives setter tests a registry with known contents and the means to check it afterwards. SetUp
 * clears the two target keys; a test can then put old values in with Seed, call the code it tests
 * and compare what the key holds through ExpectValues. A test that also checks error records calls
 * TraceErrorsToWorkFolder first and reads them back with WorkLog.
 */
#pragma once

#include "tests/support/Files.h"
#include "tests/support/Isolation.h"
#include "tests/support/RegistryHelpers.h"
#include "VyrDumpConfigApi.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vyrtest {

// Both target keys start absent in every test.
class SetterTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kCrashControl);
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kLocalDumps);
    }

    // Error records to the log file in the process's work folder; the module
    // trace reads these settings at the process's first failure.
    static void TraceErrorsToWorkFolder() {
        const wchar_t trace[] = L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace";
        // Seed writes just the names it is given, so the key is deleted first to drop values left
        // by an earlier run.
        DeleteKeyTree(HKEY_LOCAL_MACHINE, trace);
        Seed(trace, {{L"EnableMask", RegValue::Dword(8)},
                     {L"ParamsMask", RegValue::Dword(0x0001)},
                     {L"TracePath", RegValue::String(WorkDirectory(), REG_SZ)}});
    }

    static std::string WorkLog() { return ReadBytes(WorkDirectory() + L"\\VyrDumpConfigApi.log"); }

    static void Seed(const std::wstring& key, const ValueMap& values) {
        for (const auto& [name, value] : values) WriteValue(HKEY_LOCAL_MACHINE, key, name, value);
    }

    // Checks the listed names only: a value in the key that expected does not mention goes
    // unnoticed.
    static void ExpectValues(const std::wstring& key, const ValueMap& expected) {
        for (const auto& [name, value] : expected) {
            // Cuts each wchar_t to a char for the message, which is lossless only for ASCII names.
            const std::string narrow(name.begin(), name.end());
            EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, key, name), value) << "value " << narrow;
        }
    }
};

inline const wchar_t* const kMemoryValueNames[] = {
    L"CrashDumpEnabled", L"DumpFile",   L"MinidumpDir", L"MinidumpsCount", L"AlwaysKeepMemoryDump",
    L"AutoReboot",       L"LogEvent",   L"Overwrite",   L"SendAlert"};

inline const wchar_t* const kUserAppsValueNames[] = {L"DumpFolder", L"DumpCount", L"DumpType"};

// Old values, different from anything the tests write.
inline ValueMap OldMemoryValues() {
    ValueMap old;
    // All nine names get a DWORD first; the two lines below then replace two of them with strings,
    // so the map still has nine entries.
    for (const wchar_t* name : kMemoryValueNames) old[name] = RegValue::Dword(0x0BADF00D);
    old[L"DumpFile"] = RegValue::String(L"old-dump-file", REG_SZ);
    old[L"MinidumpDir"] = RegValue::String(L"old-minidump-dir", REG_SZ);
    return old;
}

inline ValueMap OldUserAppsValues() {
    return {{L"DumpFolder", RegValue::String(L"old-folder", REG_SZ)},
            {L"DumpCount", RegValue::Dword(0x0BADF00D)},
            {L"DumpType", RegValue::Dword(0x0BADF00D)}};
}

} // namespace vyrtest
