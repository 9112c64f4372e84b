// VyrDumps::Memory::Config::Set as a caller sees it: result, and the values
// read back from the CrashControl key.
#include "tests/support/CaseName.h"
#include "tests/support/SetterFixture.h"

namespace {

using vyrtest::RegValue;
using vyrtest::ValueMap;

// One row of the table below: MemorySet stores seed in the CrashControl key, passes config to Set
// and then compares the key with expected. An empty seed means that Set runs without any values
// stored by the case itself.
struct MemoryCase {
    const char* name;
    VyrDumps::Memory::Config config;
    ValueMap seed;       // stored before the call
    ValueMap expected;   // stored after it
};

// The paths are string literals, so they stay valid after the returned record is copied into a
// case. One bool drives all five flags, and the braces zero whatever is not assigned here.
VyrDumps::Memory::Config MakeConfig(unsigned long enabled, bool flags, unsigned long count) {
    VyrDumps::Memory::Config config{};
    config.DumpFile = L"%SystemRoot%\\MEMORY.DMP";
    config.CrashDumpEnabled = enabled;
    config.AlwaysKeepMemoryDump = flags;
    config.AutoReboot = flags;
    config.LogEvent = flags;
    config.Overwrite = flags;
    config.SendAlert = flags;
    config.MinidumpsCount = count;
    config.MiniDumps.Dir = L"%SystemRoot%\\Minidump";
    return config;
}

// Builds the expected side to match MakeConfig with the same numbers. The count is a RegValue
// rather than a number because a count of 0 is expected as a missing value, not as a stored 0:
// MakeConfig(1, true, 0) pairs with Written(1, 1, RegValue::Absent()).
ValueMap Written(unsigned long enabled, DWORD flag, const RegValue& count) {
    ValueMap values{{L"CrashDumpEnabled", RegValue::Dword(enabled)},
                    {L"DumpFile", RegValue::String(L"%SystemRoot%\\MEMORY.DMP")},
                    {L"MinidumpDir", RegValue::String(L"%SystemRoot%\\Minidump")},
                    {L"MinidumpsCount", count}};
    for (const wchar_t* name : {L"AlwaysKeepMemoryDump", L"AutoReboot", L"LogEvent", L"Overwrite", L"SendAlert"})
        values[name] = RegValue::Dword(flag);
    return values;
}

class MemorySet : public vyrtest::SetterTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(MemorySet, WritesTheValuesAsSpecified) {
    const MemoryCase& c = GetParam();
    Seed(vyrtest::kCrashControl, c.seed);
    // A leftover error code is planted so that a Set which reported the thread's last error on
    // success would return 0x1234 instead of 0.
    SetLastError(0x1234);
    EXPECT_EQ(VyrDumps::Memory::Config::Set(c.config), 0u);
    ExpectValues(vyrtest::kCrashControl, c.expected);
}

// The two count-zero cases differ in the seed: with 9 stored the value has to be deleted, and with
// nothing stored the delete finds no value, yet Set must still return 0. 0xFFFFFFFF and 0x80000000
// have the top bit set, so a clamp or a signed range check on the way to the DWORD would show.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemorySet,
    ::testing::Values(
        MemoryCase{"AllFlagsTrue", MakeConfig(7, true, 50), {}, Written(7, 1, RegValue::Dword(50))},
        MemoryCase{"AllFlagsFalse", MakeConfig(2, false, 5), {}, Written(2, 0, RegValue::Dword(5))},
        MemoryCase{"CountZeroDeletesStoredCount", MakeConfig(1, true, 0),
                   {{L"MinidumpsCount", RegValue::Dword(9)}}, Written(1, 1, RegValue::Absent())},
        MemoryCase{"CountZeroWithCountAbsent", MakeConfig(3, false, 0), {}, Written(3, 0, RegValue::Absent())},
        MemoryCase{"NumbersWrittenBitForBit", MakeConfig(0xFFFFFFFF, true, 0x80000000), {},
                   Written(0xFFFFFFFF, 1, RegValue::Dword(0x80000000))},
        MemoryCase{"ReplacesValuesOfOtherTypes", MakeConfig(7, true, 50), vyrtest::OldMemoryValues(),
                   Written(7, 1, RegValue::Dword(50))}),
    vyrtest::CaseName());


struct InvalidCase {
    const char* name;
    const wchar_t* dumpFile;
    const wchar_t* miniDumpDir;
};

class MemorySetInvalid : public vyrtest::SetterTest, public ::testing::WithParamInterface<InvalidCase> {};

TEST_P(MemorySetInvalid, Returns87AndTouchesNothing) {
    const InvalidCase& c = GetParam();
    // The record starts out valid and only the two paths are replaced, so a refusal can come from
    // nothing else.
    VyrDumps::Memory::Config config = MakeConfig(7, true, 50);
    config.DumpFile = c.dumpFile;
    config.MiniDumps.Dir = c.miniDumpDir;

    SetLastError(0x1234);
    const unsigned long result = VyrDumps::Memory::Config::Set(config);
    // Read straight after the call, before the checks below run code that could change the
    // thread's last error.
    const DWORD lastError = GetLastError();
    EXPECT_EQ(result, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(lastError, 0x1234u) << "the caller's last error is left as it was";
    // Nothing is seeded in this test, so a key found here would have been created by Set.
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl)) << "no key may be opened";
}

// Each path is tried empty and null while the other is valid, which shows that both are checked
// independently; the last two cases spoil both at once.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemorySetInvalid,
    ::testing::Values(InvalidCase{"DumpFileEmpty", L"", L"D:\\mini"}, InvalidCase{"DumpFileNull", nullptr, L"D:\\mini"},
                      InvalidCase{"DirEmpty", L"D:\\dump", L""}, InvalidCase{"DirNull", L"D:\\dump", nullptr},
                      InvalidCase{"BothNull", nullptr, nullptr}, InvalidCase{"BothEmpty", L"", L""}),
    vyrtest::CaseName());

class MemorySetKeepsExisting : public vyrtest::SetterTest {};

TEST_F(MemorySetKeepsExisting, InvalidRecordLeavesStoredValuesAlone) {
    const ValueMap old = vyrtest::OldMemoryValues();
    Seed(vyrtest::kCrashControl, old);
    VyrDumps::Memory::Config config = MakeConfig(7, true, 50);
    // Only the folder is bad while DumpFile stays valid, so a Set that wrote values before it had
    // checked the whole record would be caught by the comparison with old.
    config.MiniDumps.Dir = L"";
    EXPECT_EQ(VyrDumps::Memory::Config::Set(config), ERROR_INVALID_PARAMETER);
    ExpectValues(vyrtest::kCrashControl, old);
}

TEST_F(MemorySetKeepsExisting, LeavesOtherValuesOfTheKeyAlone) {
    Seed(vyrtest::kCrashControl, {{L"DedicatedDumpFile", RegValue::String(L"D:\\dedicated.sys", REG_SZ)}});
    EXPECT_EQ(VyrDumps::Memory::Config::Set(MakeConfig(7, true, 50)), 0u);
    // Only the seeded name is listed although Set has just written its own values to the same key,
    // so this comparison covers the listed names and not the full contents.
    ExpectValues(vyrtest::kCrashControl, {{L"DedicatedDumpFile", RegValue::String(L"D:\\dedicated.sys", REG_SZ)}});
}

} // namespace
