// export writes both keys in the form apply takes; apply of it brings the
// machine back to exactly that state, deleting what was absent.
#include "CaseName.h"
#include "DumpCfgFixture.h"

namespace {

using namespace dumpcfgtest;

struct State {
    const char* name;
    ValueMap memory, userApps;   // seeded; an empty map leaves the key absent
};

class DumpCfgRoundTrip : public DumpCfg, public ::testing::WithParamInterface<State> {};

// Every value changed through the tool itself, whatever it held.
const wchar_t kChangeEverything[] =
    L"memory --crash-dump-enabled 1 --dump-file E:\\x.dmp --minidump-dir E:\\mini --minidumps-count 3 "
    L"--always-keep-memory-dump on --auto-reboot off --log-event off --overwrite off --send-alert on";

TEST_P(DumpCfgRoundTrip, ExportChangeApplyGivesTheSameRegistry) {
    Seed(vyrtest::kCrashControl, GetParam().memory);
    Seed(vyrtest::kLocalDumps, GetParam().userApps);
    const MachineState before = ReadState();

    DeleteFileW(FilePath(L"export.json").c_str());   // export writes a new file only
    const auto exported = Dumpcfg(L"export \"" + FilePath(L"export.json") + L"\"");
    ASSERT_EQ(exported.exitCode, 0u) << exported.err;
    const auto toStdout = Dumpcfg(L"export");
    ASSERT_EQ(toStdout.exitCode, 0u) << toStdout.err;
    const std::string file = ReadFile(L"export.json");
    EXPECT_EQ(nlohmann::json::parse(file), nlohmann::json::parse(toStdout.out));
    EXPECT_EQ(nlohmann::json::parse(file).at("version"), 1);

    ASSERT_EQ(Dumpcfg(kChangeEverything).exitCode, 0u);
    ASSERT_EQ(Dumpcfg(L"user-apps --dump-folder E:\\u --dump-count 4 --dump-type 0 --custom-dump-flags 2").exitCode, 0u);
    ASSERT_NE(ReadState(), before);

    const std::wstring path = L"\"" + FilePath(L"export.json") + L"\"";
    EXPECT_EQ(Dumpcfg(L"apply --force " + path + L" --check").exitCode, kExitDrift);
    const auto apply = Dumpcfg(L"apply --force " + path);
    ASSERT_EQ(apply.exitCode, 0u) << apply.out << apply.err;
    EXPECT_EQ(ReadState(), before) << file;
    const auto check = Dumpcfg(L"apply --force " + path + L" --check");
    EXPECT_EQ(check.exitCode, 0u) << check.out;
    const auto again = Dumpcfg(L"apply --force " + path);
    EXPECT_NE(again.out.find("No change"), std::string::npos) << again.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgRoundTrip,
    ::testing::Values(
        State{"BothKeysMissing", {}, {}},
        State{"SomeValuesAbsent",
              {{L"CrashDumpEnabled", RegValue::Dword(2)}, {L"DumpFile", RegValue::String(L"%SystemRoot%\\MEMORY.DMP")}},
              {{L"DumpFolder", RegValue::String(L"")}}},
        State{"EveryValueAsTheDllWritesIt",
              {{L"CrashDumpEnabled", RegValue::Dword(3)}, {L"DumpFile", RegValue::String(L"D:\\k.dmp")},
               {L"MinidumpDir", RegValue::String(L"D:\\m")}, {L"MinidumpsCount", RegValue::Dword(9)},
               {L"AlwaysKeepMemoryDump", RegValue::Dword(1)}, {L"AutoReboot", RegValue::Dword(0)},
               {L"LogEvent", RegValue::Dword(1)}, {L"Overwrite", RegValue::Dword(0)}, {L"SendAlert", RegValue::Dword(1)}},
              {{L"DumpFolder", RegValue::String(L"%LOCALAPPDATA%\\CrashDumps")}, {L"DumpCount", RegValue::Dword(10)},
               {L"DumpType", RegValue::Dword(2)}}},
        State{"OddTypes",
              {{L"CrashDumpEnabled", RegValue::Dword(5)},                          // outside the set: apply --force
               {L"DumpFile", RegValue::String(L"D:\\plain.dmp", REG_SZ)},         // REG_SZ, not REG_EXPAND_SZ
               {L"MinidumpDir", Raw(REG_EXPAND_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0})},  // a NUL inside
               {L"MinidumpsCount", RegValue::Dword(0)},                            // the DLL would delete it
               {L"AlwaysKeepMemoryDump", RegValue::Dword(5)},                      // a flag that is not 0 or 1
               {L"LogEvent", Raw(REG_BINARY, {1, 2, 3})},
               {L"Overwrite", Raw(REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0})},
               {L"SendAlert", Raw(REG_DWORD, {1, 0})}},                            // two bytes
              {{L"DumpFolder", Raw(REG_EXPAND_SZ, {0x00, 0xD8, 0, 0})},            // a lone surrogate
               {L"DumpCount", RegValue::String(L"7", REG_SZ)},
               {L"DumpType", Raw(REG_NONE, {})}}},
        State{"GlobalCustomDumpFlags", {}, {{L"DumpType", RegValue::Dword(0)}, {L"CustomDumpFlags", RegValue::Dword(0x1006)}}},
        State{"GlobalCustomDumpFlagsOfTheWrongType", {}, {{L"CustomDumpFlags", Raw(REG_QWORD, {6, 0, 0, 0, 0, 0, 0, 0})}}}),
    vyrtest::CaseName());

TEST_F(DumpCfg, ExportUsesThePlainFormWhereTheDllWritesItAndTheExactFormElse) {
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(2)},
                                  {L"DumpFile", RegValue::String(L"D:\\plain.dmp", REG_SZ)},
                                  {L"LogEvent", Raw(REG_BINARY, {1, 2, 3})},
                                  {L"AutoReboot", RegValue::Dword(0)}});
    const auto run = Dumpcfg(L"export");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    const auto doc = nlohmann::json::parse(run.out);
    EXPECT_EQ(doc.at("userApps"), nullptr) << "an absent key";
    const auto& memory = doc.at("memory");
    EXPECT_EQ(memory.size(), 13u) << "every value the DLL writes, absent ones as null";
    EXPECT_EQ(memory.at("crashDumpEnabled"), 2);
    EXPECT_EQ(memory.at("autoReboot"), false);
    EXPECT_EQ(memory.at("dumpFile"), nlohmann::json({{"type", "REG_SZ"}, {"data", "D:\\plain.dmp"}}));
    EXPECT_EQ(memory.at("logEvent"), nlohmann::json({{"type", "REG_BINARY"}, {"bytes", "010203"}}));
    EXPECT_TRUE(memory.at("minidumpsCount").is_null());
}

TEST_F(DumpCfg, NullDeletesAValueTheDllCannotDelete) {
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(2)}, {L"DumpFile", RegValue::String(L"D:\\k.dmp")}});
    Seed(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::String(L"D:\\u")}, {L"Other", RegValue::Dword(1)}});
    const auto run = Dumpcfg(L"apply " + WriteFile(R"({"version": 1, "memory": {"dumpFile": null}, "userApps": null})"));
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(2)}, {L"DumpFile", RegValue::Absent()}});
    // A null section removes the key only when nothing else is left in it.
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::Absent()}, {L"Other", RegValue::Dword(1)}});
    EXPECT_NE(run.out.find("the key stays: it holds other values or subkeys"), std::string::npos) << run.out;
}

// The global CustomDumpFlags is a field of its own: by names or number, 0
// deletes it, and export and apply carry it.
TEST_F(DumpCfg, UserAppsSetsTheGlobalCustomDumpFlags) {
    auto run = Dumpcfg(L"user-apps --dump-type 0 --custom-dump-flags \"MiniDumpWithFullMemory|MiniDumpWithHandleData\"");
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(0)}, {L"CustomDumpFlags", RegValue::Dword(6)}});
    EXPECT_EQ(nlohmann::json::parse(Dumpcfg(L"export").out).at("userApps").at("customDumpFlags"), 6);
    run = Dumpcfg(L"user-apps --custom-dump-flags 0x1000");
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(0)}, {L"CustomDumpFlags", RegValue::Dword(0x1000)}});
    run = Dumpcfg(L"user-apps --custom-dump-flags 0");
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(0)}, {L"CustomDumpFlags", RegValue::Absent()}});
    run = Dumpcfg(L"apply " + WriteFile(R"({"version": 1, "userApps": {"customDumpFlags": "MiniDumpWithHandleData"}})"));
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    ExpectValues(vyrtest::kLocalDumps, {{L"CustomDumpFlags", RegValue::Dword(4)}});
    EXPECT_EQ(Dumpcfg(L"user-apps --custom-dump-flags MiniDumpWithNothing").exitCode, kExitUsage);
}

// A name JSON cannot carry (a lone surrogate) would come back as another key:
// export refuses it, naming the key, and writes no file.
TEST_F(DumpCfg, ExportRefusesAKeyNameThatUtf16CannotRoundTrip) {
    const std::wstring name = std::wstring(L"a") + wchar_t(0xD800) + L".exe";
    dumpcfg::KeyHandle key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, AppKeyPath(name), KEY_SET_VALUE | KEY_WOW64_64KEY), 0u);
    key.Close();
    const auto run = Dumpcfg(L"export \"" + FilePath(L"surrogate.json") + L"\"");
    EXPECT_EQ(run.exitCode, Win32Exit(ERROR_NO_UNICODE_TRANSLATION)) << run.out << run.err;
    EXPECT_NE(run.err.find("LocalDumps\\a"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("lone surrogate"), std::string::npos) << run.err;
    EXPECT_EQ(GetFileAttributesW(FilePath(L"surrogate.json").c_str()), INVALID_FILE_ATTRIBUTES);
    vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, AppKeyPath(name));
}

TEST_F(DumpCfg, ExportToAFileThatCannotBeWrittenIsTheSystemsCode) {
    const auto run = Dumpcfg(L"export C:\\no\\such\\folder\\export.json");
    EXPECT_EQ(run.exitCode, Win32Exit(ERROR_PATH_NOT_FOUND)) << run.err;
    EXPECT_NE(run.err.find("cannot write C:\\no\\such\\folder\\export.json"), std::string::npos) << run.err;
}

TEST_F(DumpCfg, ApplyRefusesAFileAboveOneMebibyte) {
    std::string big = R"({"version": 1, "memory": {"dumpFile": ")";
    big += std::string(1024 * 1024, 'a') + "\"}}";
    const auto run = Dumpcfg(L"apply " + WriteFile(big));
    EXPECT_EQ(run.exitCode, kExitInvalidFile) << run.err;
    EXPECT_NE(run.err.find("larger than 1 MiB"), std::string::npos) << run.err;
    EXPECT_TRUE(NothingStored());
}

TEST_F(DumpCfg, ForceWritesANumberOutsideTheDocumentedOnes) {
    auto run = Dumpcfg(L"memory --crash-dump-enabled 16 --force");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(16)}});
    run = Dumpcfg(L"apply --force " + WriteFile(R"({"version": 1, "userApps": {"dumpType": 9}})"));
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(9)}});
}

} // namespace
