// A value dumpcfg cannot read is an error, never "absent": the command names
// the key and value, prints the system's message, exits with the code of the
// failure and writes nothing. Key permissions are real (the prefix's wineserver
// enforces them while the run lasts).
#include "tests/support/CaseName.h"
#include "tests/dumpcfg/DumpCfgFixture.h"

namespace {

using namespace dumpcfgtest;

// What an administrator had: CrashDumpEnabled 2, a dump file of their own, 9 small dumps.
ValueMap AdministratorsCrashControl() {
    return {{L"CrashDumpEnabled", RegValue::Dword(2)},
            {L"DumpFile", RegValue::String(L"D:\\dumps\\kernel.dmp")},
            {L"MinidumpDir", RegValue::String(L"D:\\dumps\\mini")},
            {L"MinidumpsCount", RegValue::Dword(9)},
            {L"AutoReboot", RegValue::Dword(0)}};
}

struct ReadFailure {
    const char* name;
    const wchar_t* key;             // the key at fault
    ValueMap seeded;                // what it holds
    ACCESS_MASK allowed;            // 0: no restriction
    const wchar_t* arguments;
    unsigned long exitCode;
    std::vector<std::string> said;  // on stderr
};

class DumpCfgReadFailure : public DumpCfg, public ::testing::WithParamInterface<ReadFailure> {};

TEST_P(DumpCfgReadFailure, IsAnErrorThatNamesTheValueAndWritesNothing) {
    const ReadFailure& c = GetParam();
    Seed(c.key, c.seeded);
    if (c.allowed != 0) {
        ASSERT_TRUE(vyrtest::RestrictKey(HKEY_LOCAL_MACHINE, c.key, c.allowed));
    }
    const auto run = Dumpcfg(c.arguments);
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, c.key);

    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    for (const std::string& text : c.said) EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    EXPECT_EQ(run.out.find(std::string(c.key == std::wstring(vyrtest::kCrashControl) ? "CrashControl" : "LocalDumps") +
                               " (64-bit view)  [key absent]"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("written"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("drift"), std::string::npos) << run.out;
    ExpectValues(c.key, c.seeded);
    for (const wchar_t* name : vyrtest::kMemoryValueNames) {
        if (c.key == std::wstring(vyrtest::kCrashControl) && c.seeded.count(name) == 0) {
            EXPECT_FALSE(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, c.key, name).present) << "nothing added";
        }
    }
}

// Writing allowed, reading not: what the DLL needs and no more.
constexpr ACCESS_MASK kWriteOnly = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE;

// Wine words it "Access denied.", Windows "Access is denied.".
const std::string kDenied = "cannot read " + kCrashControlShown + ": 5 (0x00000005): Access";
const std::string kMismatch = "1629 (0x0000065D)";

INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgReadFailure,
    ::testing::Values(
        // Was taken as absent: defaults written over CrashDumpEnabled 2 and the dump file, MinidumpsCount 9 deleted.
        ReadFailure{"DenyReadMemory", vyrtest::kCrashControl, AdministratorsCrashControl(), kWriteOnly,
                    L"memory --auto-reboot on", Win32Exit(5), {kDenied}},
        ReadFailure{"DenyReadShow", vyrtest::kCrashControl, AdministratorsCrashControl(), kWriteOnly, L"show",
                    Win32Exit(5), {kDenied}},
        ReadFailure{"DenyReadShowJson", vyrtest::kCrashControl, AdministratorsCrashControl(), kWriteOnly, L"show --json",
                    Win32Exit(5), {kDenied}},
        ReadFailure{"DenyReadExport", vyrtest::kCrashControl, AdministratorsCrashControl(), kWriteOnly, L"export",
                    Win32Exit(5), {kDenied}},
        ReadFailure{"DenyReadUserApps", vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(4)}}, kWriteOnly,
                    L"user-apps --dump-type 2", Win32Exit(5), {"cannot read " + kLocalDumpsShown + ": 5 (0x00000005)"}},
        // Was overwritten with Windows' default.
        ReadFailure{"NumberStoredAsText", vyrtest::kCrashControl,
                    {{L"CrashDumpEnabled", RegValue::String(L"2", REG_SZ)}, {L"MinidumpsCount", RegValue::Dword(9)}}, 0,
                    L"memory --auto-reboot on", Win32Exit(ERROR_DATATYPE_MISMATCH),
                    {"cannot read " + kCrashControlShown + "\\CrashDumpEnabled (REG_SZ 2, where a REG_DWORD is needed)", kMismatch}},
        ReadFailure{"FlagOfThreeBytes", vyrtest::kCrashControl, {{L"LogEvent", Raw(REG_DWORD, {1, 0, 0})}}, 0,
                    L"memory --crash-dump-enabled 3", Win32Exit(ERROR_DATATYPE_MISMATCH),
                    {kCrashControlShown + "\\LogEvent (REG_DWORD 01 00 00", kMismatch}},
        ReadFailure{"TypeAsBinary", vyrtest::kLocalDumps, {{L"DumpType", Raw(REG_BINARY, {2})}}, 0,
                    L"user-apps --dump-count 3", Win32Exit(ERROR_DATATYPE_MISMATCH),
                    {kLocalDumpsShown + "\\DumpType (REG_BINARY 02, where a REG_DWORD is needed)"}},
        // Shown bytes: two upper-case digits each, apart by a blank; none said in words.
        ReadFailure{"TypeAsBinaryWithLetters", vyrtest::kLocalDumps, {{L"DumpType", Raw(REG_BINARY, {0xAB, 0x0C})}}, 0,
                    L"user-apps --dump-count 3", Win32Exit(ERROR_DATATYPE_MISMATCH),
                    {kLocalDumpsShown + "\\DumpType (REG_BINARY AB 0C, where a REG_DWORD is needed)"}},
        ReadFailure{"TypeAsEmptyBinary", vyrtest::kLocalDumps, {{L"DumpType", Raw(REG_BINARY, {})}}, 0,
                    L"user-apps --dump-count 3", Win32Exit(ERROR_DATATYPE_MISMATCH),
                    {kLocalDumpsShown + "\\DumpType (REG_BINARY (no data), where a REG_DWORD is needed)"}},
        ReadFailure{"PathAsNumber", vyrtest::kCrashControl, {{L"MinidumpDir", RegValue::Dword(1)}}, 0,
                    L"memory --send-alert on", Win32Exit(ERROR_DATATYPE_MISMATCH),
                    {kCrashControlShown + "\\MinidumpDir (REG_DWORD 1, where a REG_EXPAND_SZ or REG_SZ is needed)"}},
        // The DLL takes a terminated string: what follows the NUL would be lost.
        ReadFailure{"PathWithANul", vyrtest::kCrashControl,
                    {{L"DumpFile", Raw(REG_EXPAND_SZ, {'C', 0, ':', 0, 'a', 0, 0, 0, 'b', 0, 0, 0})}}, 0,
                    L"memory --send-alert on", Win32Exit(ERROR_INVALID_DATA),
                    {kCrashControlShown + "\\DumpFile (REG_EXPAND_SZ C:a<U+0000>b): the DLL cannot write a text that holds a NUL"}},
        ReadFailure{"EmptyPath", vyrtest::kCrashControl, {{L"DumpFile", RegValue::String(L"")}}, 0,
                    L"memory --send-alert on", Win32Exit(ERROR_INVALID_DATA),
                    {kCrashControlShown + "\\DumpFile: the DLL cannot write it empty; give --dump-file"}}),
    vyrtest::CaseName());

// An apply that names every value the DLL writes needs none of them read back
// as numbers, but it must still see the key.
TEST_F(DumpCfg, ApplyCheckOfAnUnreadableKeyIsAnErrorNotDrift) {
    Seed(vyrtest::kCrashControl, AdministratorsCrashControl());
    ASSERT_TRUE(vyrtest::RestrictKey(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, kWriteOnly));
    const auto run = Dumpcfg(L"apply " + WriteFile(R"({"version": 1, "memory": {"crashDumpEnabled": 2}})") + L" --check");
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl);
    EXPECT_EQ(run.exitCode, Win32Exit(5)) << run.out << run.err;
    EXPECT_NE(run.err.find(kDenied), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

TEST_F(DumpCfg, AValueOfAnOddTypeIsKeptWhenTheCommandGivesIt) {
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::String(L"2", REG_SZ)}});
    const auto run = Dumpcfg(L"memory --crash-dump-enabled 3");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(3)}});
}

} // namespace
