// diagnose: findings with severities, the exit status naming the highest, and
// nothing a user wrote printed raw.
#include "tests/support/CaseName.h"
#include "tests/dumpcfg/DumpCfgFixture.h"

namespace {

using namespace dumpcfgtest;

// Auto below this key is forced to 0 by the fixture and put back afterwards. Write32 reaches the
// same path in the 32-bit view, which on 64-bit Windows is a separate key.
const wchar_t kAeDebug[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";
const wchar_t kWer[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting";
const wchar_t kWerPolicy[] = L"SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Error Reporting";
// Used only below HKEY_CURRENT_USER; the machine's own settings are reached through
// vyrtest::kLocalDumps.
const wchar_t kUserLocalDumps[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";
const wchar_t kMemoryManagement[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";

// Lays out the bytes of a REG_MULTI_SZ by hand: each line as UTF-16 with its own terminator, then
// one more terminator to close the list. {L"a"} becomes 61 00, 00 00, 00 00. No lines at all gives
// just 00 00, a value that is present but lists nothing, which is not the same as
// RegValue::Absent().
RegValue MultiString(const std::vector<std::wstring>& lines) {
    RegValue value{true, REG_MULTI_SZ, {}};
    for (const std::wstring& line : lines) {
        for (wchar_t c : line) {
            // The registry holds UTF-16 little-endian, so the low byte goes first. A wchar_t has
            // 16 bits on Windows, so the shift leaves exactly the high byte.
            value.data.push_back(static_cast<BYTE>(c & 0xFF));
            value.data.push_back(static_cast<BYTE>(c >> 8));
        }
        value.data.insert(value.data.end(), {0, 0});
    }
    value.data.insert(value.data.end(), {0, 0});
    return value;
}

// Goes through a KeyHandle opened with KEY_WOW64_32KEY, so that the value lands in the view 32-bit
// programs see. It returns nothing: if the key cannot be created, the case shows it by the finding
// it then lacks.
void Write32(const std::wstring& key, const std::wstring& name, const RegValue& value) {
    dumpcfg::KeyHandle handle;
    if (handle.Create(HKEY_LOCAL_MACHINE, key, KEY_SET_VALUE | KEY_WOW64_32KEY) != ERROR_SUCCESS) return;
    RegSetValueExW(handle.Get(), name.c_str(), 0, value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
}

// Wine's prefix sets AeDebug Auto 1 with winedbg, and a page file of 27 MB;
// each test starts without the one and with a system-managed page file and a
// small memory dump, whose needs every machine meets, and puts back what the
// prefix had.
class DumpCfgFindings : public DumpCfg {
protected:
    // The order matters. The base SetUp empties CrashControl, so the dump type can be seeded only
    // after it, and each prefix value is read before it is overwritten, or TearDown would put back
    // the test's own value.
    void SetUp() override {
        DumpCfg::SetUp();
        savedAuto_ = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kAeDebug, L"Auto");
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kAeDebug, L"Auto", RegValue::String(L"0", REG_SZ));
        savedPagingFiles_ = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kMemoryManagement, L"PagingFiles");
        savedExisting_ = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kMemoryManagement, L"ExistingPageFiles");
        // The drive given as ? leaves the choice of volume to Windows. Together with the absent
        // ExistingPageFiles and dump type 3 below, it keeps page file findings from raising the
        // exit status of cases about something else.
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kMemoryManagement, L"PagingFiles", MultiString({L"?:\\pagefile.sys"}));
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kMemoryManagement, L"ExistingPageFiles", RegValue::Absent());
        Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(3)}});
    }
    // Undoes SetUp and whatever a single case added. It covers the keys of all cases, whether or
    // not this test wrote them, so a case needs no cleanup of its own.
    void TearDown() override {
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kMemoryManagement, L"PagingFiles", savedPagingFiles_);
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kMemoryManagement, L"ExistingPageFiles", savedExisting_);
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kAeDebug, L"Auto", savedAuto_);
        // RegDeleteKeyExW refuses a key that has subkeys. In that event the key can still be
        // opened below, and only the two values that the 32-bit case writes are taken out of it.
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kAeDebug, KEY_WOW64_32KEY, 0);
        dumpcfg::KeyHandle aeDebug32;
        if (aeDebug32.Open(HKEY_LOCAL_MACHINE, kAeDebug, KEY_SET_VALUE | KEY_WOW64_32KEY) == ERROR_SUCCESS) {
            RegDeleteValueW(aeDebug32.Get(), L"Auto");
            RegDeleteValueW(aeDebug32.Get(), L"Debugger");
        }
        // Disabled and the two trees after it are not saved in SetUp; they simply go away, since
        // only single tests write them.
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kWer, L"Disabled", RegValue::Absent());
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kWerPolicy);
        vyrtest::DeleteKeyTree(HKEY_CURRENT_USER, kUserLocalDumps);
        DumpCfg::TearDown();
    }

    static const nlohmann::json* Find(const nlohmann::json& findings, const std::string& key, const std::string& value) {
        for (const auto& f : findings)
            if (f.at("key") == key && (value.empty() ? f.at("value").is_null() : f.at("value") == value)) return &f;
        return nullptr;
    }

    // The finding about key\\value whose message or data holds mention.
    static const nlohmann::json* FindMentioning(const nlohmann::json& findings, const std::string& key,
                                                const std::string& value, const std::string& mention) {
        // An empty value asks for a finding about the key itself, whose "value" is JSON null.
        // Several findings can share key and value, so mention tells them apart, and the first
        // match wins. The pointer returned leads into findings, so the caller must keep that JSON
        // alive while using it.
        for (const auto& f : findings)
            if (f.at("key") == key && (value.empty() ? f.at("value").is_null() : f.at("value") == value) &&
                (f.at("message").get<std::string>() + " " + f.at("data").get<std::string>()).find(mention) != std::string::npos)
                return &f;
        return nullptr;
    }

private:
    RegValue savedAuto_, savedPagingFiles_, savedExisting_;
};

// One registry state and the finding it must produce. setup runs after the fixture's SetUp, so it
// changes only what the case is about.
struct FindingCase {
    const char* name;
    // A plain function pointer: the lambdas below can be used here only because they capture
    // nothing.
    void (*setup)();
    // key, value and severity are compared exactly, and value "" stands for a finding without one.
    // mention need only occur somewhere in the message or the data.
    std::string key, value, severity, mention;
    // Belongs to the whole run, not to this finding: it follows the highest severity reported. An
    // info finding can therefore go with kExitWarnings when another finding in the same run is a
    // warning.
    unsigned long exitCode;
};

class DumpCfgFinding : public DumpCfgFindings, public ::testing::WithParamInterface<FindingCase> {};

// Runs the tool twice on the same state, because the JSON and the text form must end with the same
// exit status. The finding itself is looked up in the JSON only.
TEST_P(DumpCfgFinding, IsReportedWithItsSeverityAndTheExitStatusSaysTheHighest) {
    const FindingCase& c = GetParam();
    c.setup();
    const auto run = Dumpcfg(L"diagnose --json");
    const auto text = Dumpcfg(L"diagnose");
    // Must come after both runs, since the UnreadableKey case needs the key to stay restricted for
    // each of them. The other cases pass through here too.
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_EQ(text.exitCode, c.exitCode) << text.out;
    // Kept in a named variable because f points into it until the end of the test.
    const auto doc = nlohmann::json::parse(run.out);
    const nlohmann::json* f = FindMentioning(doc.at("findings"), c.key, c.value, c.mention);
    // ASSERT rather than EXPECT: the next line dereferences f, so the test has to stop here when
    // nothing matched.
    ASSERT_NE(f, nullptr) << run.out;
    EXPECT_EQ(f->at("severity"), c.severity) << f->dump();
}

const std::string kWerShown = "HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting";

// The first row shows the fixture's state by itself: nothing above info, exit status 0. The next
// ones each break one thing, and the last ones set an application's values against the global
// ones. In the final row, 289 is 1 + 32 + 256, the three MiniDump flags spelled out beside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgFinding,
    ::testing::Values(
        FindingCase{"NothingAboveInfo", [] {}, kLocalDumpsShown, "", "info", "not configured", 0},
        FindingCase{"AutomaticDebugger32Bit",
                    [] {
                        // SetUp has set Auto to 0 through WriteValue, so the debugger reported
                        // here has to come from the 32-bit view. That is why the expected key ends
                        // in "(32-bit view)"; TearDown removes both values from that view.
                        Write32(kAeDebug, L"Auto", RegValue::String(L"1", REG_SZ));
                        Write32(kAeDebug, L"Debugger", RegValue::String(L"dbg32.exe -p %ld", REG_SZ));
                    },
                    "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug (32-bit view)", "Debugger", "warning",
                    "32-bit application", kExitWarnings},
        FindingCase{"WerDisabled",
                    [] { vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kWer, L"Disabled", RegValue::Dword(1)); },
                    kWerShown, "Disabled", "error", "disabled for the machine", kExitErrors},
        FindingCase{"WerDisabledByPolicy",
                    [] { vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kWerPolicy, L"Disabled", RegValue::Dword(1)); },
                    "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Error Reporting", "Disabled", "error",
                    "disabled by policy", kExitErrors},
        FindingCase{"WrongTypeInCrashControl",
                    [] { vyrtest::WriteValue(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, L"CrashDumpEnabled", RegValue::String(L"2", REG_SZ)); },
                    kCrashControlShown, "CrashDumpEnabled", "error", "wrong type", kExitErrors},
        FindingCase{"WrongTypeInLocalDumps",
                    [] { vyrtest::WriteValue(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps, L"DumpFolder", RegValue::Dword(1)); },
                    kLocalDumpsShown, "DumpFolder", "error", "wrong type", kExitErrors},
        FindingCase{"WrongTypeInAnApplicationKey",
                    [] {
                        // The number is stored as text: DumpCount as REG_SZ "3" has to be reported
                        // as a wrong type, not read as 3. The finding names the application's
                        // subkey, not LocalDumps.
                        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, std::wstring(vyrtest::kLocalDumps) + L"\\app.exe", L"DumpCount",
                                            RegValue::String(L"3", REG_SZ));
                    },
                    kLocalDumpsShown + "\\app.exe", "DumpCount", "error", "wrong type", kExitErrors},
        FindingCase{"UnreadableKey",
                    [] {
                        // Error 5 is Windows' access denied. The key as a whole cannot be read, so
                        // the expected finding has no value name.
                        vyrtest::RestrictKey(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, KEY_SET_VALUE);
                    },
                    kCrashControlShown, "", "error", "5 (0x00000005)", kExitErrors},
        // User dumps: each application's own values against what holds for it.
        FindingCase{"GlobalFolderNotLocal",
                    [] { vyrtest::WriteValue(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps, L"DumpFolder", RegValue::String(L"dumps\\here")); },
                    kLocalDumpsShown, "DumpFolder", "warning", "not a local path", kExitWarnings},
        FindingCase{"AppFolderOnAShare",
                    [] { vyrtest::WriteValue(HKEY_LOCAL_MACHINE, AppKeyPath(L"app.exe"), L"DumpFolder", RegValue::String(L"\\\\server\\dumps")); },
                    kLocalDumpsShown + "\\app.exe", "DumpFolder", "warning", "not a local path", kExitWarnings},
        FindingCase{"AppFolderMissing",
                    [] { vyrtest::WriteValue(HKEY_LOCAL_MACHINE, AppKeyPath(L"app.exe"), L"DumpFolder", RegValue::String(L"C:\\no\\such\\dumps")); },
                    kLocalDumpsShown + "\\app.exe", "DumpFolder", "warning", "does not exist", kExitWarnings},
        FindingCase{"AppFlagsWithTheGlobalMiniType",
                    [] {
                        // The application brings its own flags but takes DumpType 1 from the
                        // global key. Windows uses custom flags only with type 0, so flags 6 would
                        // have no effect, and the warning has to name the option that changes it.
                        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps, L"DumpType", RegValue::Dword(1));
                        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, AppKeyPath(L"app.exe"), L"CustomDumpFlags", RegValue::Dword(6));
                    },
                    kLocalDumpsShown + "\\app.exe", "CustomDumpFlags", "warning", "--dump-type 0", kExitWarnings},
        FindingCase{"AppCustomTypeUsesTheGlobalFlags",
                    [] {
                        // The reverse mix: the type is the application's own and the flags are
                        // global. The expected text gives the origin of all four values,
                        // (default), (own) or (global). The finding is only info, yet the run ends
                        // with kExitWarnings, so another finding must rank higher.
                        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps, L"CustomDumpFlags", RegValue::Dword(2));
                        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, AppKeyPath(L"app.exe"), L"DumpType", RegValue::Dword(0));
                    },
                    kLocalDumpsShown + "\\app.exe", "", "info",
                    "in effect: DumpFolder REG_EXPAND_SZ %LOCALAPPDATA%\\CrashDumps (default); DumpCount REG_DWORD 10 (default); "
                    "DumpType REG_DWORD 0 (custom) (own); CustomDumpFlags REG_DWORD 2 (MiniDumpWithFullMemory) (global)",
                    kExitWarnings},
        FindingCase{"AppCustomTypeWithoutFlags",
                    [] { vyrtest::WriteValue(HKEY_LOCAL_MACHINE, AppKeyPath(L"app.exe"), L"DumpType", RegValue::Dword(0)); },
                    kLocalDumpsShown + "\\app.exe", "DumpType", "info",
                    "Windows' default flags apply (REG_DWORD 289 (MiniDumpWithDataSegs|MiniDumpWithUnloadedModules|"
                    "MiniDumpWithProcessThreadData))",
                    0}),
    vyrtest::CaseName());

// Whether the kernel writes its dump: the page file on the boot volume or the
// dedicated dump file against what the dump type needs on this machine. The
// sizes are far below or above any machine's memory (16 MB, 32 TB), so that
// the outcome holds wherever the tests run; free space is what the platform
// reports, so only a volume that does not exist gives a fixed answer.
struct KernelCase {
    const char* name;
    // The complete content of CrashControl for the row. The test deletes the key first, so the
    // dump type seeded by SetUp does not carry over.
    ValueMap crashControl;
    // Both are written for every row, so a row says kNone where it wants no ExistingPageFiles.
    RegValue pagingFiles, existingPageFiles;
    std::string key, value, severity, mention;
    // The status of the whole run. PageFileLargeEnough expects an info finding but kExitWarnings,
    // because its DumpFile lies on Q:, a volume taken to be missing. That fixes the outcome
    // however much space C: has free.
    unsigned long exitCode;
};

class DumpCfgKernelDump : public DumpCfgFindings, public ::testing::WithParamInterface<KernelCase> {};

// Findings are matched by exact text, so upper and lower case must be as the tool prints them:
// SYSTEM here, but System in kCrashControlShown.
const std::string kMemoryManagementShown = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
// The same dump type that SetUp seeds. Rows have to give it again because the test deletes the key
// before seeding.
const ValueMap kSmallDumpLocal{{L"CrashDumpEnabled", RegValue::Dword(3)}};

// Replaces the fixture's CrashControl and page file settings with the row's, runs the tool once
// and checks one finding. Since SetUp saved the page file values before this, TearDown still
// restores what the prefix had.
TEST_P(DumpCfgKernelDump, SaysWhetherADumpWillBeWrittenAndWhatToChange) {
    const KernelCase& c = GetParam();
    vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl);
    Seed(vyrtest::kCrashControl, c.crashControl);
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kMemoryManagement, L"PagingFiles", c.pagingFiles);
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kMemoryManagement, L"ExistingPageFiles", c.existingPageFiles);
    const auto run = Dumpcfg(L"diagnose --json");
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    // auto copies the array out of the temporary document, which is gone after this statement; f
    // can then safely point into the copy.
    const auto findings = nlohmann::json::parse(run.out).at("findings");
    const nlohmann::json* f = FindMentioning(findings, c.key, c.value, c.mention);
    ASSERT_NE(f, nullptr) << run.out;
    EXPECT_EQ(f->at("severity"), c.severity) << f->dump();
    // Each size judged against the machine's own memory.
    MEMORYSTATUSEX memory{};
    // GlobalMemoryStatusEx fails unless the structure's size is filled in first.
    memory.dwLength = sizeof memory;
    ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
    // Rounds up to whole megabytes: 1048577 bytes, one more than a megabyte, count as 2 MB. The
    // rounding must agree with the tool's, or the text searched for below would not be found.
    const std::string ram = std::to_string((memory.ullTotalPhys + 1024 * 1024 - 1) / (1024 * 1024)) + " MB of physical memory";
    // Only messages that state a need are held to the machine's memory. Those that say, for
    // instance, that the value has the wrong type contain no such figure.
    if (f->at("message").get<std::string>().find(" needs ") != std::string::npos) {
        EXPECT_NE(f->at("message").get<std::string>().find(ram), std::string::npos) << f->dump();
    }
}

// For ExistingPageFiles. Only the StartedWithoutThePageFile row gives a list instead: it names a
// page file on D: alone, although PagingFiles asks for one on C:.
const RegValue kNone = RegValue::Absent();
// Each line holds a path, an initial size and a maximum size in MB. The same 16 MB is an error for
// a complete dump, a warning for a kernel or active dump and enough for a small one.
const RegValue kTiny = MultiString({L"C:\\pagefile.sys 16 16"});
// 32 TB in megabytes: 32 * 1024 * 1024 = 33554432.
const RegValue kHuge = MultiString({L"C:\\pagefile.sys 33554432 33554432"});

// The page file rows come first, then those with a dedicated dump file, then the places where
// dumps are kept. DedicatedDumpFileLargeEnough and DedicatedDumpFileLargerThanTheVolume store the
// same values and look at two findings of that state: the size meets the need, which is info, but
// the volume lacks the space, which is a warning. Hence both expect kExitWarnings. The rows take
// C: as the boot volume and Q: as a drive that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgKernelDump,
    ::testing::Values(
        KernelCase{"PageFileTooSmallForACompleteDump", {{L"CrashDumpEnabled", RegValue::Dword(1)}}, kTiny, kNone,
                   kMemoryManagementShown, "PagingFiles", "error", "NO dump is written. Set a page file on C:", kExitErrors},
        KernelCase{"PageFileLargeEnough", {{L"CrashDumpEnabled", RegValue::Dword(1)}, {L"DumpFile", RegValue::String(L"Q:\\MEMORY.DMP")}},
                   kHuge, kNone, kMemoryManagementShown, "PagingFiles", "info", "large enough", kExitWarnings},
        KernelCase{"PageFileTooSmallForAKernelDump", {{L"CrashDumpEnabled", RegValue::Dword(2)}}, kTiny, kNone,
                   kMemoryManagementShown, "PagingFiles", "warning", "the dump may not fit", kExitWarnings},
        KernelCase{"PageFileTooSmallForAnActiveDump",
                   {{L"CrashDumpEnabled", RegValue::Dword(1)}, {L"FilterPages", RegValue::Dword(1)}}, kTiny, kNone,
                   kMemoryManagementShown, "PagingFiles", "warning", "an active memory dump", kExitWarnings},
        KernelCase{"SmallDumpInASmallPageFile", kSmallDumpLocal, kTiny, kNone, kMemoryManagementShown, "PagingFiles", "info",
                   "large enough", 0},
        KernelCase{"SmallDumpWithoutAPageFile", kSmallDumpLocal, MultiString({}), kNone, kMemoryManagementShown, "PagingFiles",
                   "error", "no page file on the boot volume C:", kExitErrors},
        KernelCase{"PageFileOnlyOnAnotherVolume", {{L"CrashDumpEnabled", RegValue::Dword(2)}},
                   MultiString({L"D:\\pagefile.sys 33554432 33554432"}), kNone, kMemoryManagementShown, "PagingFiles", "error",
                   "--dedicated-dump-file", kExitErrors},
        KernelCase{"SystemManagedForAutomatic", {{L"CrashDumpEnabled", RegValue::Dword(7)}, {L"DumpFile", RegValue::String(L"Q:\\MEMORY.DMP")}},
                   MultiString({L"?:\\pagefile.sys"}), kNone, kMemoryManagementShown, "PagingFiles", "info",
                   "grows it after a crash", kExitWarnings},
        // Each line counts: the boot volume's is the first of two.
        KernelCase{"SystemManagedFirstOfTwoLines", kSmallDumpLocal,
                   MultiString({L"C:\\pagefile.sys 0 0", L"D:\\pagefile.sys 1024 1024"}), kNone, kMemoryManagementShown,
                   "PagingFiles", "info", "C:\\pagefile.sys 0 0; D:\\pagefile.sys 1024 1024", 0},
        KernelCase{"SizedOnTheBootVolumeSecondOfTwoLines", {{L"CrashDumpEnabled", RegValue::Dword(1)}},
                   MultiString({L"D:\\pagefile.sys 0 0", L"C:\\pagefile.sys 16 16"}), kNone, kMemoryManagementShown,
                   "PagingFiles", "error", "an initial size of 16 MB", kExitErrors},
        KernelCase{"SystemManagedAsZeroZero", kSmallDumpLocal, MultiString({L"c:\\pagefile.sys 0 0"}), kNone,
                   kMemoryManagementShown, "PagingFiles", "info", "system-managed", 0},
        // Wine's prefix stores it as REG_SZ; Windows as REG_MULTI_SZ.
        KernelCase{"PagingFilesAsOneString", {{L"CrashDumpEnabled", RegValue::Dword(1)}},
                   RegValue::String(L"C:\\pagefile.sys 27 77", REG_SZ), kNone, kMemoryManagementShown, "PagingFiles", "error",
                   "an initial size of 27 MB", kExitErrors},
        KernelCase{"PagingFilesOfTheWrongType", kSmallDumpLocal, RegValue::Dword(1), kNone, kMemoryManagementShown,
                   "PagingFiles", "error", "wrong type", kExitErrors},
        KernelCase{"StartedWithoutThePageFile", kSmallDumpLocal, kHuge, MultiString({L"\\??\\D:\\pagefile.sys"}),
                   kMemoryManagementShown, "ExistingPageFiles", "warning", "started without a page file on C:", kExitWarnings},
        KernelCase{"DedicatedDumpFileTooSmall",
                   {{L"CrashDumpEnabled", RegValue::Dword(1)}, {L"DedicatedDumpFile", RegValue::String(L"C:\\dedicated.sys", REG_SZ)},
                    {L"DumpFileSize", RegValue::Dword(16)}},
                   MultiString({}), kNone, kCrashControlShown, "DumpFileSize", "error", "--dump-file-size N", kExitErrors},
        // With a dedicated dump file the page file is not needed: its size is what counts.
        KernelCase{"DedicatedDumpFileLargeEnough",
                   {{L"CrashDumpEnabled", RegValue::Dword(2)}, {L"DedicatedDumpFile", RegValue::String(L"C:\\dedicated.sys", REG_SZ)},
                    {L"DumpFileSize", RegValue::Dword(33554432)}},
                   MultiString({}), kNone, kCrashControlShown, "DumpFileSize", "info", "large enough", kExitWarnings},
        KernelCase{"DedicatedDumpFileLargerThanTheVolume",
                   {{L"CrashDumpEnabled", RegValue::Dword(2)}, {L"DedicatedDumpFile", RegValue::String(L"C:\\dedicated.sys", REG_SZ)},
                    {L"DumpFileSize", RegValue::Dword(33554432)}},
                   MultiString({}), kNone, kCrashControlShown, "DedicatedDumpFile", "warning", "less than the 33554432 MB",
                   kExitWarnings},
        KernelCase{"DedicatedDumpFileSizedByWindows",
                   {{L"CrashDumpEnabled", RegValue::Dword(3)}, {L"DedicatedDumpFile", RegValue::String(L"C:\\dedicated.sys", REG_SZ)}},
                   MultiString({}), kNone, kCrashControlShown, "DedicatedDumpFile", "info", "Windows sizes it", 0},
        KernelCase{"DedicatedDumpFileOnAMissingVolume",
                   {{L"CrashDumpEnabled", RegValue::Dword(3)}, {L"DedicatedDumpFile", RegValue::String(L"Q:\\dedicated.sys", REG_SZ)}},
                   kHuge, kNone, kCrashControlShown, "DedicatedDumpFile", "warning", "the volume Q:\\ cannot be read", kExitWarnings},
        KernelCase{"DedicatedDumpFileOnAShare",
                   {{L"CrashDumpEnabled", RegValue::Dword(3)}, {L"DedicatedDumpFile", RegValue::String(L"\\\\srv\\d.sys", REG_SZ)}},
                   kHuge, kNone, kCrashControlShown, "DedicatedDumpFile", "warning", "not a path on a local drive", kExitWarnings},
        KernelCase{"DumpFileOnAMissingVolume", {{L"CrashDumpEnabled", RegValue::Dword(2)}, {L"DumpFile", RegValue::String(L"Q:\\MEMORY.DMP")}},
                   kHuge, kNone, kCrashControlShown, "DumpFile", "warning", "the dump cannot be kept there", kExitWarnings},
        KernelCase{"DumpFileNotOnADrive", {{L"CrashDumpEnabled", RegValue::Dword(2)}, {L"DumpFile", RegValue::String(L"\\\\srv\\m.dmp")}},
                   kHuge, kNone, kCrashControlShown, "DumpFile", "warning", "free space cannot be checked", kExitWarnings},
        KernelCase{"SmallDumpFolderFreeSpace", kSmallDumpLocal, kHuge, kNone, kCrashControlShown, "MinidumpDir", "info",
                   "C:\\ has ", 0},
        KernelCase{"NoDumpNoCheck", {{L"CrashDumpEnabled", RegValue::Dword(0)}}, MultiString({}), kNone, kCrashControlShown,
                   "CrashDumpEnabled", "warning", "writes no memory dump", kExitWarnings}),
    vyrtest::CaseName());

// Each finding reads as a sentence and carries the value it is keyed by; a
// value Windows reads only with another is a warning without it. The text
// diagnose prints must not hold notInText.
struct TextCase {
    const char* name;
    ValueMap crashControl, app;   // app: LocalDumps\MyAgent.exe, when given
    // notInText must not be empty: an empty string is found at position 0 of any text, and the
    // check would fail.
    std::string key, value, severity, mention, notInText;
};

class DumpCfgFindingText : public DumpCfgFindings, public ::testing::WithParamInterface<TextCase> {};

// Finds the finding in the JSON and looks for the unwanted wording in the text form, which is why
// the tool runs twice. The exit status is not part of these cases.
TEST_P(DumpCfgFindingText, ReadsAsASentenceAboutItsOwnValue) {
    const TextCase& c = GetParam();
    vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl);
    Seed(vyrtest::kCrashControl, c.crashControl);
    // Rows without application values leave LocalDumps as the fixture cleared it.
    if (!c.app.empty()) Seed(AppKeyPath(L"MyAgent.exe"), c.app);
    // Replaces the fixture's system-managed page file by one of 16 MB, so that the kernel and
    // active dump rows have a shortage to report.
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kMemoryManagement, L"PagingFiles", kTiny);
    const auto json = Dumpcfg(L"diagnose --json");
    const auto text = Dumpcfg(L"diagnose");
    const auto doc = nlohmann::json::parse(json.out);
    const nlohmann::json* f = FindMentioning(doc.at("findings"), c.key, c.value, c.mention);
    ASSERT_NE(f, nullptr) << json.out;
    EXPECT_EQ(f->at("severity"), c.severity) << f->dump();
    EXPECT_EQ(text.out.find(c.notInText), std::string::npos) << text.out;
}

const std::string kMyAgentShown = kLocalDumpsShown + "\\MyAgent.exe";

// Each notInText is a wording the text must avoid: the data of DedicatedDumpFile shown under
// DumpFileSize, a second equals sign before an application's values, or a plain "as stored" line
// for a value that already has its warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgFindingText,
    ::testing::Values(
        TextCase{"KernelDumpNeedsAThird", {{L"CrashDumpEnabled", RegValue::Dword(2)}}, {}, kMemoryManagementShown,
                 "PagingFiles", "warning", "a kernel memory dump needs about a third of physical memory", "needs it holds"},
        TextCase{"ActiveDumpNeedsASize", {{L"CrashDumpEnabled", RegValue::Dword(1)}, {L"FilterPages", RegValue::Dword(1)}}, {},
                 kMemoryManagementShown, "PagingFiles", "warning", "an active memory dump needs a size Windows does not document",
                 "needs Windows documents"},
        TextCase{"DumpFileSizeCarriesItsOwnData",
                 {{L"CrashDumpEnabled", RegValue::Dword(1)}, {L"DedicatedDumpFile", RegValue::String(L"C:\\dedicated.sys", REG_SZ)},
                  {L"DumpFileSize", RegValue::Dword(16)}},
                 {}, kCrashControlShown, "DumpFileSize", "error", "REG_DWORD 16 (16 MB)",
                 "DumpFileSize = REG_SZ C:\\dedicated.sys"},
        TextCase{"AppValuesWithoutASecondEquals", {{L"CrashDumpEnabled", RegValue::Dword(3)}}, {{L"DumpCount", RegValue::Dword(3)}},
                 kMyAgentShown, "", "info", "DumpCount REG_DWORD 3", "= DumpCount = "},
        TextCase{"FilterPagesWithoutACompleteDump",
                 {{L"CrashDumpEnabled", RegValue::Dword(2)}, {L"FilterPages", RegValue::Dword(1)}}, {}, kCrashControlShown,
                 "FilterPages", "warning", "used only with CrashDumpEnabled 1", "\\FilterPages = REG_DWORD 1: as stored"},
        TextCase{"DumpFileSizeWithoutADedicatedFile",
                 {{L"CrashDumpEnabled", RegValue::Dword(3)}, {L"DumpFileSize", RegValue::Dword(512)}}, {}, kCrashControlShown,
                 "DumpFileSize", "warning", "sizes only the dedicated dump file", "\\DumpFileSize = REG_DWORD 512: as stored"}),
    vyrtest::CaseName());

// HKCU is anyone's to write: an escape sequence there must not reach the terminal.
TEST_F(DumpCfgFindings, PrintsNoControlCharacterAndNamesTheDefaultValue) {
    // The name holds the terminal sequence that clears the screen, the data the one that sets the
    // window title. Names and data both reach the output, so both are tried.
    vyrtest::WriteValue(HKEY_CURRENT_USER, kUserLocalDumps, L"Dump\x1B[2JType", RegValue::String(L"\x1B]0;owned\x07", REG_SZ));
    // An empty name addresses the key's default value. Its data holds a line feed, which the loop
    // below lets through as a character, so a separate check looks for its escaped form.
    vyrtest::WriteValue(HKEY_CURRENT_USER, kUserLocalDumps, L"", RegValue::String(L"x\ny", REG_SZ));
    for (const wchar_t* arguments : {L"diagnose", L"diagnose --json"}) {
        const auto run = Dumpcfg(arguments);
        EXPECT_EQ(run.exitCode, kExitWarnings) << run.err;
        // char can be signed, and a byte of UTF-8 text from 0x80 up would then be negative and
        // count as below 0x20; the cast prevents that. CR and LF are allowed because they end the
        // output's own lines, while a tab is not.
        for (char c : run.out)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n') << "control character "
                                                                                            << int{c} << " in\n" << run.out;
        EXPECT_NE(run.out.find("Dump<U+001B>[2JType"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("REG_SZ <U+001B>]0;owned<U+0007>"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("(default)"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("x<U+000A>y"), std::string::npos) << "a value's line break is no line of output";
        // This is how a line would look if the default value's empty name were printed as it is.
        EXPECT_EQ(run.out.find(" =  = "), std::string::npos) << run.out;
    }
}

// show and plans print registry text the same way.
TEST_F(DumpCfgFindings, ShowAndPlansEscapeControlCharacters) {
    // Plants an escape character in the data of a value the tool knows and in the name of one it
    // does not set.
    Seed(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::String(L"D:\\\x1B[31mred")}, {L"Note\x1B", RegValue::Dword(1)}});
    // The dry run asks for another folder, so the stored one can appear only as the present value
    // in the plan. It has to be escaped there just as in show.
    for (const wchar_t* arguments : {L"show", L"user-apps --dump-folder D:\\x --dry-run"}) {
        const auto run = Dumpcfg(arguments);
        EXPECT_EQ(run.exitCode, 0u) << run.err;
        EXPECT_EQ(run.out.find('\x1B'), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("D:\\<U+001B>[31mred"), std::string::npos) << run.out;
    }
}

} // namespace
