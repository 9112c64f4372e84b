// VyrDumps::UserApps::Config::Set: result and the LocalDumps values read back.
#include "tests/support/CaseName.h"
#include "tests/support/SetterFixture.h"

namespace {

using vyrtest::RegValue;
using vyrtest::ValueMap;

// Each case seeds the LocalDumps key, calls the setter in this process and compares the stored
// values with the expected ones. Seeding comes first so that a value kept or deleted by the call
// can be told from one that was never there. An expected Absent demands that the value doesn't
// exist, while some cases leave out a value they aren't about, such as the folder in
// CountZeroWithCountAbsent.
struct UserAppsCase {
    const char* name;
    VyrDumps::UserApps::Config config;
    ValueMap seed;
    ValueMap expected;
};

class UserAppsSet : public vyrtest::SetterTest, public ::testing::WithParamInterface<UserAppsCase> {};

TEST_P(UserAppsSet, WritesTheValuesAsSpecified) {
    const UserAppsCase& c = GetParam();
    Seed(vyrtest::kLocalDumps, c.seed);
    EXPECT_EQ(VyrDumps::UserApps::Config::Set(c.config), 0u);
    ExpectValues(vyrtest::kLocalDumps, c.expected);
}

// Has to contain DumpFolder, because the cases below read it with at, which throws when the name
// is missing.
const ValueMap kOld = vyrtest::OldUserAppsValues();

// The three config members are folder, count and type. A null folder leaves DumpFolder as it was,
// stored or absent, while an empty one overwrites it with two zero bytes, the UTF-16 terminator. A
// count of 0 deletes DumpCount instead of storing 0. The type isn't checked against a range:
// 0xDEADBEEF is stored as given.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserAppsSet,
    ::testing::Values(
        UserAppsCase{"AllWritten",
                     {L"%LOCALAPPDATA%\\CrashDumps", 10, 2},
                     {},
                     {{L"DumpFolder", RegValue::String(L"%LOCALAPPDATA%\\CrashDumps")},
                      {L"DumpCount", RegValue::Dword(10)},
                      {L"DumpType", RegValue::Dword(2)}}},
        UserAppsCase{"NullFolderKeepsStoredFolder",
                     {nullptr, 3, 1},
                     kOld,
                     {{L"DumpFolder", kOld.at(L"DumpFolder")},
                      {L"DumpCount", RegValue::Dword(3)},
                      {L"DumpType", RegValue::Dword(1)}}},
        UserAppsCase{"NullFolderStaysAbsent",
                     {nullptr, 3, 1},
                     {},
                     {{L"DumpFolder", RegValue::Absent()},
                      {L"DumpCount", RegValue::Dword(3)},
                      {L"DumpType", RegValue::Dword(1)}}},
        UserAppsCase{"EmptyFolderIsTheTerminatorAlone",
                     {L"", 1, 0},
                     kOld,
                     {{L"DumpFolder", RegValue{true, REG_EXPAND_SZ, {0, 0}}},
                      {L"DumpCount", RegValue::Dword(1)},
                      {L"DumpType", RegValue::Dword(0)}}},
        UserAppsCase{"CountZeroDeletesStoredCount",
                     {L"D:\\dumps", 0, 2},
                     kOld,
                     {{L"DumpFolder", RegValue::String(L"D:\\dumps")},
                      {L"DumpCount", RegValue::Absent()},
                      {L"DumpType", RegValue::Dword(2)}}},
        UserAppsCase{"CountZeroWithCountAbsent",
                     {L"D:\\dumps", 0, 2},
                     {},
                     {{L"DumpCount", RegValue::Absent()}, {L"DumpType", RegValue::Dword(2)}}},
        UserAppsCase{"TypeWrittenUnchanged",
                     {L"D:\\dumps", 0xFFFFFFFF, 0xDEADBEEF},
                     {},
                     {{L"DumpCount", RegValue::Dword(0xFFFFFFFF)}, {L"DumpType", RegValue::Dword(0xDEADBEEF)}}}),
    vyrtest::CaseName());

} // namespace
