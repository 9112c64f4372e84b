// dumpcfg's commands as an administrator uses them.
#include "tests/support/CaseName.h"
#include "tests/dumpcfg/DumpCfgFixture.h"
#include "tools/dumpcfg/settings/Fields.h"

namespace {

using namespace dumpcfgtest;

// The two paths and the flags not passed must come from defaults, and those are not uniform:
// AlwaysKeepMemoryDump is 0 while AutoReboot, LogEvent and Overwrite are 1. The given options show
// the parsing: 0x10 is read as hexadecimal and stored as 16, and "on" is stored as the DWORD 1.
TEST_F(DumpCfg, MemoryOnAnEmptyKeyWritesWindowsDefaultsAndTheGivenOptions) {
    const auto run = Dumpcfg(L"memory --crash-dump-enabled 2 --minidumps-count 0x10 --send-alert on");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(2)},
                                          {L"DumpFile", RegValue::String(L"%SystemRoot%\\MEMORY.DMP")},
                                          {L"MinidumpDir", RegValue::String(L"%SystemRoot%\\Minidump")},
                                          {L"MinidumpsCount", RegValue::Dword(16)},
                                          {L"AlwaysKeepMemoryDump", RegValue::Dword(0)},
                                          {L"AutoReboot", RegValue::Dword(1)},
                                          {L"LogEvent", RegValue::Dword(1)},
                                          {L"Overwrite", RegValue::Dword(1)},
                                          {L"SendAlert", RegValue::Dword(1)}});
    // The row shows the new value, then what stood there before. On an empty key the old side is
    // the marker "(absent)" inside its own parentheses, hence the doubled brackets.
    EXPECT_NE(run.out.find("CrashDumpEnabled      REG_DWORD 2 (kernel)   (was (absent))"), std::string::npos) << run.out;
}

// Three cases meet here: DumpFile is stored and given, so it is replaced; LogEvent is given but
// not stored, so it is added as 0; the rest is stored and not given, so it must come through
// unchanged. DumpFile also moves from REG_SZ to REG_EXPAND_SZ, the type RegValue::String uses when
// none is named.
TEST_F(DumpCfg, MemoryKeepsWhatTheOptionsLeaveOut) {
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(3)},
                                  {L"DumpFile", RegValue::String(L"D:\\old.dmp", REG_SZ)},
                                  {L"MinidumpDir", RegValue::String(L"D:\\mini")},
                                  {L"MinidumpsCount", RegValue::Dword(9)},
                                  {L"AutoReboot", RegValue::Dword(0)},
                                  {L"Overwrite", RegValue::Dword(0)}});
    // The inner quotes keep the path, which holds a space, together as one argument of the child's
    // command line.
    const auto run = Dumpcfg(L"memory --log-event off --dump-file \"E:\\new path\\memory.dmp\"");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(3)},
                                          {L"DumpFile", RegValue::String(L"E:\\new path\\memory.dmp")},
                                          {L"MinidumpDir", RegValue::String(L"D:\\mini")},
                                          {L"MinidumpsCount", RegValue::Dword(9)},
                                          {L"AutoReboot", RegValue::Dword(0)},
                                          {L"LogEvent", RegValue::Dword(0)},
                                          {L"Overwrite", RegValue::Dword(0)}});
}

// A count of 0 means "remove the value", so DumpCount ends up absent rather than stored as 0. The
// second half shows that this holds for the count alone: a DumpType of 0 is a real setting and is
// stored as 0.
TEST_F(DumpCfg, UserAppsKeepsTheFolderAndRemovesACountOfZero) {
    Seed(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::String(L"D:\\dumps")},
                                {L"DumpCount", RegValue::Dword(5)},
                                {L"DumpType", RegValue::Dword(2)}});
    auto run = Dumpcfg(L"user-apps --dump-count 0");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::String(L"D:\\dumps")},
                                        {L"DumpCount", RegValue::Absent()},
                                        {L"DumpType", RegValue::Dword(2)}});

    // The second run has to start without the values of the first. Otherwise D:\dumps would be
    // kept, as the first half has just shown, and DumpFolder could not be expected absent.
    Clear();
    run = Dumpcfg(L"user-apps --dump-type 0");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::Absent()},
                                        {L"DumpCount", RegValue::Absent()},
                                        {L"DumpType", RegValue::Dword(0)}});
}

// The DLL leaves a folder it is not given alone, so the tool need not read it
// back: a REG_SZ with a NUL inside was cut at the NUL and rewritten.
TEST_F(DumpCfg, UserAppsLeavesAFolderItIsNotGivenExactlyAsItIs) {
    // Ten bytes of UTF-16LE: "D:", a NUL, "x" and the closing NUL. A reader that stops at the
    // first NUL sees just "D:", so a rewrite from the text would lose the x, and a rewrite in the
    // tool's usual type would turn REG_SZ into REG_EXPAND_SZ.
    const RegValue folder{true, REG_SZ, {'D', 0, ':', 0, 0, 0, 'x', 0, 0, 0}};
    Seed(vyrtest::kLocalDumps, {{L"DumpFolder", folder}, {L"DumpType", RegValue::Dword(1)}});
    const auto run = Dumpcfg(L"user-apps --dump-type 2 --dump-count 3");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(vyrtest::kLocalDumps,
                 {{L"DumpFolder", folder}, {L"DumpCount", RegValue::Dword(3)}, {L"DumpType", RegValue::Dword(2)}});
}

// Both writing commands are run before the single NothingStored check at the end, so a write by
// either of them fails the test. A dry run still counts as success and exits with 0.
TEST_F(DumpCfg, DryRunPrintsThePlanAndWritesNothing) {
    auto run = Dumpcfg(L"memory --crash-dump-enabled 1 --dry-run");
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.out.find("Would write HKLM\\System\\CurrentControlSet\\Control\\CrashControl"), std::string::npos);
    EXPECT_NE(run.out.find("REG_DWORD 1 (complete)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("nothing written"), std::string::npos);
    run = Dumpcfg(L"user-apps --dump-folder D:\\x --dry-run");
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.out.find("REG_EXPAND_SZ D:\\x"), std::string::npos) << run.out;
    EXPECT_TRUE(NothingStored());
}

// One row of the table below: a command line the tool must refuse, and the text its first error
// line must hold.
struct BadUsage {
    const char* name;
    // Wide, because some rows carry an unpaired UTF-16 surrogate, which well-formed UTF-8 has no
    // way to express.
    const wchar_t* arguments;
    const char* named;   // what the error line must name
};

// DumpCfg is already a googletest fixture, so the parameter comes in through WithParamInterface.
// TestWithParam would bring in a second ::testing::Test base.
class DumpCfgBadUsage : public DumpCfg, public ::testing::WithParamInterface<BadUsage> {};

// The contract for each usage error: stdout stays empty, stderr holds exactly two lines, the fault
// and the pointer to the help, and the registry is untouched. A new option or subcommand gets this
// whole check by adding a row to the table.
TEST_P(DumpCfgBadUsage, NamesTheFaultPointsToTheHelpExitsWithTheUsageCodeAndWritesNothing) {
    const auto run = Dumpcfg(GetParam().arguments);
    EXPECT_EQ(run.exitCode, kExitUsage);
    // The fault is looked for in the first line alone, so a match in the help pointer below it
    // does not count. If stderr has no newline, find gives npos and substr takes the whole text,
    // so the check still runs.
    const std::string firstLine = run.err.substr(0, run.err.find('\n'));
    EXPECT_NE(firstLine.find(GetParam().named), std::string::npos) << run.err;
    // A pointer to the help, not the help itself.
    EXPECT_NE(run.err.find("--help'."), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Usage"), std::string::npos) << run.err;
    // Newlines are counted, so both lines must be terminated, and a CRLF ending still counts once.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_TRUE(NothingStored());
}

// 4294967296 is 2^32, one more than a DWORD can hold. 0xA shows that the set check runs on the
// parsed number, since the message says 10. The two surrogate rows cover the separate form,
// "--dump-file PATH", and the joined one, "--dump-folder=PATH". A \x escape takes in each hex
// digit that follows it, so the character after \xD800 must not be one; here it is a dot. The last
// argument generates the test names, which googletest requires to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgBadUsage,
    ::testing::Values(BadUsage{"NotANumber", L"memory --crash-dump-enabled abc", "--crash-dump-enabled"},
                      BadUsage{"TooLarge", L"memory --minidumps-count 4294967296", "--minidumps-count"},
                      BadUsage{"Negative", L"user-apps --dump-count -1", "--dump-count"},
                      BadUsage{"NotOnOff", L"memory --auto-reboot maybe", "--auto-reboot"},
                      BadUsage{"EmptyPath", L"memory --dump-file \"\"", "--dump-file"},
                      BadUsage{"UnknownOption", L"user-apps --bogus 1", "--bogus"},
                      BadUsage{"MissingValue", L"user-apps --dump-type", "--dump-type"},
                      BadUsage{"NoSubcommand", L"", "subcommand"},
                      BadUsage{"UnknownSubcommand", L"frobnicate", "frobnicate"},
                      // Numbers Windows does not document were written with the label "(unknown)".
                      BadUsage{"CrashDumpEnabled16", L"memory --crash-dump-enabled 16",
                               "--crash-dump-enabled: 16 is not one of 0 none, 1 complete, 2 kernel, 3 small, 7 automatic"},
                      BadUsage{"CrashDumpEnabled5", L"memory --crash-dump-enabled 5", "--crash-dump-enabled: 5 is not one of"},
                      BadUsage{"CrashDumpEnabled10", L"memory --crash-dump-enabled 0xA", "--crash-dump-enabled: 10 is not one of"},
                      BadUsage{"DumpType9", L"user-apps --dump-type 9", "--dump-type: 9 is not one of 0 custom, 1 mini, 2 full"},
                      // An unpaired surrogate became U+FFFD on its way to UTF-8.
                      BadUsage{"LoneSurrogate", L"memory --dump-file D:\\\xD800.dmp", "--dump-file: the text holds a lone surrogate (<U+D800>)"},
                      BadUsage{"LoneSurrogateJoined", L"user-apps --dump-folder=D:\\\xDC00", "--dump-folder: the text holds a lone surrogate"},
                      BadUsage{"ExportTwoFiles", L"export a.json b.json", "b.json"}),
    vyrtest::CaseName());

TEST_F(DumpCfg, HelpOnEverySubcommand) {
    // Each pair holds a command line and a word its help must contain. Deduction turns both
    // literals into pointers, so pairs with literals of different lengths have the same type and
    // fit in one list.
    for (const auto& [arguments, option] : {std::pair{L"--help", "memory"}, std::pair{L"memory --help", "--minidump-dir"},
                                            std::pair{L"user-apps --help", "--dump-folder"},
                                            std::pair{L"show --help", "--json"}, std::pair{L"diagnose --help", "--json"},
                                            std::pair{L"apply --help", "--check"}, std::pair{L"export --help", "FILE"}}) {
        const auto run = Dumpcfg(arguments);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_NE(run.out.find("Usage"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(option), std::string::npos) << run.out;
        // Every help ends with the one exit-code scheme.
        EXPECT_NE(run.out.find("1000 + N   Win32 error N"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("TEXT"), std::string::npos) << "labels read like a person wrote them\n" << run.out;
    }
    // The label after an option tells which form of value it takes: a path, a number or a switch
    // word. --force is listed without one.
    const auto memory = Dumpcfg(L"memory --help");
    for (const char* label : {"--dump-file PATH", "--crash-dump-enabled N", "--auto-reboot on|off", "--force"})
        EXPECT_NE(memory.out.find(label), std::string::npos) << label << "\n" << memory.out;
    EXPECT_TRUE(NothingStored());
}

TEST_F(DumpCfg, ShowJsonParsesBackWithEveryValue) {
    // One value for each way of reporting data: a number with a known meaning, a non-ASCII string,
    // and a type that does not fit, since LogEvent is normally a DWORD.
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(7)},
                                  {L"DumpFile", RegValue::String(L"D:\\\u043f\u0430\u043c\u044f\u0442\u044c.dmp", REG_SZ)},
                                  {L"LogEvent", RegValue{true, REG_BINARY, {1, 2, 3}}}});
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(2)}});
    const auto run = Dumpcfg(L"show --json");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    const auto doc = nlohmann::json::parse(run.out);
    EXPECT_EQ(doc.at("version"), 1);
    const auto& memory = doc.at("memory");
    EXPECT_EQ(memory.at("key"), "HKLM\\System\\CurrentControlSet\\Control\\CrashControl");
    EXPECT_EQ(memory.at("exists"), true);
    const auto& values = memory.at("values");
    // The expected size is taken from the tool's own field table, so a new field does not break
    // the test. It matches exactly because the three seeded names are all fields; a foreign value
    // would add to the count.
    EXPECT_EQ(values.size(), dumpcfg::MemoryKey().fields.size()) << "every value the DLL writes, absent ones as null";
    EXPECT_EQ(values.at("CrashDumpEnabled"),
              nlohmann::json({{"type", "REG_DWORD"}, {"data", 7}, {"meaning", "automatic"}}));
    EXPECT_EQ(values.at("DumpFile").at("type"), "REG_SZ");
    // The seeded Cyrillic name as UTF-8, two bytes a letter: U+043F, for example, becomes D0 BF.
    EXPECT_EQ(values.at("DumpFile").at("data"), "D:\\\xD0\xBF\xD0\xB0\xD0\xBC\xD1\x8F\xD1\x82\xD1\x8C.dmp");
    // Data that is not decoded is still reported in full: data is null, size counts the bytes, and
    // bytes holds them as hex, so 1, 2, 3 reads "010203". There is no "meaning" member, as the
    // comparison covers the whole object.
    EXPECT_EQ(values.at("LogEvent"),
              nlohmann::json({{"type", "REG_BINARY"}, {"data", nullptr}, {"size", 3}, {"bytes", "010203"}}));
    // at() throws when the name is missing, so this tells an absent value that is listed as null
    // from one that is left out.
    EXPECT_TRUE(values.at("MinidumpsCount").is_null());
    const auto& userApps = doc.at("userApps");
    EXPECT_EQ(userApps.at("values").at("DumpType").at("meaning"), "full");
    EXPECT_TRUE(userApps.at("values").at("DumpFolder").is_null());
}

// Only the values the DLL writes were listed, while the README said every value.
TEST_F(DumpCfg, ShowListsEveryValueOfTheKey) {
    // CrashDumpEnabled is one of the tool's fields; DumpFilters and the unnamed value are not. The
    // six bytes of DumpFilters are "d" in UTF-16LE, the NUL that ends the string and the NUL that
    // ends the list.
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(2)},
                                  {L"DumpFilters", RegValue{true, REG_MULTI_SZ, {'d', 0, 0, 0, 0, 0}}},
                                  {L"", RegValue::String(L"unnamed", REG_SZ)}});
    const auto text = Dumpcfg(L"show");
    ASSERT_EQ(text.exitCode, 0u) << text.err;
    // The spacing is part of the check: names are padded to 22 characters and types to 15.
    // Undecoded bytes are separated by spaces here, while the JSON below joins them.
    EXPECT_NE(text.out.find("  DumpFilters           REG_MULTI_SZ   64 00 00 00 00 00"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  (default)             REG_SZ         unnamed"), std::string::npos) << text.out;
    const auto json = Dumpcfg(L"show --json");
    ASSERT_EQ(json.exitCode, 0u) << json.err;
    const auto values = nlohmann::json::parse(json.out).at("memory").at("values");
    // CrashDumpEnabled is already among the fields, so three seeded values add just two entries.
    EXPECT_EQ(values.size(), dumpcfg::MemoryKey().fields.size() + 2) << "the fields, DumpFilters and the unnamed value";
    EXPECT_EQ(values.at("DumpFilters").at("bytes"), "640000000000");
    // The unnamed value keeps its real name, the empty string, as its JSON key. "(default)" is a
    // label of the text output.
    EXPECT_EQ(values.at(""), nlohmann::json({{"type", "REG_SZ"}, {"data", "unnamed"}}));
}

// LocalDumps gets a value and CrashControl does not exist, so both markers appear in one run. An
// absent key still has its fields listed: MinidumpsCount belongs to CrashControl and is shown as
// "(absent)".
TEST_F(DumpCfg, ShowTextMarksAbsentKeysAndValues) {
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    const auto run = Dumpcfg(L"show");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.out.find("HKLM\\System\\CurrentControlSet\\Control\\CrashControl (64-bit view)  [key absent]"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  MinidumpsCount        (absent)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  DumpType              REG_DWORD      1 (mini)"), std::string::npos) << run.out;
}

TEST_F(DumpCfg, FailureExitsWithTheDllsCodeAndItsMessage) {
    // The key stays readable, so the tool gets as far as the write and fails there. The assertion
    // matters because without the restriction the command would succeed and the checks below would
    // mean nothing.
    ASSERT_TRUE(vyrtest::RestrictToReading(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl));

    const auto run = Dumpcfg(L"memory --crash-dump-enabled 2");
    // 5 is ERROR_ACCESS_DENIED. By the scheme the help prints, 1000 + N, the process exits with
    // 1005.
    EXPECT_EQ(run.exitCode, Win32Exit(5));
    EXPECT_NE(run.err.find("failed " + kCrashControlShown + ": VyrDumps::Memory::Config::Set: 5 (0x00000005): Access"),
              std::string::npos)
        << run.err;
    // The rollback is reported even when there was nothing to undo, so an administrator can tell
    // which state the key was left in.
    EXPECT_NE(run.err.find("rolled back " + kCrashControlShown + ": nothing in it had changed"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("written"), std::string::npos) << run.out;
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, L"CrashDumpEnabled"), RegValue::Absent());

    // The checks above are EXPECTs, which carry on after a failure, so the access is restored even
    // when one of them fails.
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl);
}

const wchar_t kUserLocalDumps[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";
// Where 64-bit Windows keeps the HKLM\SOFTWARE values of 32-bit programs. diagnose must warn about
// settings stored here.
const wchar_t kWow64LocalDumps[] = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";

class DumpCfgDiagnose : public DumpCfg {
protected:
    // These keys lie outside the two that the configuration commands write, so this suite removes
    // them itself. The override replaces the base version, which therefore has to be called
    // explicitly. googletest runs TearDown after a failed ASSERT too, so an aborted test does not
    // leave its keys to the next one.
    void TearDown() override {
        vyrtest::DeleteKeyTree(HKEY_CURRENT_USER, kUserLocalDumps);
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kWow64LocalDumps);
        DumpCfg::TearDown();
    }

    // Returns the first finding for the key and value, or nullptr. An empty value selects a
    // finding about the key as a whole, whose "value" is null in the JSON. The pointer leads into
    // findings, so the parsed document must outlive it.
    static const nlohmann::json* Find(const nlohmann::json& findings, const std::string& key, const std::string& value) {
        for (const auto& f : findings)
            if (f.at("key") == key && (value.empty() ? f.at("value").is_null() : f.at("value") == value)) return &f;
        return nullptr;
    }
};

// Sets up many causes at once, one or more in each key, and then looks up each finding by key and
// value. The order in which the tool reports them is not checked.
TEST_F(DumpCfgDiagnose, ReportsWhatKeepsDumpsFromAppearing) {
    const std::wstring app = std::wstring(vyrtest::kLocalDumps) + L"\\app.exe";
    vyrtest::WriteValue(HKEY_CURRENT_USER, kUserLocalDumps, L"DumpType", RegValue::Dword(2));
    // Three separate problems in the global key: a count of 0, custom flags beside a DumpType of 1
    // although they apply to type 0, and a folder that does not exist.
    Seed(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(0)},
                                {L"DumpType", RegValue::Dword(1)},
                                {L"CustomDumpFlags", RegValue::Dword(2)},
                                {L"DumpFolder", RegValue::String(L"C:\\no\\such\\folder")}});
    // This subkey sets a folder but no count, so the global 0 reaches it, and the DumpCount
    // warning has to name app.exe.
    Seed(app, {{L"DumpFolder", RegValue::String(L"D:\\app")}});
    // A subkey with a count of its own is not held to the global 0.
    Seed(std::wstring(vyrtest::kLocalDumps) + L"\\counted.exe", {{L"DumpCount", RegValue::Dword(4)}});
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kWow64LocalDumps, L"DumpType", RegValue::Dword(2));
    // 5 is outside the accepted set 0, 1, 2, 3, 7. MinidumpsCount is left out on purpose, as the
    // table below expects an info that its default applies.
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(5)},
                                  {L"DumpFile", RegValue::String(L"%SystemRoot%\\MEMORY.DMP")}});

    const auto run = Dumpcfg(L"diagnose --json");
    ASSERT_EQ(run.exitCode, kExitWarnings) << "warnings and infos only\n" << run.out << run.err;
    const auto doc = nlohmann::json::parse(run.out);
    EXPECT_EQ(doc.at("version"), 1);
    const auto& findings = doc.at("findings");
    const std::string local = "HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";
    const std::string crash = "HKLM\\System\\CurrentControlSet\\Control\\CrashControl";
    // An empty value stands for a finding about the whole key, as in Find. mention may turn up in
    // either the message or the data.
    struct Expected {
        std::string key, value, severity, mention;
    };
    for (const Expected& e : {Expected{"HKCU\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps", "DumpType", "warning", "ignored"},
                              Expected{local, "DumpCount", "warning", "app.exe"},
                              Expected{local, "CustomDumpFlags", "warning", "DumpType 0"},
                              Expected{local, "DumpFolder", "warning", "does not exist"},
                              Expected{local + "\\app.exe", "", "info", "app.exe"},
                              Expected{"HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps", "", "warning", "32-bit"},
                              Expected{crash, "CrashDumpEnabled", "warning", "not one of"},
                              Expected{crash, "DumpFile", "info", "as stored"},
                              Expected{crash, "MinidumpsCount", "info", "default"}}) {
        // All rows fail at the same source position, so the trace is what tells which key and
        // value went wrong.
        SCOPED_TRACE(e.key + "\\" + e.value);
        const nlohmann::json* f = Find(findings, e.key, e.value);
        // Must be an ASSERT, because the next checks dereference f.
        ASSERT_NE(f, nullptr) << run.out;
        EXPECT_EQ(f->at("severity"), e.severity);
        EXPECT_NE((f->at("message").get<std::string>() + f->at("data").get<std::string>()).find(e.mention), std::string::npos)
            << f->dump();
    }
    // The loop above has already asserted that this finding exists, so Find cannot return nullptr
    // here. The text depends on the SystemRoot the tool sees being C:\windows, in that spelling.
    EXPECT_NE(Find(findings, crash, "DumpFile")->at("data").get<std::string>().find("expands to C:\\windows\\MEMORY.DMP"),
              std::string::npos);
    EXPECT_NE(Find(findings, local + "\\app.exe", "")->at("data").get<std::string>().find("DumpFolder REG_EXPAND_SZ D:\\app"),
              std::string::npos);
    const std::string countMessage = Find(findings, local, "DumpCount")->at("message");
    EXPECT_EQ(countMessage.find("counted.exe"), std::string::npos) << countMessage;
    // Per-application keys inherit what they do not set; no message says they replace the global key whole.
    for (const auto& f : findings)
        EXPECT_EQ(f.at("message").get<std::string>().find("replace the global ones"), std::string::npos) << f.dump();
    // counted.exe sets nothing but DumpCount, so the message must say that its folder and type are
    // inherited.
    EXPECT_NE(Find(findings, local + "\\counted.exe", "")->at("message").get<std::string>().find("the others come from the global key"),
              std::string::npos);

    const auto text = Dumpcfg(L"diagnose");
    ASSERT_EQ(text.exitCode, kExitWarnings);
    size_t lines = 0;
    for (char c : text.out) lines += c == '\n' ? 1 : 0;
    // Both runs see the same registry, so the counts can be compared. Equality also rules out a
    // heading or summary line in the text output, and a finding that wraps onto a second line.
    EXPECT_EQ(lines, findings.size()) << "one line per finding";
    EXPECT_NE(text.out.find("warning " + crash + "\\CrashDumpEnabled = REG_DWORD 5 (unknown): "), std::string::npos) << text.out;
}

TEST_F(DumpCfgDiagnose, AnAutomaticDebuggerIsReportedOnlyWithAutoOne) {
    const wchar_t aeDebug[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";
    // Both values are read before the first write, so that the end of the test can put them back.
    const RegValue savedAuto = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, aeDebug, L"Auto");
    const RegValue savedDebugger = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, aeDebug, L"Debugger");
    const std::string key = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, aeDebug, L"Debugger", RegValue::String(L"dbg.exe -p %ld", REG_SZ));
    // Auto is stored as a string, "1" or "0", not as a DWORD. Debugger stays the same in both
    // passes, so Auto alone decides whether the finding appears.
    for (const auto& [autoValue, reported] : {std::pair{RegValue::String(L"1", REG_SZ), true},
                                              std::pair{RegValue::String(L"0", REG_SZ), false}}) {
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, aeDebug, L"Auto", autoValue);
        const auto doc = nlohmann::json::parse(Dumpcfg(L"diagnose --json").out);
        EXPECT_EQ(Find(doc.at("findings"), key, "Debugger") != nullptr, reported);
    }
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, aeDebug, L"Auto", savedAuto);
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, aeDebug, L"Debugger", savedDebugger);
}

// Adds nothing to DumpCfg; it gives the apply tests a suite name of their own and serves as the
// base for the invalid-file cases.
class DumpCfgApply : public DumpCfg {};

// One sequence in which each step relies on the state the last one left: check finds drift, apply
// removes it, a second apply finds nothing to do, check agrees, and a change made behind the
// tool's back is drift again.
TEST_F(DumpCfgApply, AppliesKeepsWhatIsLeftOutAndIsIdempotent) {
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(7)},
                                  {L"DumpFile", RegValue::String(L"D:\\keep.dmp")},
                                  {L"MinidumpDir", RegValue::String(L"D:\\mini")},
                                  {L"AutoReboot", RegValue::Dword(1)}});
    // In a raw string the doubled backslash reaches the file as written, and JSON reads it as one.
    // The file leaves out dumpFile, minidumpDir and dumpCount: the first two must keep their
    // stored values and the last must stay absent.
    const std::wstring file = WriteFile(R"({"version": 1,
        "memory": {"crashDumpEnabled": 2, "autoReboot": false, "minidumpsCount": 5},
        "userApps": {"dumpFolder": "%LOCALAPPDATA%\\CrashDumps", "dumpType": 2}})");

    auto check = Dumpcfg(L"apply " + file + L" --check");
    EXPECT_EQ(check.exitCode, 1u) << "drift";
    EXPECT_NE(check.out.find("drift HKLM\\System\\CurrentControlSet\\Control\\CrashControl\\CrashDumpEnabled: REG_DWORD 7 (automatic) -> REG_DWORD 2 (kernel)"),
              std::string::npos)
        << check.out;
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, L"CrashDumpEnabled"), RegValue::Dword(7))
        << "--check writes nothing";

    auto apply = Dumpcfg(L"apply " + file);
    ASSERT_EQ(apply.exitCode, 0u) << apply.err;
    // The plan first, then what stands after each key's write.
    const size_t plan = apply.out.find("Plan for " + kCrashControlShown + ":");
    const size_t row = apply.out.find("  AutoReboot            REG_DWORD 0   (was REG_DWORD 1)");
    const size_t written = apply.out.find("written " + kCrashControlShown + "\r\n");
    const size_t second = apply.out.find("written " + kLocalDumpsShown + "\r\n");
    // npos is the largest size_t, so a missing plan, row or first "written" line fails one of
    // these comparisons. A missing second one would pass as the largest offset, which is why it
    // gets a check of its own.
    EXPECT_LT(plan, row) << apply.out;
    EXPECT_LT(row, written) << apply.out;
    EXPECT_LT(written, second) << apply.out;
    EXPECT_NE(second, std::string::npos) << apply.out;
    ExpectValues(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(2)},
                                          {L"DumpFile", RegValue::String(L"D:\\keep.dmp")},
                                          {L"MinidumpDir", RegValue::String(L"D:\\mini")},
                                          {L"MinidumpsCount", RegValue::Dword(5)},
                                          {L"AutoReboot", RegValue::Dword(0)}});
    // The folder is stored with %LOCALAPPDATA% unexpanded, so it is resolved when the value is
    // used and not when the file is applied.
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::String(L"%LOCALAPPDATA%\\CrashDumps")},
                                        {L"DumpCount", RegValue::Absent()},
                                        {L"DumpType", RegValue::Dword(2)}});

    apply = Dumpcfg(L"apply " + file);
    EXPECT_EQ(apply.exitCode, 0u);
    EXPECT_NE(apply.out.find("No change"), std::string::npos) << apply.out;
    check = Dumpcfg(L"apply " + file + L" --check");
    EXPECT_EQ(check.exitCode, 0u) << check.out;

    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    check = Dumpcfg(L"apply " + file + L" --check");
    EXPECT_EQ(check.exitCode, 1u);
    EXPECT_NE(check.out.find("LocalDumps\\DumpType: REG_DWORD 1 (mini) -> REG_DWORD 2 (full)"), std::string::npos) << check.out;
}

// json is written to a file and passed to apply. It is a narrow string, so a row can also hold
// bytes that are not valid UTF-8.
struct BadFile {
    const char* name;
    const char* json;
    const char* named;
};

class DumpCfgApplyInvalid : public DumpCfgApply, public ::testing::WithParamInterface<BadFile> {};

// The file is judged as a whole before anything is written: a row such as DuplicateField holds
// values that would be valid alone, yet none may be stored. The error gives the path to the field,
// such as memory.autoReboot.
TEST_P(DumpCfgApplyInvalid, NamesTheFieldAndWritesNothing) {
    const auto run = Dumpcfg(L"apply " + WriteFile(GetParam().json));
    EXPECT_EQ(run.exitCode, kExitInvalidFile);
    EXPECT_NE(run.err.find(GetParam().named), std::string::npos) << run.err;
    EXPECT_TRUE(NothingStored());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgApplyInvalid,
    ::testing::Values(BadFile{"NotJson", "{version: 1", "not valid JSON"},
                      BadFile{"NotAnObject", "[1]", "expected an object"},
                      BadFile{"NoVersion", R"({"memory": {}})", "version: required"},
                      BadFile{"OtherVersion", R"({"version": 2})", "version: only version 1"},
                      BadFile{"UnknownTopField", R"({"version": 1, "bogus": 1})", "bogus: unknown field"},
                      BadFile{"UnknownMemoryField", R"({"version": 1, "memory": {"dumpfile": "x"}})", "memory.dumpfile: unknown field"},
                      BadFile{"EmptyDumpFile", R"({"version": 1, "memory": {"dumpFile": ""}})", "memory.dumpFile: must not be empty"},
                      BadFile{"FlagNotBoolean", R"({"version": 1, "memory": {"autoReboot": 1}})", "memory.autoReboot: expected true or false"},
                      BadFile{"NegativeNumber", R"({"version": 1, "memory": {"crashDumpEnabled": -1}})", "memory.crashDumpEnabled"},
                      BadFile{"NumberTooLarge", R"({"version": 1, "memory": {"minidumpsCount": 4294967296}})", "memory.minidumpsCount"},
                      BadFile{"NumberAsString", R"({"version": 1, "userApps": {"dumpType": "2"}})", "userApps.dumpType"},
                      BadFile{"SectionNotObject", R"({"version": 1, "userApps": 3})", "userApps: expected an object"},
                      // The DLL answered 87 for a NUL alone and stored C:\a for C:\a<NUL>b.
                      BadFile{"NulAlone", R"({"version": 1, "memory": {"dumpFile": "\u0000"}})", "memory.dumpFile: the text holds a NUL"},
                      BadFile{"NulInside", R"({"version": 1, "userApps": {"dumpFolder": "C:\\a\u0000b"}})", "userApps.dumpFolder: the text holds a NUL"},
                      BadFile{"LoneSurrogate", R"({"version": 1, "memory": {"minidumpDir": "D:\ud800"}})", "memory.minidumpDir: the text holds a lone surrogate"},
                      BadFile{"NotUtf8", "{\"version\": 1, \"userApps\": {\"dumpFolder\": \"\xED\xA0\x80\"}}", "userApps.dumpFolder: "},
                      // A parser keeps the last of two equal names silently.
                      BadFile{"DuplicateTopKey", R"({"version": 1, "memory": {}, "memory": {"autoReboot": true}})", "memory: given twice"},
                      BadFile{"DuplicateField", R"({"version": 1, "memory": {"autoReboot": true, "autoReboot": false}})", "memory.autoReboot: given twice"},
                      BadFile{"CrashDumpEnabledOutsideTheSet", R"({"version": 1, "memory": {"crashDumpEnabled": 5}})",
                              "memory.crashDumpEnabled: 5 is not one of 0 none, 1 complete, 2 kernel, 3 small, 7 automatic"},
                      BadFile{"DumpTypeOutsideTheSet", R"({"version": 1, "userApps": {"dumpType": 9}})", "userApps.dumpType: 9 is not one of 0 custom, 1 mini, 2 full"},
                      BadFile{"ExactOutsideTheSet", R"({"version": 1, "userApps": {"dumpType": {"type": "REG_DWORD", "data": 3}}})", "userApps.dumpType: 3 is not one of"},
                      BadFile{"ExactUnknownType", R"({"version": 1, "memory": {"logEvent": {"type": "REG_WORD", "data": 1}}})", "memory.logEvent.type"},
                      BadFile{"ExactBadBytes", R"({"version": 1, "memory": {"logEvent": {"type": "REG_BINARY", "bytes": "0g"}}})", "memory.logEvent.bytes"},
                      BadFile{"ExactDataAndBytes", R"({"version": 1, "memory": {"logEvent": {"type": "REG_DWORD", "data": 1, "bytes": "01"}}})", "memory.logEvent: give either data or bytes"}),
    vyrtest::CaseName());

// The folders are missing as well as the file, which is why Windows reports ERROR_PATH_NOT_FOUND
// and not ERROR_FILE_NOT_FOUND. A file that cannot be read exits with the system's error, not with
// the code for invalid content.
TEST_F(DumpCfgApply, AMissingFileIsTheSystemsCode) {
    const auto run = Dumpcfg(L"apply C:\\no\\such\\desired.json");
    EXPECT_EQ(run.exitCode, Win32Exit(ERROR_PATH_NOT_FOUND)) << run.err;
    EXPECT_NE(run.err.find("cannot read"), std::string::npos);
}

} // namespace
