// dumpcfg test's run end to end: the canary really crashes, the platform's
// crash handling really starts the debugger registered under AeDebug, here
// a stand-in for Windows Error Reporting that writes the dump the settings
// ask for; the wait, the discovery, the checks and the cleanup are the
// tool's. Wine reads AeDebug from the prefix's real HKLM (a redirection of
// HKLM in the crashing process does not reach it), so these tests take
// turns with every other test of the prefix's HKLM and restore AeDebug
// exactly.
#include "CrashTest.h"
#include "Dll.h"

#include "../DumpCfgFixture.h"
#include "ImportPatch.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using dumpcfg::CrashOutcome;
using dumpcfg::CrashTestOptions;
using dumpcfg::CrashTestResult;
using vyrtest::RegValue;

const wchar_t kAeDebug[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";

// Cuts each wide character down to one char, which is enough for the ASCII text of failure
// messages; other characters would come out garbled.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Every value of AeDebug with its type and bytes.
struct KeyValues {
    // Stays false when the key cannot be opened, so an absent key and a key without values compare
    // as different.
    bool exists = false;
    std::vector<std::pair<std::wstring, RegValue>> values;
    bool operator==(const KeyValues& o) const { return exists == o.exists && values == o.values; }
};

// Reads each value with two calls: the first, without a buffer, gives the type and size, the
// second fetches the bytes. The loop ends at the first call that fails, which is how the end of
// the values shows itself. If the key does not open, the result has exists false and no values.
KeyValues ReadAeDebug() {
    KeyValues k;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAeDebug, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return k;
    k.exists = true;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256, type = 0, size = 0;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        RegValue value{true, type, std::vector<BYTE>(size)};
        // The call above replaced the buffer's capacity by the length of the name, 4 for "Auto".
        // The capacity has to be set again, or the second call would find the buffer too small for
        // the terminating null.
        nameLength = 256;
        RegEnumValueW(key, i, name, &nameLength, nullptr, &type, value.data.data(), &size);
        k.values.emplace_back(std::wstring(name, nameLength), value);
    }
    RegCloseKey(key);
    // The registry promises no order of values, and operator== compares them position by position,
    // so two reads of the same key are comparable only once sorted by name.
    std::sort(k.values.begin(), k.values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return k;
}

// Makes the values those of the snapshot in two passes. Names that a test added are not in k, so
// writing k back alone would leave them behind; the first pass therefore marks every present name
// absent. It walks a finished copy of the values, not the live key, whose indexes shift as values
// go.
void WriteAeDebug(const KeyValues& k) {
    for (const auto& [name, value] : ReadAeDebug().values)
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kAeDebug, name, RegValue::Absent());
    for (const auto& [name, value] : k.values) vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kAeDebug, name, value);
}

// The run's folders under the temporary folder: dumpcfg-test-PID-*.
std::vector<std::wstring> RunFolders() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data{};
    // The dash after the process id matters: process 123 looks for dumpcfg-test-123-* and does not
    // pick up the folders of process 1234. Folders of other test processes running at the same
    // time are left out in the same way.
    const std::wstring pattern =
        std::wstring(temp) + L"dumpcfg-test-" + std::to_wstring(GetCurrentProcessId()) + L"-*";
    HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return found;
    do found.push_back(std::wstring(temp) + data.cFileName);
    while (FindNextFileW(search, &data));
    FindClose(search);
    return found;
}

// Gives the names of the plain files, sorted so that a test can compare them with a literal list.
// Subfolders are skipped, as are the entries for the folder itself and its parent. A missing
// folder gives the same empty list as an empty one.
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

// Reduces the reasons of a result to their ids, so that the tests do not depend on the wording
// shown to the user.
std::vector<std::string> ReasonIds(const CrashTestResult& r) {
    std::vector<std::string> ids;
    for (const auto& reason : r.reasons) ids.push_back(reason.id);
    return ids;
}

bool Has(const std::vector<std::string>& ids, const char* id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The frame of each test here: SetUp saves AeDebug, the test seeds settings and registers a
// debugger, Run calls the tool and compares the machine before and after, and TearDown puts
// AeDebug back. Tests that expect the tool itself to fail call RunCrashTest directly, because Run
// treats a Failure as an error.
class CrashRun : public dumpcfgtest::DumpCfg {
protected:
    void SetUp() override {
        DumpCfg::SetUp();
        // This has to come before any Register call; otherwise the test's own debugger would be
        // saved and later "restored".
        savedAeDebug_ = ReadAeDebug();
        log_ = vyrtest::WorkDirectory() + L"\\standin.log";
    }
    // Undoes SetUp in reverse order, with AeDebug written back and read again for comparison
    // before the base class cleans up its part.
    void TearDown() override {
        WriteAeDebug(savedAeDebug_);
        EXPECT_TRUE(ReadAeDebug() == savedAeDebug_) << "AeDebug not restored";
        DumpCfg::TearDown();
    }

    // The stand-in as the postmortem debugger, run automatically, as Windows
    // Error Reporting takes every crash.
    void RegisterStandIn(const wchar_t* mode) {
        // Both paths are quoted because they may hold spaces. The two %ld are left for the system,
        // which fills in the id of the crashing process and the handle of the event to signal. The
        // mode is not quoted and must be a single word.
        Register(L"\"" + vyrtest::BesideExecutable(L"werstandin.exe") + L"\" --write " + mode + L" --log \"" + log_ +
                 L"\" %ld %ld");
    }
    // Sets the command line and the Auto value "1", a string and not a number, which makes the
    // system start the debugger without asking the user. The command may be empty, which is how a
    // test gets a crash that no debugger handles.
    static void Register(const std::wstring& debugger) {
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kAeDebug, L"Debugger", RegValue::String(debugger, REG_SZ));
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kAeDebug, L"Auto", RegValue::String(L"1", REG_SZ));
    }

    // Runs the test; the registry, AeDebug and the temporary folder must be
    // as before, whatever the outcome.
    CrashTestResult Run(CrashTestOptions options) {
        // Taken after the test has seeded its settings, so the comparison below shows that the run
        // left those settings alone, not that the registry is empty.
        const dumpcfgtest::MachineState before = dumpcfgtest::ReadState();
        const KeyValues aeDebug = ReadAeDebug();
        CrashTestResult result;
        progress_.clear();
        const dumpcfg::Failure failure =
            dumpcfg::RunCrashTest(options, [this](const std::wstring& line) { progress_.push_back(line); }, result);
        // NoDump and Refused are results, not failures: they come back in result.outcome with an
        // empty Failure. A Failure here means the tool could not do its work.
        EXPECT_FALSE(failure) << Narrow(failure.message);
        EXPECT_EQ(dumpcfgtest::ReadState(), before);
        EXPECT_TRUE(ReadAeDebug() == aeDebug);
        // A kept dump lies in the run's own folder, so that folder may remain. An in-place run
        // writes to the folder of the settings instead, so no run folder may be left even if the
        // dump is kept.
        if (!result.dumpKept || options.inPlace) {
            EXPECT_EQ(RunFolders(), std::vector<std::wstring>{});
        }
        return result;
    }

    std::string Log() const { return ReadFile(L"standin.log"); }

    // MyAgent.exe keeps two dumps in folder; the canary crashes as it, in place.
    CrashTestResult RunInPlace(const std::wstring& folder) {
        // There are no global values, so the folder and the count of 2 come from MyAgent.exe's own
        // key. With two dumps already in the folder the run is refused; with one there is room.
        SeedGlobal({});
        Seed(dumpcfgtest::AppKeyPath(L"MyAgent.exe"),
             {{L"DumpFolder", RegValue::String(folder, REG_EXPAND_SZ)}, {L"DumpCount", RegValue::Dword(2)}});
        RegisterStandIn(L"configured");
        CrashTestOptions options;
        options.image = L"MyAgent.exe";
        options.inPlace = true;
        return Run(options);
    }

    static void SeedGlobal(const vyrtest::ValueMap& values) { Seed(vyrtest::kLocalDumps, values); }
    // The result of the creation is not looked at. The tests then fill the folder through paths
    // relative to the work directory, such as real-dumps\MyAgent.exe.100.dmp.
    static std::wstring Folder(const wchar_t* name) {
        const std::wstring path = vyrtest::WorkDirectory() + L"\\" + name;
        CreateDirectoryW(path.c_str(), nullptr);
        return path;
    }

    KeyValues savedAeDebug_;
    std::wstring log_;
    std::vector<std::wstring> progress_;
};

struct KindCase {
    const char* name;
    vyrtest::ValueMap global;
    vyrtest::ValueMap own;   // MyAgent.exe's own values; empty: the global settings are tested
    const wchar_t* mode;
    CrashOutcome outcome;
    unsigned long dumpType;
    uint64_t flags;          // the header's flags
    uint64_t missing, extra;
};

class CrashRunKinds : public CrashRun, public ::testing::WithParamInterface<KindCase> {};

TEST_P(CrashRunKinds, TheDumpIsFoundAndCheckedAgainstTheSettings) {
    const KindCase& c = GetParam();
    SeedGlobal(c.global);
    if (!c.own.empty()) Seed(dumpcfgtest::AppKeyPath(L"MyAgent.exe"), c.own);
    RegisterStandIn(c.mode);
    CrashTestOptions options;
    // Without an image the tool tests the global settings, so one is named only for rows that have
    // values of their own.
    if (!c.own.empty()) options.image = L"MyAgent.exe";
    options.timeoutSeconds = 60;
    const CrashTestResult r = Run(options);
    // Stops the test here on a wrong outcome, since the checks below need a dump that was found
    // and read.
    ASSERT_EQ(r.outcome, c.outcome) << dumpcfg::OutcomeName(r.outcome) << "\n" << Log() << Narrow(r.detail);
    EXPECT_EQ(r.asked.dumpType, c.dumpType);
    EXPECT_EQ(r.canaryName.rfind(L"dumpcfg-canary-", 0), 0u);
    EXPECT_TRUE(r.canary.reported);
    EXPECT_TRUE(r.canary.ended);
    // A process ended by an unhandled exception has the exception's code as its exit code.
    EXPECT_EQ(r.canary.exitCode, static_cast<unsigned long>(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_EQ(r.dumpPath, r.folder + L"\\" + r.canaryName + L"." + std::to_wstring(r.canary.report.processId) + L".dmp");
    // Holds for the OtherKind rows as well: a dump of the wrong kind is still a faultless file of
    // the right process. The kind is judged separately, in verdict.kind.
    EXPECT_TRUE(r.verdict.Sound()) << (r.verdict.faults.empty() ? "" : Narrow(r.verdict.faults[0]));
    // The canary reported its own thread and process id, so the dump's contents are compared with
    // a source other than the dump.
    EXPECT_EQ(r.facts.exceptionThread, r.canary.report.threadId);
    EXPECT_EQ(r.facts.processId, r.canary.report.processId);
    EXPECT_EQ(r.facts.flags, c.flags);
    EXPECT_EQ(r.verdict.kind.missing, c.missing);
    EXPECT_EQ(r.verdict.kind.extra, c.extra);
    EXPECT_FALSE(r.dumpKept);
    EXPECT_NE(Log().find("exception 0xc0000005"), std::string::npos) << Log();
    EXPECT_FALSE(progress_.empty());
}

// Defined above the table on purpose: objects of one source file are initialised in order of
// definition, and the table copies this value while it is being built.
const RegValue kSomewhereElse = RegValue::String(L"C:\\nowhere\\dumpcfg-should-not-write", REG_EXPAND_SZ);

// OwnFull shows that an application's own DumpType 2 wins over the global 1. MiniWrittenAsFull
// asks for a mini dump and gets 0x1826, of which only 0x2, full memory, counts as extra; the
// remaining bits are accepted in a mini dump. CustomSetWrittenAsMini asks for 0x6 and gets 0, so
// all of 0x6 is missing.
const KindCase kKindCases[] = {
    // LocalDumps with only a folder: Windows' default, a mini dump.
    {"DefaultIsMini", {{L"DumpFolder", kSomewhereElse}}, {}, L"configured", CrashOutcome::Configured, 1, 0, 0, 0},
    {"GlobalMini", {{L"DumpType", RegValue::Dword(1)}}, {}, L"configured", CrashOutcome::Configured, 1, 0, 0, 0},
    {"OwnFull", {{L"DumpType", RegValue::Dword(1)}}, {{L"DumpType", RegValue::Dword(2)}}, L"configured",
     CrashOutcome::Configured, 2, 0x1826, 0, 0},
    {"OwnCustomSet", {}, {{L"DumpType", RegValue::Dword(0)}, {L"CustomDumpFlags", RegValue::Dword(0x1024)}}, L"configured",
     CrashOutcome::Configured, 0, 0x1024, 0, 0},
    {"GlobalCustomSet", {{L"DumpType", RegValue::Dword(0)}, {L"CustomDumpFlags", RegValue::Dword(0x24)}}, {},
     L"configured", CrashOutcome::Configured, 0, 0x24, 0, 0},
    // The stand-in told to write another kind than the settings ask.
    {"CustomSetWrittenAsMini", {}, {{L"DumpType", RegValue::Dword(0)}, {L"CustomDumpFlags", RegValue::Dword(0x6)}},
     L"other", CrashOutcome::OtherKind, 0, 0, 0x6, 0},
    {"MiniWrittenAsFull", {{L"DumpType", RegValue::Dword(1)}}, {}, L"other", CrashOutcome::OtherKind, 1, 0x1826, 0,
     0x2},
};

// The row's name becomes part of the test's name, so it may hold only letters, digits and
// underscores and must be unique in the table.
INSTANTIATE_TEST_SUITE_P(Table, CrashRunKinds, ::testing::ValuesIn(kKindCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(CrashRun, NoDumpWhenNothingIsRegistered) {
    SeedGlobal({{L"DumpType", RegValue::Dword(1)}});
    Register(L"");   // an empty Debugger: the crash ends at once
    CrashTestOptions options;
    // No dump will come, so the tool waits out the whole timeout; a short one keeps the test
    // quick.
    options.timeoutSeconds = 3;
    const CrashTestResult r = Run(options);
    ASSERT_EQ(r.outcome, CrashOutcome::NoDump) << dumpcfg::OutcomeName(r.outcome) << Narrow(r.detail);
    EXPECT_TRUE(r.canary.reported);
    EXPECT_TRUE(r.dumpPath.empty());
    // Auto is "1" here too, but the Debugger value is empty, and that must not be reported as an
    // automatic debugger.
    EXPECT_FALSE(Has(ReasonIds(r), "autoDebugger"));
    EXPECT_FALSE(Has(ReasonIds(r), "folderMissing"));
    EXPECT_TRUE(Log().empty());
}

TEST_F(CrashRun, NoDumpFromADebuggerThatWritesNothing) {
    SeedGlobal({{L"DumpType", RegValue::Dword(1)}});
    RegisterStandIn(L"nothing");
    CrashTestOptions options;
    options.timeoutSeconds = 3;
    const CrashTestResult r = Run(options);
    ASSERT_EQ(r.outcome, CrashOutcome::NoDump) << dumpcfg::OutcomeName(r.outcome);
    // The debugger did start for the canary's crash.
    EXPECT_NE(Log().find("crash of process " + std::to_string(r.canary.report.processId)), std::string::npos) << Log();
    // The same outcome as with no debugger registered, but now one is, and the tool names it as a
    // possible reason.
    EXPECT_TRUE(Has(ReasonIds(r), "autoDebugger"));
}

TEST_F(CrashRun, NoDumpWhenLocalDumpsIsAbsentAndTheToolDoesNotCreateIt) {
    RegisterStandIn(L"configured");
    CrashTestOptions options;
    options.timeoutSeconds = 3;
    // LocalDumps was not seeded. The run must explain the missing dump by that and must not add
    // the key, not even for its own subkey.
    const CrashTestResult r = Run(options);
    ASSERT_EQ(r.outcome, CrashOutcome::NoDump) << dumpcfg::OutcomeName(r.outcome);
    EXPECT_TRUE(Has(ReasonIds(r), "localDumpsAbsent"));
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps));
}

TEST_F(CrashRun, NoDumpWithACountOfZero) {
    SeedGlobal({{L"DumpCount", RegValue::Dword(0)}});
    // MyAgent.exe has a key of its own but no DumpCount in it, so the global zero still applies:
    // settings are inherited value by value, not key by key.
    Seed(dumpcfgtest::AppKeyPath(L"MyAgent.exe"), {{L"DumpType", RegValue::Dword(1)}});
    RegisterStandIn(L"configured");
    CrashTestOptions options;
    options.image = L"MyAgent.exe";
    options.timeoutSeconds = 3;
    const CrashTestResult r = Run(options);
    ASSERT_EQ(r.outcome, CrashOutcome::NoDump) << dumpcfg::OutcomeName(r.outcome) << Log();
    EXPECT_TRUE(Has(ReasonIds(r), "dumpCountZero"));
}

TEST_F(CrashRun, InPlaceIntoAMissingFolderGivesNoDump) {
    const std::wstring missing = vyrtest::WorkDirectory() + L"\\not-there";
    SeedGlobal({});
    Seed(dumpcfgtest::AppKeyPath(L"MyAgent.exe"), {{L"DumpFolder", RegValue::String(missing, REG_EXPAND_SZ)}});
    RegisterStandIn(L"configured");
    CrashTestOptions options;
    options.image = L"MyAgent.exe";
    options.inPlace = true;
    options.timeoutSeconds = 3;
    const CrashTestResult r = Run(options);
    ASSERT_EQ(r.outcome, CrashOutcome::NoDump) << dumpcfg::OutcomeName(r.outcome) << Log();
    // In place the canary bears the application's real name, not a dumpcfg-canary- name.
    EXPECT_EQ(r.canaryName, L"MyAgent.exe");
    EXPECT_EQ(r.folder, missing);
    EXPECT_TRUE(Has(ReasonIds(r), "folderMissing"));
    EXPECT_EQ(GetFileAttributesW(missing.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Real dumps in the folder, as many as DumpCount keeps: the canary's would
// evict the oldest, so the run is refused and nothing is touched.
TEST_F(CrashRun, InPlaceIsRefusedWhenTheFolderIsFull) {
    const std::wstring folder = Folder(L"real-dumps");
    const std::string realBytes = "MDMP a real dump of MyAgent";
    WriteFile(realBytes, L"real-dumps\\MyAgent.exe.100.dmp");
    // One byte longer than the other dump, so that the check of the contents below would notice if
    // the two files were exchanged.
    WriteFile(realBytes + "!", L"real-dumps\\MyAgent.exe.200.dmp");
    const CrashTestResult r = RunInPlace(folder);
    ASSERT_EQ(r.outcome, CrashOutcome::Refused);
    EXPECT_TRUE(Has(ReasonIds(r), "folderFull"));
    EXPECT_EQ(r.canary.report.processId, 0u);   // never started
    EXPECT_TRUE(Log().empty());
    // The parentheses keep the comma between the two names from being read as a separator of macro
    // arguments.
    EXPECT_EQ(FilesIn(folder), (std::vector<std::wstring>{L"MyAgent.exe.100.dmp", L"MyAgent.exe.200.dmp"}));
    EXPECT_EQ(ReadFile(L"real-dumps\\MyAgent.exe.100.dmp"), realBytes);
    EXPECT_EQ(ReadFile(L"real-dumps\\MyAgent.exe.200.dmp"), realBytes + "!");
}

// With room in the folder the canary crashes as MyAgent.exe into it, and only
// its own dump is deleted afterwards.
TEST_F(CrashRun, InPlaceWritesIntoTheRealFolderAndDeletesOnlyTheCanarysDump) {
    const std::wstring folder = Folder(L"real-dumps");
    WriteFile("MDMP a real dump", L"real-dumps\\MyAgent.exe.100.dmp");
    const CrashTestResult r = RunInPlace(folder);
    ASSERT_EQ(r.outcome, CrashOutcome::Configured) << dumpcfg::OutcomeName(r.outcome) << Log();
    // The name is the image, the process id and .dmp. The id is what tells the canary's dump from
    // a real one of the same application.
    EXPECT_EQ(r.dumpPath, folder + L"\\MyAgent.exe." + std::to_wstring(r.canary.report.processId) + L".dmp");
    EXPECT_EQ(FilesIn(folder), std::vector<std::wstring>{L"MyAgent.exe.100.dmp"});
    EXPECT_EQ(ReadFile(L"real-dumps\\MyAgent.exe.100.dmp"), "MDMP a real dump");
}

TEST_F(CrashRun, KeepLeavesTheDumpAndTakesTheRestAway) {
    SeedGlobal({{L"DumpType", RegValue::Dword(1)}});
    RegisterStandIn(L"configured");
    CrashTestOptions options;
    options.keep = true;
    const CrashTestResult r = Run(options);
    ASSERT_EQ(r.outcome, CrashOutcome::Configured) << dumpcfg::OutcomeName(r.outcome) << Log();
    EXPECT_TRUE(r.dumpKept);
    EXPECT_NE(GetFileAttributesW(r.dumpPath.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, dumpcfgtest::AppKeyPath(r.canaryName)));
    const std::vector<std::wstring> folders = RunFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(FilesIn(folders[0]), std::vector<std::wstring>{});   // the canary's copy is gone
    // The test cleans up what it asked to keep, from the inside out, because RemoveDirectoryW
    // removes only empty folders. A folder left here carries this process's id and would make the
    // RunFolders checks of later tests in the same process fail.
    DeleteFileW(r.dumpPath.c_str());
    RemoveDirectoryW(r.folder.c_str());
    RemoveDirectoryW(folders[0].c_str());
}

// The DLL's write of DumpType fails after it has created the run's subkey
// and written its folder: the subkey goes again, nothing else is touched,
// and the canary never runs.
decltype(&RegSetValueExW) g_realSet = nullptr;

// Fails only the write of DumpType and passes the others on to the real function. The name is null
// for a key's default value, so it is tested before the string is built.
LSTATUS WINAPI FailDumpType(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    if (name != nullptr && std::wstring(name) == L"DumpType") return ERROR_ACCESS_DENIED;
    return g_realSet(key, name, reserved, type, data, size);
}

TEST_F(CrashRun, AFailedSubkeyWriteLeavesTheRegistryAsItWas) {
    SeedGlobal({{L"DumpType", RegValue::Dword(2)}, {L"DumpCount", RegValue::Dword(3)}});
    Seed(dumpcfgtest::AppKeyPath(L"MyAgent.exe"), {{L"DumpType", RegValue::Dword(0)}});
    RegisterStandIn(L"configured");
    // Read after seeding, so that the comparison covers MyAgent.exe's own subkey and the global
    // values together.
    const dumpcfgtest::MachineState before = dumpcfgtest::ReadState();
    CrashTestResult r;
    dumpcfg::Failure failure;
    {
        ASSERT_EQ(dumpcfg::LoadDumpConfigApi().loadError, 0u);   // the module whose import is replaced
        vyrtest::ImportPatch patch(vyrtest::ProductModule(), "advapi32.dll", "RegSetValueExW",
                                   reinterpret_cast<const void*>(&FailDumpType));
        ASSERT_TRUE(patch.Installed());
        // Must be set before the run, since the replacement calls through it for each value other
        // than DumpType.
        g_realSet = patch.Original<decltype(&RegSetValueExW)>();
        CrashTestOptions options;
        options.image = L"MyAgent.exe";
        failure = dumpcfg::RunCrashTest(options, nullptr, r);
    }
    // The tool reports a Windows error as 1000 plus its code: access denied is 5, so the exit code
    // is 1005.
    EXPECT_EQ(failure.exitCode, 1000 + ERROR_ACCESS_DENIED) << Narrow(failure.message);
    EXPECT_NE(failure.message.find(L"AppConfig::Set"), std::wstring::npos) << Narrow(failure.message);
    EXPECT_EQ(dumpcfgtest::ReadState(), before);
    EXPECT_EQ(RunFolders(), std::vector<std::wstring>{});
    EXPECT_EQ(r.canary.report.processId, 0u);
    EXPECT_TRUE(Log().empty());
}

// The subkey cannot be removed after the run: the tool says so with the
// code, names the subkey, and the rest of the cleanup still happens.
LSTATUS WINAPI FailDeleteKey(HKEY, LPCWSTR, REGSAM, DWORD) { return ERROR_ACCESS_DENIED; }

TEST_F(CrashRun, ASubkeyThatCannotBeRemovedIsReported) {
    SeedGlobal({{L"DumpType", RegValue::Dword(1)}});
    RegisterStandIn(L"configured");
    CrashTestResult r;
    dumpcfg::Failure failure;
    {
        ASSERT_EQ(dumpcfg::LoadDumpConfigApi().loadError, 0u);
        vyrtest::ImportPatch patch(vyrtest::ProductModule(), "advapi32.dll", "RegDeleteKeyExW",
                                   reinterpret_cast<const void*>(&FailDeleteKey));
        ASSERT_TRUE(patch.Installed());
        failure = dumpcfg::RunCrashTest(CrashTestOptions{}, nullptr, r);
    }
    // The outcome and the failure are independent: the dump was found and judged before the
    // cleanup went wrong, and the caller gets both.
    EXPECT_EQ(r.outcome, CrashOutcome::Configured);
    EXPECT_EQ(failure.exitCode, 1000 + ERROR_ACCESS_DENIED) << Narrow(failure.message);
    EXPECT_NE(failure.message.find(L"ROLLBACK FAILED"), std::wstring::npos) << Narrow(failure.message);
    EXPECT_NE(failure.message.find(r.canaryName), std::wstring::npos) << Narrow(failure.message);
    // The subkey really is still there, so the message names something the user can find and
    // remove by hand.
    EXPECT_TRUE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, dumpcfgtest::AppKeyPath(r.canaryName)));
    EXPECT_EQ(RunFolders(), std::vector<std::wstring>{});
}

} // namespace
