// dumpcfg test end to end: the tool runs as a child process, crashes its
// canary, and the platform's crash handling starts the debugger registered
// under AeDebug: here a stand-in for Windows Error Reporting that writes the
// dump the settings ask for. The canary, the crash, the wait, the discovery,
// the checks and the cleanup are the tool's own. Wine reads AeDebug from the
// prefix's real HKLM (a redirection of HKLM in the crashing process does not
// reach it), so these tests take turns with every other test of the
// prefix's HKLM and put AeDebug back exactly.
#include "base/win/Handles.h"
#include "tests/dumpcfg/DumpCfgFixture.h"
#include "tests/dumpcfg/LockHolder.h"
#include "tests/dumpcfg/StandIn.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace dumpcfgtest;
using vyrtest::RegValue;

constexpr unsigned long kExitOtherKind = 6, kExitNoDump = 7, kExitNoCrash = 8, kExitRefused = 10;

std::wstring TempFolder() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    return temp;
}

// The folders of the tool's runs under the temporary folder.
std::vector<std::wstring> RunFolders() {
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW((TempFolder() + L"dumpcfg-test-*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return found;
    do found.push_back(TempFolder() + data.cFileName);
    while (FindNextFileW(search, &data));
    FindClose(search);
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return names;
    do
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(data.cFileName);
    while (FindNextFileW(search, &data));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::vector<std::string> ReasonIds(const nlohmann::json& list) {
    std::vector<std::string> ids;
    for (const auto& reason : list) ids.push_back(reason.at("id"));
    return ids;
}

// The outcome's name, or empty when the output had none.
std::string Outcome(const nlohmann::json& r) {
    const auto found = r.find("outcome");
    return found != r.end() && found->is_string() ? found->get_ref<const std::string&>() : std::string();
}

bool Has(const std::vector<std::string>& ids, const char* id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

class DumpCfgTest : public DumpCfg {
protected:
    void SetUp() override {
        DumpCfg::SetUp();
        savedAeDebug_ = ReadAeDebug();
        log_ = vyrtest::WorkDirectory() + L"\\standin.log";
    }
    void TearDown() override {
        WriteAeDebug(savedAeDebug_);
        EXPECT_TRUE(ReadAeDebug() == savedAeDebug_) << "AeDebug not restored";
        DumpCfg::TearDown();
    }

    void RegisterStandIn(const wchar_t* mode, const std::wstring& hold = {}) {
        dumpcfgtest::RegisterStandIn(vyrtest::BesideExecutable(L"werstandin.exe"), mode, log_, hold);
    }

    // dumpcfg test ARGS --json with the registry, AeDebug and the temporary
    // folder as before afterwards, whatever the outcome; the result parsed.
    nlohmann::json Test(const std::wstring& args, unsigned long exitCode, const std::wstring& tool = {}) {
        const MachineState before = ReadState();
        const KeyValues aeDebug = ReadAeDebug();
        const std::vector<std::wstring> folders = RunFolders();
        run_ = tool.empty() ? Dumpcfg(L"test " + args + L" --json")
                            : vyrtest::RunChild(L"\"" + tool + L"\" test " + args + L" --json");
        EXPECT_EQ(run_.exitCode, exitCode) << run_.out << run_.err << Log();
        EXPECT_EQ(ReadState(), before);
        EXPECT_TRUE(ReadAeDebug() == aeDebug);
        if (args.find(L"--keep") == std::wstring::npos) {
            EXPECT_EQ(RunFolders(), folders);
        }
        nlohmann::json json;
        try {
            json = nlohmann::json::parse(run_.out);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << "\n" << run_.out;
        }
        // The outcome's status in the object, as the other commands' objects give it.
        const nlohmann::json::json_pointer code("/exit/code");
        const bool exitGiven = json.is_object() && json.contains(code) && json.at(code).is_number_integer();
        EXPECT_EQ(exitGiven ? json.at(code).get<long>() : -1L, static_cast<long>(exitCode)) << run_.out;
        return json;
    }

    std::string Log() const { return ReadFile(L"standin.log"); }

    // MyAgent.exe keeps two dumps in folder; the stand-in writes them.
    void SeedInPlace(const std::wstring& folder) {
        Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
        Seed(AppKeyPath(L"MyAgent.exe"),
             {{L"DumpFolder", RegValue::String(folder, REG_EXPAND_SZ)}, {L"DumpCount", RegValue::Dword(2)}});
        RegisterStandIn(L"configured");
    }

    static std::wstring Folder(const wchar_t* name) {
        const std::wstring path = vyrtest::WorkDirectory() + L"\\" + name;
        CreateDirectoryW(path.c_str(), nullptr);
        return path;
    }

    KeyValues savedAeDebug_;
    std::wstring log_;
    vyrtest::ChildResult run_;
};

struct KindCase {
    const char* name;
    vyrtest::ValueMap global;
    vyrtest::ValueMap own;   // MyAgent.exe's own values; empty: the global settings are tested
    const wchar_t* mode;
    unsigned long exitCode;
    const char* kind;
    uint64_t flags;          // the header's flags
    const char* missing;
    const char* extra;
    const char* withoutStream;   // flags Wine's dbghelp writes no stream for
};

class DumpCfgTestKinds : public DumpCfgTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(DumpCfgTestKinds, TheDumpIsFoundAndCheckedAgainstTheSettings) {
    const KindCase& c = GetParam();
    Seed(vyrtest::kLocalDumps, c.global);
    if (!c.own.empty()) Seed(AppKeyPath(L"MyAgent.exe"), c.own);
    RegisterStandIn(c.mode);
    const nlohmann::json r = Test(c.own.empty() ? L"" : L"MyAgent.exe", c.exitCode);
    const char* outcome = c.exitCode == 0 ? "configured" : "otherKind";
    ASSERT_EQ(Outcome(r), outcome) << run_.out;
    EXPECT_EQ(r["mode"], "isolated");
    EXPECT_EQ(r["asked"]["kind"], c.kind);
    const std::string canary = r["canary"]["name"];
    EXPECT_EQ(canary.rfind("dumpcfg-canary-", 0), 0u);
    const nlohmann::json& dump = r[outcome];
    const unsigned long pid = r["canary"]["processId"];
    EXPECT_EQ(dump["path"], r["folder"].get<std::string>() + "\\" + canary + "." + std::to_string(pid) + ".dmp");
    EXPECT_EQ(dump["threadId"], r["canary"]["threadId"]);
    EXPECT_EQ(dump["processId"], pid);
    EXPECT_EQ(dump["exceptionCode"], 0xC0000005u);
    EXPECT_EQ(dump["flags"], c.flags);
    EXPECT_EQ(dump["flagsWithoutStream"], c.withoutStream);
    EXPECT_GT(dump["exceptionAddress"].get<uint64_t>(), 0u) << run_.out;
    EXPECT_EQ(dump["kept"], false);
    EXPECT_EQ(r["leftBehind"], nlohmann::json::array());
    if (c.exitCode != 0) {
        EXPECT_EQ(dump["missingFlags"], c.missing);
        EXPECT_EQ(dump["extraFlags"], c.extra);
        EXPECT_EQ(dump["faults"], nlohmann::json::array());
    }
    // The stand-in was started for the canary's crash, by the platform.
    EXPECT_NE(Log().find("crash of process " + std::to_string(pid)), std::string::npos) << Log();
    EXPECT_NE(Log().find("exception 0xc0000005"), std::string::npos) << Log();
    EXPECT_NE(run_.err.find("dumpcfg test: running " + canary), std::string::npos) << run_.err;
}

const RegValue kSomewhereElse = RegValue::String(L"C:\\nowhere\\dumpcfg-should-not-write", REG_EXPAND_SZ);

const char kWineOmits[] =
    "MiniDumpWithHandleData|MiniDumpWithUnloadedModules|MiniDumpWithFullMemoryInfo|MiniDumpWithThreadInfo";

const KindCase kKindCases[] = {
    // LocalDumps with only a folder: Windows' default, a mini dump.
    {"DefaultIsMini", {{L"DumpFolder", kSomewhereElse}}, {}, L"configured", 0, "mini", 0, "", "", ""},
    {"GlobalMini", {{L"DumpType", RegValue::Dword(1)}}, {}, L"configured", 0, "mini", 0, "", "", ""},
    {"OwnFull", {{L"DumpType", RegValue::Dword(1)}}, {{L"DumpType", RegValue::Dword(2)}}, L"configured", 0, "full",
     0x1826, "", "", kWineOmits},
    {"OwnCustomSet", {}, {{L"DumpType", RegValue::Dword(0)}, {L"CustomDumpFlags", RegValue::Dword(0x1024)}},
     L"configured", 0, "custom", 0x1024, "", "", "MiniDumpWithHandleData|MiniDumpWithUnloadedModules|MiniDumpWithThreadInfo"},
    {"GlobalCustomSet", {{L"DumpType", RegValue::Dword(0)}, {L"CustomDumpFlags", RegValue::Dword(0x24)}}, {},
     L"configured", 0, "custom", 0x24, "", "", "MiniDumpWithHandleData|MiniDumpWithUnloadedModules"},
    // The stand-in told to write another kind than the settings ask.
    {"CustomSetWrittenAsMini", {}, {{L"DumpType", RegValue::Dword(0)}, {L"CustomDumpFlags", RegValue::Dword(0x6)}},
     L"other", kExitOtherKind, "custom", 0, "MiniDumpWithFullMemory|MiniDumpWithHandleData", "", ""},
    {"MiniWrittenAsFull", {{L"DumpType", RegValue::Dword(1)}}, {}, L"other", kExitOtherKind, "mini", 0x1826, "",
     "MiniDumpWithFullMemory", kWineOmits},
};

INSTANTIATE_TEST_SUITE_P(Table, DumpCfgTestKinds, ::testing::ValuesIn(kKindCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct NoDumpCase {
    const char* name;
    vyrtest::ValueMap global;
    vyrtest::ValueMap own;
    const wchar_t* debugger;   // the stand-in's mode, or null: an empty Debugger
    const wchar_t* args;
    std::vector<const char*> reasons;   // among those given
    std::vector<const char*> notGiven;
};

class DumpCfgTestNoDump : public DumpCfgTest, public ::testing::WithParamInterface<NoDumpCase> {};

TEST_P(DumpCfgTestNoDump, NothingWithinTheTimeoutAndTheReasonsTheToolSees) {
    const NoDumpCase& c = GetParam();
    if (!c.global.empty()) Seed(vyrtest::kLocalDumps, c.global);
    if (!c.own.empty()) Seed(AppKeyPath(L"MyAgent.exe"), c.own);
    if (c.debugger == nullptr) RegisterDebugger(L"");   // the crash ends at once
    else RegisterStandIn(c.debugger);
    const nlohmann::json r = Test(std::wstring(c.args) + L" --timeout 3", kExitNoDump);
    ASSERT_EQ(Outcome(r), "noDump") << run_.out;
    EXPECT_EQ(r["noDump"]["timeoutSeconds"], 3);
    const std::vector<std::string> ids = ReasonIds(r["noDump"]["reasons"]);
    for (const char* id : c.reasons) EXPECT_TRUE(Has(ids, id)) << id << "\n" << run_.out;
    for (const char* id : c.notGiven) EXPECT_FALSE(Has(ids, id)) << id << "\n" << run_.out;
    EXPECT_GT(r["canary"]["processId"].get<unsigned long>(), 0u);
}

const NoDumpCase kNoDumpCases[] = {
    {"NothingRegistered", {{L"DumpType", RegValue::Dword(1)}}, {}, nullptr, L"", {}, {"autoDebugger", "folderMissing"}},
    {"ADebuggerThatWritesNothing", {{L"DumpType", RegValue::Dword(1)}}, {}, L"nothing", L"", {"autoDebugger"}, {}},
    // No subkey is made: LocalDumps would appear, and with it dumps of every application.
    {"LocalDumpsAbsent", {}, {}, L"configured", L"", {"localDumpsAbsent"}, {}},
    {"ACountOfZero", {{L"DumpCount", RegValue::Dword(0)}}, {{L"DumpType", RegValue::Dword(1)}}, L"configured",
     L"MyAgent.exe", {"dumpCountZero"}, {}},
    {"InPlaceIntoAMissingFolder", {{L"DumpType", RegValue::Dword(1)}},
     {{L"DumpFolder", RegValue::String(L"C:\\dumpcfg-test-not-there", REG_EXPAND_SZ)}}, L"configured",
     L"MyAgent.exe --in-place", {"folderMissing"}, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, DumpCfgTestNoDump, ::testing::ValuesIn(kNoDumpCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Real dumps in the folder, as many as DumpCount keeps: the canary's would
// evict the oldest, so the run is refused and nothing is touched.
TEST_F(DumpCfgTest, InPlaceIsRefusedWhenTheFolderIsFull) {
    const std::wstring folder = Folder(L"real-dumps");
    const std::string realBytes = "MDMP a real dump of MyAgent";
    WriteFile(realBytes, L"real-dumps\\MyAgent.exe.100.dmp");
    WriteFile(realBytes + "!", L"real-dumps\\MyAgent.exe.200.dmp");
    SeedInPlace(folder);
    const nlohmann::json r = Test(L"MyAgent.exe --in-place", kExitRefused);
    ASSERT_EQ(Outcome(r), "refused") << run_.out;
    EXPECT_EQ(ReasonIds(r["refused"]["reasons"]), std::vector<std::string>{"folderFull"});
    EXPECT_TRUE(Log().empty()) << "the canary never ran";
    EXPECT_EQ(FilesIn(folder), (std::vector<std::wstring>{L"MyAgent.exe.100.dmp", L"MyAgent.exe.200.dmp"}));
    EXPECT_EQ(ReadFile(L"real-dumps\\MyAgent.exe.100.dmp"), realBytes);
    EXPECT_EQ(ReadFile(L"real-dumps\\MyAgent.exe.200.dmp"), realBytes + "!");
}

// With room in the folder the canary crashes as MyAgent.exe into it, and
// only its own dump is deleted afterwards; --force goes past a full folder.
TEST_F(DumpCfgTest, InPlaceWritesIntoTheRealFolderAndDeletesOnlyTheCanarysDump) {
    const std::wstring folder = Folder(L"real-dumps");
    WriteFile("MDMP a real dump", L"real-dumps\\MyAgent.exe.100.dmp");
    SeedInPlace(folder);
    for (const wchar_t* args : {L"MyAgent.exe --in-place", L"MyAgent.exe --in-place --force"}) {
        SCOPED_TRACE(Narrow(args));
        const std::vector<std::wstring> real = FilesIn(folder);
        const nlohmann::json r = Test(args, 0);
        ASSERT_EQ(Outcome(r), "configured") << run_.out;
        EXPECT_EQ(r["mode"], "inPlace");
        EXPECT_EQ(r["canary"]["name"], "MyAgent.exe");
        const unsigned long pid = r["canary"]["processId"];
        EXPECT_EQ(r["configured"]["path"], Narrow(folder) + "\\MyAgent.exe." + std::to_string(pid) + ".dmp");
        EXPECT_EQ(FilesIn(folder), real);
        EXPECT_EQ(ReadFile(L"real-dumps\\MyAgent.exe.100.dmp"), "MDMP a real dump");
        WriteFile("MDMP another", L"real-dumps\\MyAgent.exe.200.dmp");   // full now: --force only
    }
}

TEST_F(DumpCfgTest, KeepLeavesTheDumpAndTakesTheRestAway) {
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    RegisterStandIn(L"configured");
    const std::vector<std::wstring> before = RunFolders();
    const nlohmann::json r = Test(L"--keep", 0);
    ASSERT_EQ(Outcome(r), "configured") << run_.out;
    EXPECT_EQ(r["configured"]["kept"], true);
    const std::wstring dump = Wide(r["configured"]["path"]);
    EXPECT_NE(GetFileAttributesW(dump.c_str()), INVALID_FILE_ATTRIBUTES);
    std::vector<std::wstring> kept = RunFolders();
    for (const std::wstring& old : before) kept.erase(std::remove(kept.begin(), kept.end(), old), kept.end());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(FilesIn(kept[0]), std::vector<std::wstring>{});   // the canary's copy is gone
    DeleteFileW(dump.c_str());
    RemoveDirectoryW(Wide(r["folder"]).c_str());
    RemoveDirectoryW(kept[0].c_str());
}

// A canary that does not crash: the tool beside another program in its
// place, one that exits at once without a word, one that names its thread
// and exits as a canary whose fault was handled.
struct NoCrashCase {
    const char* name;
    const wchar_t* program;
    const char* detail;
};

class DumpCfgTestNoCrash : public DumpCfgTest, public ::testing::WithParamInterface<NoCrashCase> {};

TEST_P(DumpCfgTestNoCrash, ACanaryThatDoesNotCrashIsSaidSo) {
    const NoCrashCase& c = GetParam();
    const std::wstring tool = Folder(L"tool");
    for (const wchar_t* file : {L"dumpcfg.exe", L"VyrDumpConfigApi.dll", L"VyrError.dll"})
        ASSERT_TRUE(CopyFileW(vyrtest::BesideExecutable(file).c_str(), (tool + L"\\" + file).c_str(), FALSE)) << Narrow(file);
    ASSERT_TRUE(CopyFileW(vyrtest::BesideExecutable(c.program).c_str(), (tool + L"\\dumpcfg-canary.exe").c_str(), FALSE));
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    RegisterStandIn(L"configured");
    const nlohmann::json r = Test(L"--timeout 5", kExitNoCrash, tool + L"\\dumpcfg.exe");
    ASSERT_EQ(Outcome(r), "noCrash") << run_.out;
    EXPECT_NE(r["noCrash"]["detail"].get<std::string>().find(c.detail), std::string::npos) << run_.out;
    EXPECT_EQ(r["leftBehind"], nlohmann::json::array());
}

const NoCrashCase kNoCrashCases[] = {
    {"SaysNothing", L"werstandin.exe", "did not name its thread"},
    {"ItsFaultHandled", L"surviving_canary.exe", "handled inside it; it exited 3"},
};

INSTANTIATE_TEST_SUITE_P(Table, DumpCfgTestNoCrash, ::testing::ValuesIn(kNoCrashCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(DumpCfgTest, TheTextSaysTheOutcomeOnItsFirstLine) {
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    RegisterStandIn(L"configured");
    const auto run = Dumpcfg(L"test");
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_EQ(run.out.rfind("dump written as configured: ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\r\n  asked:  mini (DumpType 1, global)"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("dump written"), std::string::npos) << "the result is on stdout alone";
}

TEST_F(DumpCfgTest, UsageErrors) {
    for (const wchar_t* args : {L"--in-place", L"a\\b.exe", L"--timeout 0", L"--timeout x"}) {
        SCOPED_TRACE(Narrow(args));
        const MachineState before = ReadState();
        const auto run = Dumpcfg(std::wstring(L"test ") + args);
        EXPECT_EQ(run.exitCode, kExitUsage) << run.out << run.err;
        EXPECT_TRUE(run.out.empty());
        EXPECT_EQ(ReadState(), before);
    }
}

const char kWaitsForTheLock[] = "another dumpcfg run is changing the machine; waiting";

std::wstring DumpcfgLine(const std::wstring& args) {
    return L"\"" + vyrtest::BesideExecutable(L"dumpcfg.exe") + L"\" " + args;
}

// The run's own subkeys under LocalDumps, standing now.
std::vector<std::wstring> CanarySubkeys() {
    std::vector<std::wstring> found;
    for (const std::wstring& name : AppNames())
        if (name.rfind(L"dumpcfg-canary-", 0) == 0) found.push_back(name);
    return found;
}

nlohmann::json Parsed(const vyrtest::ChildResult& run) {
    try {
        return nlohmann::json::parse(run.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what() << "\n" << run.out << run.err;
    }
    return {};
}

// A run that waits for the machine-wide lock says so, and sets its subkey
// only once it holds the lock.
TEST_F(DumpCfgTest, ARunThatWaitsForTheLockSaysSoAndSetsNothingMeanwhile) {
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    RegisterStandIn(L"configured");
    const MachineState before = ReadState();
    LockHolder held(kDumpcfgLockSecurity, true);
    ASSERT_TRUE(held.Fresh());
    vyrtest::RunningChild test(DumpcfgLine(L"test --json"));
    ASSERT_TRUE(test.WaitForErr(kWaitsForTheLock, 60000)) << test.Finish().err;
    EXPECT_TRUE(CanarySubkeys().empty());
    held.Release();
    const vyrtest::ChildResult run = test.Finish();
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err << Log();
    EXPECT_EQ(Outcome(Parsed(run)), "configured") << run.out;
    EXPECT_EQ(ReadState(), before);
}

// A changing command while dumpcfg test's subkey stands: it waits for the
// test to end, then plans from the keys without the subkey. The test's
// dump is as configured, its subkey is gone, and the command's change stands.
struct OverlapCase {
    const char* name;
    bool withApp;            // MyAgent.exe's subkey beside the run's
    const char* command;     // %s: the file that holds the json
    const char* json;
    unsigned long exitCode;
};

class DumpCfgTestOverlap : public DumpCfgTest, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(DumpCfgTestOverlap, TheTestAndAChangingCommandBothStand) {
    const OverlapCase& c = GetParam();
    const wchar_t kGo[] = L"VyrDumpCfgTest.StandInGo";
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    if (c.withApp) Seed(AppKeyPath(L"MyAgent.exe"), {{L"DumpCount", RegValue::Dword(2)}});
    const std::vector<std::wstring> folders = RunFolders();
    std::wstring command = Wide(c.command);
    if (c.json != nullptr) command += L" " + WriteFile(c.json);
    const VyrWin::KernelHandle go(CreateEventW(nullptr, TRUE, FALSE, kGo));
    ASSERT_NE(go.Get(), nullptr);
    RegisterStandIn(L"configured", kGo);

    // The canary has crashed and waits for the held stand-in: the subkey stands.
    vyrtest::RunningChild test(DumpcfgLine(L"test --json"));
    ASSERT_TRUE(test.WaitForErr("dumpcfg test: running ", 60000)) << test.Finish().err;
    EXPECT_EQ(CanarySubkeys().size(), 1u);
    vyrtest::RunningChild other(DumpcfgLine(command));
    const bool waited = other.WaitForErr(kWaitsForTheLock, 60000);
    SetEvent(go.Get());
    const vyrtest::ChildResult testRun = test.Finish(), otherRun = other.Finish();

    EXPECT_TRUE(waited) << otherRun.out << otherRun.err;
    EXPECT_EQ(testRun.exitCode, 0u) << testRun.out << testRun.err << Log();
    EXPECT_EQ(Outcome(Parsed(testRun)), "configured") << testRun.out;
    EXPECT_EQ(otherRun.exitCode, c.exitCode) << otherRun.out << otherRun.err;
    EXPECT_EQ(otherRun.err.find("dumpcfg-canary-"), std::string::npos) << otherRun.err;
    EXPECT_TRUE(CanarySubkeys().empty());
    // Each command here ends LocalDumps.
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps));
    EXPECT_EQ(RunFolders(), folders);
}

const OverlapCase kOverlapCases[] = {
    // Planned from a snapshot with the subkey, --stop would leave LocalDumps for it.
    {"Stop", false, "user-apps --stop", nullptr, 0},
    // ... and --stop --all would remove it mid-test.
    {"StopAll", true, "user-apps --stop --all", nullptr, 0},
    {"ApplyNullLocalDumps", false, "apply", R"({"version": 1, "userApps": null})", 0},
};

INSTANTIATE_TEST_SUITE_P(Table, DumpCfgTestOverlap, ::testing::ValuesIn(kOverlapCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A crash handler that writes a file of the right name that is no sound
// dump of the crash: the result names each fault, and never says configured.
struct UnsoundCase {
    const char* name;
    const wchar_t* mode;
    vyrtest::ValueMap own;
    uint64_t flags;
    std::vector<const char*> faults;
};

class DumpCfgTestUnsound : public DumpCfgTest, public ::testing::WithParamInterface<UnsoundCase> {};

TEST_P(DumpCfgTestUnsound, TheFaultsOfTheFileAreNamed) {
    const UnsoundCase& c = GetParam();
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    Seed(AppKeyPath(L"MyAgent.exe"), c.own);
    RegisterStandIn(c.mode);
    const nlohmann::json r = Test(L"MyAgent.exe", kExitOtherKind);
    ASSERT_EQ(Outcome(r), "otherKind") << run_.out << Log();
    EXPECT_EQ(r["otherKind"]["flags"], c.flags);
    std::vector<std::string> faults;
    for (const auto& fault : r["otherKind"]["faults"]) faults.push_back(fault);
    ASSERT_EQ(faults.size(), c.faults.size()) << run_.out;
    for (size_t i = 0; i < faults.size(); ++i) EXPECT_EQ(faults[i].rfind(c.faults[i], 0), 0u) << run_.out;
}

const UnsoundCase kUnsoundCases[] = {
    // 248 bytes: a header that says full, an exception and a process id.
    {"HeaderOnly", L"headerOnly", {{L"DumpType", RegValue::Dword(2)}}, 0x1826,
     {"no thread list", "no module list", "full memory asked, but no memory-64 list"}},
    {"ShortExceptionStream", L"shortException", {{L"DumpType", RegValue::Dword(1)}}, 0,
     {"the exception stream is cut short (12 bytes of 168)"}},
};

INSTANTIATE_TEST_SUITE_P(Table, DumpCfgTestUnsound, ::testing::ValuesIn(kUnsoundCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A crash handler that writes another process's dump beside the canary's:
// in place, only the canary's is deleted.
TEST_F(DumpCfgTest, InPlaceDeletesOnlyTheCanarysDumpOfTwo) {
    const std::wstring folder = Folder(L"two-dumps");
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    Seed(AppKeyPath(L"MyAgent.exe"), {{L"DumpFolder", RegValue::String(folder, REG_EXPAND_SZ)}});
    RegisterStandIn(L"andAnother");
    const nlohmann::json r = Test(L"MyAgent.exe --in-place", 0);
    ASSERT_EQ(Outcome(r), "configured") << run_.out << Log();
    const std::string canarys = "MyAgent.exe." + std::to_string(r["canary"]["processId"].get<unsigned long>()) + ".dmp";
    const std::vector<std::wstring> left = FilesIn(folder);
    ASSERT_EQ(left.size(), 1u) << Log();
    EXPECT_NE(Narrow(left[0]), canarys);
    EXPECT_NE(Log().find("wrote " + Narrow(folder) + "\\" + Narrow(left[0]) + " too"), std::string::npos) << Log();
    DeleteFileW((folder + L"\\" + left[0]).c_str());
}

// The folder of the run that started since before was listed.
std::wstring NewRunFolder(const std::vector<std::wstring>& before) {
    for (const std::wstring& folder : RunFolders())
        if (std::find(before.begin(), before.end(), folder) == before.end()) return folder;
    return L"";
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> LeftPaths(const nlohmann::json& r) {
    std::vector<std::string> paths;
    for (const auto& left : r["leftBehind"]) paths.push_back(left.at("path"));
    return paths;
}

// Another program of the same account meddles in the run's folder while the
// canary's crash is held: it holds a file of its own open there and swaps
// the dumps folder for a folder of its own with files and a subfolder. A
// link cannot be planted for real here: Wine makes no symbolic link or
// junction, and a host-side link moved by a Wine process moves its target;
// the swapped folder is what the listing of a link's target showed before.
// The run takes away only what it made, the swapped folder's content is
// untouched, and what stays is named, exit 13.
TEST_F(DumpCfgTest, WhatAnotherProgramPutsInTheRunsFolderStaysAndIsReported) {
    const wchar_t kGo[] = L"VyrDumpCfgTest.SwapGo";
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    const VyrWin::KernelHandle go(CreateEventW(nullptr, TRUE, FALSE, kGo));
    ASSERT_NE(go.Get(), nullptr);
    RegisterStandIn(L"configured", kGo);
    const std::wstring own = Folder(L"own");
    WriteFile("a's bytes", L"own\\a.txt");
    CreateDirectoryW((own + L"\\sub").c_str(), nullptr);
    WriteFile("b's bytes", L"own\\sub\\b.txt");
    const MachineState before = ReadState();
    const std::vector<std::wstring> folders = RunFolders();

    vyrtest::RunningChild test(DumpcfgLine(L"test --json"));
    const bool running = test.WaitForErr("dumpcfg test: running ", 60000);
    const std::wstring work = NewRunFolder(folders);
    VyrWin::FileHandle held;
    bool swapped = false;
    if (running && !work.empty()) {
        held.Reset(CreateFileW((work + L"\\held.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0,
                               nullptr));
        swapped = MoveFileW((work + L"\\dumps").c_str(), FilePath(L"dumps-moved").c_str()) &&
                  MoveFileW(own.c_str(), (work + L"\\dumps").c_str());
    }
    SetEvent(go.Get());
    const vyrtest::ChildResult run = test.Finish();
    ASSERT_TRUE(running) << run.err;
    ASSERT_FALSE(work.empty());
    EXPECT_NE(held.Get(), INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_TRUE(swapped) << GetLastError();

    EXPECT_EQ(run.exitCode, 13u) << run.out << run.err << Log();
    const nlohmann::json r = Parsed(run);
    EXPECT_EQ(Outcome(r), "configured") << run.out;
    EXPECT_EQ(LeftPaths(r), (std::vector<std::string>{Narrow(work) + "\\dumps", Narrow(work)})) << run.out;
    EXPECT_EQ(ReadState(), before);
    EXPECT_EQ(vyrtest::ReadBytes(work + L"\\dumps\\a.txt"), "a's bytes");
    EXPECT_EQ(vyrtest::ReadBytes(work + L"\\dumps\\sub\\b.txt"), "b's bytes");
    EXPECT_TRUE(Exists(work + L"\\held.txt"));
    // The run's own: its canary's copy and its dump.
    EXPECT_EQ(FilesIn(work), std::vector<std::wstring>{L"held.txt"});
    EXPECT_EQ(FilesIn(work + L"\\dumps"), std::vector<std::wstring>{L"a.txt"});

    held.Reset();
    for (const wchar_t* name : {L"\\held.txt", L"\\dumps\\a.txt", L"\\dumps\\sub\\b.txt"}) DeleteFileW((work + name).c_str());
    for (const wchar_t* name : {L"\\dumps\\sub", L"\\dumps", L""}) RemoveDirectoryW((work + name).c_str());
    RemoveDirectoryW(FilePath(L"dumps-moved").c_str());
    EXPECT_EQ(RunFolders(), folders);
}

// A dump another program drops into the run's dumps folder is not the
// canary's: no dump appeared, and the dropped file stays where it was put.
TEST_F(DumpCfgTest, ADumpDroppedIntoTheRunsFolderIsNotTaken) {
    const wchar_t kGo[] = L"VyrDumpCfgTest.DropGo";
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    const VyrWin::KernelHandle go(CreateEventW(nullptr, TRUE, FALSE, kGo));
    ASSERT_NE(go.Get(), nullptr);
    RegisterStandIn(L"nothing", kGo);
    const std::vector<std::wstring> folders = RunFolders();

    vyrtest::RunningChild test(DumpcfgLine(L"test --json --timeout 3"));
    const bool running = test.WaitForErr("dumpcfg test: running ", 60000);
    const std::wstring work = NewRunFolder(folders);
    const std::string bytes = "MDMP dropped by another program";
    bool dropped = false;
    if (running && !work.empty()) {
        HANDLE file = CreateFileW((work + L"\\dumps\\dropped.dmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        DWORD written = 0;
        dropped = file != INVALID_HANDLE_VALUE &&
                  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    SetEvent(go.Get());
    const vyrtest::ChildResult run = test.Finish();
    ASSERT_TRUE(running) << run.err;
    ASSERT_TRUE(dropped);

    EXPECT_EQ(run.exitCode, 13u) << run.out << run.err << Log();
    const nlohmann::json r = Parsed(run);
    EXPECT_EQ(Outcome(r), "noDump") << run.out;
    EXPECT_EQ(LeftPaths(r), (std::vector<std::string>{Narrow(work) + "\\dumps", Narrow(work)})) << run.out;
    EXPECT_EQ(FilesIn(work + L"\\dumps"), std::vector<std::wstring>{L"dropped.dmp"});
    EXPECT_EQ(FilesIn(work), std::vector<std::wstring>{});

    DeleteFileW((work + L"\\dumps\\dropped.dmp").c_str());
    RemoveDirectoryW((work + L"\\dumps").c_str());
    RemoveDirectoryW(work.c_str());
    EXPECT_EQ(RunFolders(), folders);
}

} // namespace
