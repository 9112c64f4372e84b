// One application's dumps (dumpcfg app), stopping local dumps (user-apps
// --stop) and the kernel dump's file (the memory options written by
// DumpFileConfig::Set), as an administrator uses them.
#include "tests/support/CaseName.h"
#include "tests/dumpcfg/DumpCfgFixture.h"

namespace {

using namespace dumpcfgtest;

// The path under HKLM, for reading and writing the key in the tests. kAppShown is the same key as
// the tool prints it, for looking through its output.
const std::wstring kApp = AppKeyPath(L"app.exe");
const std::string kAppShown = kLocalDumpsShown + "\\app.exe";
const char kWarning[] = "warning: ";

// Makes a key that holds no values, which seeding an empty list does not provide. KEY_WOW64_64KEY
// picks the 64-bit view whatever the test's own bitness, the view that the tool's show command
// names.
void CreateKey(const std::wstring& path) {
    dumpcfg::KeyHandle key;
    key.Create(HKEY_LOCAL_MACHINE, path, KEY_SET_VALUE | KEY_WOW64_64KEY);
}

// LocalDumps is seeded first so that creating app.exe brings no warning about a new LocalDumps.
// The count is given in hex, and the flags as names with blanks around the bar:
// MiniDumpWithFullMemory is 2 and MiniDumpWithHandleData is 4, stored together as 6.
TEST_F(DumpCfg, AppWritesTheGivenOptionsAndDecodesTheFlags) {
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(2)}});
    const auto run = Dumpcfg(L"app app.exe --dump-folder D:\\app --dump-count 0x3 --dump-type 0 "
                             L"--custom-dump-flags \"MiniDumpWithFullMemory | MiniDumpWithHandleData\"");
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    ExpectValues(kApp, {{L"DumpFolder", RegValue::String(L"D:\\app")},
                        {L"DumpCount", RegValue::Dword(3)},
                        {L"DumpType", RegValue::Dword(0)},
                        {L"CustomDumpFlags", RegValue::Dword(6)}});
    EXPECT_NE(run.out.find("Plan for " + kAppShown + ":\r\n  the key is created"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("CustomDumpFlags       REG_DWORD 6 (MiniDumpWithFullMemory|MiniDumpWithHandleData)"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("written " + kAppShown), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find(kWarning), std::string::npos) << "LocalDumps existed\n" << run.err;
    // The application's options must not leak into the global key: its DumpType stays 2 although
    // the application was given 0.
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(2)}});

    // A number is taken as well, and 0 removes the flags.
    auto again = Dumpcfg(L"app app.exe --custom-dump-flags 0x1000");
    ASSERT_EQ(again.exitCode, 0u) << again.err;
    // DumpType 0 comes from the first run. This one gives only the flags and must leave the type
    // alone, or the flags would lose their effect.
    ExpectValues(kApp, {{L"CustomDumpFlags", RegValue::Dword(0x1000)}, {L"DumpType", RegValue::Dword(0)}});
    again = Dumpcfg(L"app app.exe --custom-dump-flags 0");
    ASSERT_EQ(again.exitCode, 0u) << again.err;
    // The flags value is deleted, not stored as 0, and the count from the first run is still
    // there.
    ExpectValues(kApp, {{L"CustomDumpFlags", RegValue::Absent()}, {L"DumpCount", RegValue::Dword(3)}});
}

// Options not given keep what the subkey holds; an absent DumpType stays
// absent (the global one holds for the application), though the DLL writes one.
TEST_F(DumpCfg, AppKeepsWhatTheOptionsLeaveOutAndLeavesAnAbsentTypeAbsent) {
    // Ten bytes, five UTF-16 units: D, colon, null, x, null. The type is REG_SZ and there is text
    // behind the first null, so the value survives only if type and bytes are left as they are. A
    // tool that read it as a string and wrote it back would lose the x.
    const RegValue folder{true, REG_SZ, {'D', 0, ':', 0, 0, 0, 'x', 0, 0, 0}};
    Seed(kApp, {{L"DumpFolder", folder}, {L"CustomDumpFlags", RegValue::Dword(0x121)}, {L"Other", RegValue::Dword(7)}});
    const auto run = Dumpcfg(L"app app.exe --dump-count 4");
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    // Only DumpCount may be new. Other is a name the tool has no option for, and it has to outlive
    // the write as well.
    ExpectValues(kApp, {{L"DumpFolder", folder},
                        {L"DumpCount", RegValue::Dword(4)},
                        {L"DumpType", RegValue::Absent()},
                        {L"CustomDumpFlags", RegValue::Dword(0x121)},
                        {L"Other", RegValue::Dword(7)}});

    // An empty subkey (dumps for that application, the global settings) comes
    // from a file's {}; a bare name only shows it.
    const auto bare = Dumpcfg(L"apply " + WriteFile(R"({"version": 1, "apps": {"bare.exe": {}}})"));
    ASSERT_EQ(bare.exitCode, 0u) << bare.err;
    EXPECT_TRUE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, AppKeyPath(L"bare.exe")));
    // The state lists the four known values even for an empty subkey, each as absent, so an empty
    // subkey differs from a missing one by its entry in apps.
    EXPECT_EQ(ReadState().apps.at(L"bare.exe"),
              (ValueMap{{L"DumpFolder", RegValue::Absent()}, {L"DumpCount", RegValue::Absent()},
                        {L"DumpType", RegValue::Absent()}, {L"CustomDumpFlags", RegValue::Absent()}}));
    // Applying {} to a subkey that already exists is no change. The file asks for the key and
    // names no values, and both are already so.
    EXPECT_NE(Dumpcfg(L"apply " + WriteFile(R"({"version": 1, "apps": {"bare.exe": {}}})")).out.find("No change"),
              std::string::npos);
}

TEST_F(DumpCfg, AppRemoveTakesTheSubkeyAndAnAbsentOneIsNoChange) {
    Seed(kApp, {{L"DumpType", RegValue::Dword(2)}, {L"Other", RegValue::String(L"x", REG_SZ)}});
    Seed(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(5)}});
    // The dry run has to name Other, which the removal would take along although the tool doesn't
    // manage it, and must leave the key in place for the real run below.
    auto run = Dumpcfg(L"app app.exe --remove --dry-run");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.out.find("the key is removed, and with it Other"), std::string::npos) << run.out;
    EXPECT_TRUE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, kApp));
    // The name is given in capitals on purpose. Registry key names ignore case, so this must
    // remove the subkey seeded as app.exe.
    run = Dumpcfg(L"app APP.EXE --remove");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, kApp));
    EXPECT_NE(run.out.find("written "), std::string::npos) << run.out;
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(5)}});

    // The whole state is compared, so a removal that finds no subkey may not touch LocalDumps or
    // its DumpCount either.
    const MachineState before = ReadState();
    run = Dumpcfg(L"app app.exe --remove");
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.out.find("unchanged " + kAppShown + ": there is no such subkey"), std::string::npos) << run.out;
    EXPECT_EQ(ReadState(), before);
}

// The mere existence of LocalDumps turns local dumps on for every application.
TEST_F(DumpCfg, CreatingTheFirstSubkeyWarnsThatDumpsAreOnForEveryApplication) {
    // Nothing is seeded, so LocalDumps is missing and comes into being as the parent of app.exe.
    // The run still succeeds: the side effect is a warning on stderr and not a failure.
    const auto run = Dumpcfg(L"app app.exe --dump-type 2");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.err.find("warning: " + kLocalDumpsShown + " did not exist and now does"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("EVERY application"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("DumpFolder %LOCALAPPDATA%\\CrashDumps, DumpCount 10, DumpType 1"), std::string::npos) << run.err;
    // Once it exists, a second subkey changes nothing for the others: no warning.
    const auto second = Dumpcfg(L"app other.exe --dump-type 2");
    ASSERT_EQ(second.exitCode, 0u) << second.err;
    EXPECT_EQ(second.err.find(kWarning), std::string::npos) << second.err;
    // A dry run creates nothing, and says what the run would.
    Clear();
    // The wording must differ from the real run's: "would be created" in place of "now does". The
    // first check makes sure that a dry run doesn't claim to have made the key.
    const auto dry = Dumpcfg(L"app app.exe --dump-type 2 --dry-run");
    EXPECT_EQ(dry.err.find("did not exist and now does"), std::string::npos) << dry.err;
    EXPECT_NE(dry.err.find("warning: " + kLocalDumpsShown + " does not exist and would be created, for app.exe"),
              std::string::npos)
        << dry.err;
    EXPECT_TRUE(NothingStored());
    // apply warns the same way, unless the file sets the global values itself.
    const auto apply = Dumpcfg(L"apply " + WriteFile(R"({"version": 1, "apps": {"app.exe": {"dumpType": 1}}})"));
    ASSERT_EQ(apply.exitCode, 0u) << apply.err;
    EXPECT_NE(apply.err.find("warning: " + kLocalDumpsShown + " did not exist"), std::string::npos) << apply.err;
    // The apply above created LocalDumps. Without clearing it, the next run would stay silent
    // merely because the key existed, and the check on userApps would prove nothing.
    Clear();
    const auto both = Dumpcfg(
        L"apply " + WriteFile(R"({"version": 1, "userApps": {"dumpCount": 2}, "apps": {"app.exe": {"dumpType": 1}}})"));
    ASSERT_EQ(both.exitCode, 0u) << both.err;
    EXPECT_EQ(both.err.find(kWarning), std::string::npos) << both.err;
}

// Goes through the three states that stop can meet: a key with an application's subkey, where only
// the global values go and the exit status is 11; a key without subkeys, which is removed with
// status 0; and no key at all, which is unchanged and also 0.
TEST_F(DumpCfg, StopDeletesTheGlobalValuesAndTheKeyOnceNoSubkeyIsLeft) {
    Seed(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::String(L"D:\\d")},
                                {L"DumpCount", RegValue::Dword(3)},
                                {L"DumpType", RegValue::Dword(0)},
                                {L"CustomDumpFlags", RegValue::Dword(2)}});
    Seed(kApp, {{L"DumpType", RegValue::Dword(2)}});
    auto run = Dumpcfg(L"user-apps --stop");
    // Not plain success: the subkey keeps LocalDumps, and so every application's dumps, on.
    ASSERT_EQ(run.exitCode, 11u) << run.err;
    EXPECT_NE(run.out.find("the key stays: it holds applications' subkeys"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("written " + kLocalDumpsShown), std::string::npos) << run.out;
    EXPECT_TRUE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps));
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::Absent()}, {L"DumpCount", RegValue::Absent()},
                                        {L"DumpType", RegValue::Absent()}, {L"CustomDumpFlags", RegValue::Absent()}});
    // The application's own DumpType must survive, since stop deletes the global values only.
    ExpectValues(kApp, {{L"DumpType", RegValue::Dword(2)}});

    // Takes away the last subkey, which was the one thing that kept LocalDumps from being removed.
    // The dry run that follows must now announce the removal of the key itself.
    ASSERT_EQ(Dumpcfg(L"app app.exe --remove").exitCode, 0u);
    run = Dumpcfg(L"user-apps --stop --dry-run");
    EXPECT_NE(run.out.find("Would write " + kLocalDumpsShown + ":"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  the key is removed"), std::string::npos) << run.out;
    run = Dumpcfg(L"user-apps --stop");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_TRUE(NothingStored());
    run = Dumpcfg(L"user-apps --stop");
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.out.find("unchanged " + kLocalDumpsShown), std::string::npos) << run.out;
}

// Stop deletes the key with whatever else it holds; when it cannot, nothing is lost.
TEST_F(DumpCfg, StopThatFailsLeavesEveryValue) {
    Seed(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(3)}, {L"Other", RegValue::Dword(1)}});
    const MachineState before = ReadState();
    // The key can still be read, so the tool gets as far as printing its plan, and the refusal,
    // error 5, comes only when it tries to change something. A key that can't be read at all would
    // end the run earlier.
    ASSERT_TRUE(vyrtest::RestrictToReading(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps));
    const auto run = Dumpcfg(L"user-apps --stop");
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps);
    EXPECT_EQ(run.exitCode, Win32Exit(5)) << run.out << run.err;
    EXPECT_NE(run.out.find("the key is removed, and with it Other"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("failed " + kLocalDumpsShown + ": VyrDumps::UserApps::Dumps::Stop: 5"), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadState(), before);
    // Other is looked up by name as well, since it is not one of the values that the tool itself
    // sets.
    ExpectValues(vyrtest::kLocalDumps, {{L"Other", RegValue::Dword(1)}});
}

// The four dump file values are written as one record, so a run that is given one of them has to
// fill in the other three from the registry. Each of those three is seeded with something other
// than its default, and a value that was not carried over would show up as changed or gone.
TEST_F(DumpCfg, MemoryWritesTheDumpFileValuesAndKeepsTheOthers) {
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(1)},
                                  {L"DedicatedDumpFile", RegValue::String(L"D:\\dedicated.sys", REG_SZ)},
                                  {L"DumpFileSize", RegValue::Dword(2048)},
                                  {L"FilterPages", RegValue::Dword(1)}});
    auto run = Dumpcfg(L"memory --ignore-pagefile-size on");
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    ExpectValues(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(1)},
                                          {L"DedicatedDumpFile", RegValue::String(L"D:\\dedicated.sys", REG_SZ)},
                                          {L"DumpFileSize", RegValue::Dword(2048)},
                                          {L"IgnorePagefileSize", RegValue::Dword(1)},
                                          {L"FilterPages", RegValue::Dword(1)}});
    EXPECT_NE(run.out.find("IgnorePagefileSize    REG_DWORD 1   (was (absent))"), std::string::npos) << run.out;
    // Only the DumpFileConfig record was written: no CrashControl default appeared.
    ExpectValues(vyrtest::kCrashControl, {{L"DumpFile", RegValue::Absent()}, {L"AutoReboot", RegValue::Absent()}});

    // Options of both records in one command. Zero or off is not stored alike: DumpFileSize 0 and
    // --filter-pages off delete their values, while --auto-reboot off stores a 0.
    // IgnorePagefileSize is not mentioned, so it keeps the 1 of the run before.
    run = Dumpcfg(L"memory --dedicated-dump-file E:\\dump.sys --dump-file-size 0 --filter-pages off --auto-reboot off");
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    ExpectValues(vyrtest::kCrashControl, {{L"DedicatedDumpFile", RegValue::String(L"E:\\dump.sys", REG_SZ)},
                                          {L"DumpFileSize", RegValue::Absent()},
                                          {L"IgnorePagefileSize", RegValue::Dword(1)},
                                          {L"FilterPages", RegValue::Absent()},
                                          {L"AutoReboot", RegValue::Dword(0)},
                                          {L"CrashDumpEnabled", RegValue::Dword(1)}});
    // An empty path is how the command line deletes DedicatedDumpFile; IgnorePagefileSize shows
    // that the rest of the record is still carried over.
    run = Dumpcfg(L"memory --dedicated-dump-file \"\"");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(vyrtest::kCrashControl, {{L"DedicatedDumpFile", RegValue::Absent()}, {L"IgnorePagefileSize", RegValue::Dword(1)}});
}

// DumpFileConfig::Set writes all four: a stored one it cannot write back is an error.
TEST_F(DumpCfg, ADumpFileValueThatCannotBeWrittenBackIsAnError) {
    // Each round stores one value with the wrong type, a string where a number belongs and the
    // reverse. The command asks only for FilterPages, but the record would write the odd value
    // back in another form, so the run must refuse.
    for (const auto& [stored, said] :
         {std::pair{RegValue::String(L"3", REG_SZ), std::string("DumpFileSize (REG_SZ 3, where a REG_DWORD is needed)")},
          std::pair{RegValue::Dword(3), std::string("DedicatedDumpFile (REG_DWORD 3, where a REG_EXPAND_SZ or REG_SZ is needed)")}}) {
        Clear();
        // The type tells which round this is: the REG_SZ belongs to DumpFileSize and the REG_DWORD
        // to DedicatedDumpFile.
        const wchar_t* name = stored.type == REG_SZ ? L"DumpFileSize" : L"DedicatedDumpFile";
        Seed(vyrtest::kCrashControl, {{name, stored}});
        const auto run = Dumpcfg(L"memory --filter-pages on");
        // ERROR_DATATYPE_MISMATCH is 1629, so the exit status is 2629.
        EXPECT_EQ(run.exitCode, Win32Exit(ERROR_DATATYPE_MISMATCH)) << run.err;
        EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
        // The odd value is still there with its type, and the FilterPages that was asked for did
        // not get in either: the refusal covers the whole record.
        ExpectValues(vyrtest::kCrashControl, {{name, stored}, {L"FilterPages", RegValue::Absent()}});
    }
}

struct AppBadUsage {
    const char* name;
    const wchar_t* arguments;
    const char* named;
};

class DumpCfgAppBadUsage : public DumpCfg, public ::testing::WithParamInterface<AppBadUsage> {};

// Only the first line of stderr is searched, so the fault has to be named there and not somewhere
// below it. If there is no line break, find returns npos and substr takes the whole text.
TEST_P(DumpCfgAppBadUsage, NamesTheFaultAndWritesNothing) {
    const auto run = Dumpcfg(GetParam().arguments);
    EXPECT_EQ(run.exitCode, kExitUsage) << run.out << run.err;
    const std::string firstLine = run.err.substr(0, run.err.find('\n'));
    EXPECT_NE(firstLine.find(GetParam().named), std::string::npos) << run.err;
    EXPECT_TRUE(NothingStored());
}

// A trailing bar leaves an empty flag name behind it, and 0x100000000 is 2 to the power of 32, one
// more than a REG_DWORD can hold. Folder names and device names are refused even with --force:
// "..", given with --remove, would name a key outside the application's own. The last two cases
// only show settings, yet the name is checked there too.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgAppBadUsage,
    ::testing::Values(
        AppBadUsage{"UnknownFlagName", L"app a.exe --custom-dump-flags MiniDumpWithFullMemory|MiniDumpWithEverything",
                    "--custom-dump-flags: 'MiniDumpWithEverything' is no MINIDUMP_TYPE name"},
        AppBadUsage{"EmptyFlagName", L"app a.exe --custom-dump-flags MiniDumpWithFullMemory|", "--custom-dump-flags: '' is no"},
        AppBadUsage{"FlagsTooLarge", L"app a.exe --custom-dump-flags 0x100000000", "--custom-dump-flags: '0x100000000' is neither"},
        AppBadUsage{"AppDumpType9", L"app a.exe --dump-type 9", "--dump-type: 9 is not one of 0 custom, 1 mini, 2 full"},
        AppBadUsage{"NoName", L"app --dump-type 1", "NAME"},
        AppBadUsage{"NameWithAFolder", L"app C:\\tools\\a.exe", "NAME: 'C:\\tools\\a.exe' is no plain file name"},
        AppBadUsage{"NameWithASlash", L"app tools/a.exe", "is no plain file name"},
        AppBadUsage{"RemoveWithAValue", L"app a.exe --remove --dump-count 2", "--remove: removes the whole subkey; --dump-count"},
        AppBadUsage{"StopWithAValue", L"user-apps --stop --dump-type 1", "--stop: deletes every global value; --dump-type"},
        AppBadUsage{"SwitchNotOnOff", L"memory --filter-pages 2", "--filter-pages"},
        AppBadUsage{"DumpFileSizeNotANumber", L"memory --dump-file-size big", "--dump-file-size"},
        // Each was written with exit 0, under a name no program runs as.
        AppBadUsage{"NameNoExe", L"app MyAgent --dump-count 3", "NAME: 'MyAgent' does not end in .exe"},
        AppBadUsage{"NameBar", L"app \"a|b.exe\" --dump-count 3", "NAME: 'a|b.exe' holds |"},
        AppBadUsage{"NameStar", L"app a*.exe --dump-count 3", "NAME: 'a*.exe' holds *"},
        AppBadUsage{"NameTrailingBlank", L"app \"app.exe \" --dump-count 3", "NAME: 'app.exe ' ends in a dot or a blank"},
        AppBadUsage{"NameTrailingDot", L"app app.exe. --dump-count 3", "NAME: 'app.exe.' ends in a dot or a blank"},
        AppBadUsage{"NameDot", L"app . --dump-count 3 --force", "NAME: '.' is a folder"},
        AppBadUsage{"NameDotDot", L"app .. --remove --force", "NAME: '..' is a folder"},
        AppBadUsage{"NameDevice", L"app CON.exe --dump-count 3", "NAME: 'CON.exe' is the device name CON"},
        AppBadUsage{"NameNumberedDevice", L"app lpt1.exe --dump-type 2", "NAME: 'lpt1.exe' is the device name LPT1"},
        AppBadUsage{"NameDeviceEvenForced", L"app nul --dump-type 2 --force", "NAME: 'nul' is the device name NUL"},
        AppBadUsage{"NameShowNoExe", L"show --app MyAgent", "--app: 'MyAgent' does not end in .exe"},
        AppBadUsage{"NameBareNameNoExe", L"app MyAgent", "NAME: 'MyAgent' does not end in .exe"}),
    vyrtest::CaseName());

TEST_F(DumpCfg, HelpCoversTheNewCommands) {
    // Each pair holds a command line and the texts that its help must contain. The line on Win32
    // errors is expected on every one of these pages, because callers read the exit status
    // whichever command they use.
    for (const auto& [arguments, options] :
         {std::pair{L"app --help", std::vector<std::string>{"NAME", "--dump-folder PATH", "--custom-dump-flags FLAGS", "--remove", "--dry-run"}},
          std::pair{L"user-apps --help", std::vector<std::string>{"--stop"}},
          std::pair{L"memory --help", std::vector<std::string>{"--dedicated-dump-file PATH", "--dump-file-size MIB",
                                                               "--ignore-pagefile-size on|off", "--filter-pages on|off"}},
          std::pair{L"--help", std::vector<std::string>{"app"}}}) {
        const auto run = Dumpcfg(arguments);
        EXPECT_EQ(run.exitCode, 0u);
        for (const std::string& option : options) EXPECT_NE(run.out.find(option), std::string::npos) << option << "\n" << run.out;
        EXPECT_NE(run.out.find("1000 + N   Win32 error N"), std::string::npos) << run.out;
    }
}

TEST_F(DumpCfg, ShowListsEachApplicationWithItsEffectiveSettings) {
    // The seeds give each of the three sources something to supply: DumpFolder exists only
    // globally, DumpType 0 in the subkey wins over the global 2, and DumpCount is stored nowhere,
    // so Windows' 10 applies. 0x1006 is 4102, the sum of 0x1000, 4 and 2, which are the three flag
    // names expected below.
    Seed(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::String(L"D:\\global")}, {L"DumpType", RegValue::Dword(2)}});
    Seed(kApp, {{L"DumpType", RegValue::Dword(0)}, {L"CustomDumpFlags", RegValue::Dword(0x1006)}});
    const auto text = Dumpcfg(L"show");
    ASSERT_EQ(text.exitCode, 0u) << text.err;
    EXPECT_NE(text.out.find(kAppShown + " (64-bit view)\r\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  CustomDumpFlags       REG_DWORD      4102 (MiniDumpWithFullMemory|MiniDumpWithHandleData|MiniDumpWithThreadInfo)"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("    DumpFolder          REG_EXPAND_SZ D:\\global   (global)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("    DumpCount           REG_DWORD 10   (default)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("    DumpType            REG_DWORD 0 (custom)   (own)"), std::string::npos) << text.out;

    const auto json = Dumpcfg(L"show --json");
    ASSERT_EQ(json.exitCode, 0u) << json.err;
    const auto app = nlohmann::json::parse(json.out).at("apps").at("app.exe");
    EXPECT_EQ(app.at("key"), kAppShown);
    EXPECT_EQ(app.at("values").at("CustomDumpFlags").at("meaning"),
              "MiniDumpWithFullMemory|MiniDumpWithHandleData|MiniDumpWithThreadInfo");
    // "values" shows what the subkey itself stores, so DumpCount is null here, while "effective"
    // below gives 10 for the same value.
    EXPECT_TRUE(app.at("values").at("DumpCount").is_null());
    const auto& effective = app.at("effective");
    EXPECT_EQ(effective.at("DumpFolder"), nlohmann::json({{"type", "REG_EXPAND_SZ"}, {"data", "D:\\global"}, {"from", "global"}}));
    EXPECT_EQ(effective.at("DumpCount").at("data"), 10);
    EXPECT_EQ(effective.at("DumpCount").at("from"), "default");
    EXPECT_EQ(effective.at("DumpType").at("from"), "own");
    // Windows' default flags: MiniDumpWithDataSegs|MiniDumpWithUnloadedModules|MiniDumpWithProcessThreadData.
    Clear();
    Seed(kApp, {{L"DumpType", RegValue::Dword(0)}});
    // With type 0 and no flags stored, the effective flags come from the default: 0x1, 0x20 and
    // 0x100, together 0x121.
    const auto defaults = nlohmann::json::parse(Dumpcfg(L"show --json").out).at("apps").at("app.exe").at("effective");
    EXPECT_EQ(defaults.at("CustomDumpFlags").at("meaning"),
              "MiniDumpWithDataSegs|MiniDumpWithUnloadedModules|MiniDumpWithProcessThreadData");
}

// An application's subkey that cannot be read is an error, never absent.
TEST_F(DumpCfg, AnUnreadableApplicationKeyIsAnErrorEverywhere) {
    Seed(kApp, {{L"DumpType", RegValue::Dword(2)}, {L"DumpCount", RegValue::Dword(4)}});
    const MachineState before = ReadState();
    // The key keeps the rights to write and to delete but not the one to read. A tool that took
    // the failed read for an absent key could go on and overwrite or remove settings it never saw.
    ASSERT_TRUE(vyrtest::RestrictKey(HKEY_LOCAL_MACHINE, kApp, KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE));
    // The results are gathered first and checked after Unrestrict, so that a failed check can't
    // leave the key locked and ReadState can read it again.
    std::vector<std::pair<std::wstring, vyrtest::ChildResult>> runs;
    for (const wchar_t* arguments : {L"show", L"show --json", L"export", L"app app.exe --dump-count 5", L"app app.exe --remove"})
        runs.emplace_back(arguments, Dumpcfg(arguments));
    runs.emplace_back(L"apply", Dumpcfg(L"apply " + WriteFile(R"({"version": 1, "apps": {"app.exe": {"dumpCount": 5}}})")));
    runs.emplace_back(L"apply --check",
                      Dumpcfg(L"apply " + WriteFile(R"({"version": 1, "apps": {"app.exe": {"dumpCount": 5}}})") + L" --check"));
    // Kept apart from the others because diagnose doesn't stop at the unreadable key: it reports
    // it as a finding and ends with kExitErrors.
    const auto diagnose = Dumpcfg(L"diagnose --json");
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, kApp);
    for (const auto& [arguments, run] : runs) {
        // Narrows each character by itself, which is enough for these plain ASCII command lines.
        SCOPED_TRACE(std::string(arguments.begin(), arguments.end()));
        EXPECT_EQ(run.exitCode, Win32Exit(5)) << run.out << run.err;
        EXPECT_NE(run.err.find("cannot read " + kAppShown + ": 5 (0x00000005)"), std::string::npos) << run.err;
        // The read has to fail before any outcome is printed. A "drift" here would mean that the
        // unreadable key had been compared as if it were empty.
        EXPECT_EQ(run.out.find("written"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("drift"), std::string::npos) << run.out;
    }
    EXPECT_EQ(ReadState(), before);
    EXPECT_EQ(diagnose.exitCode, kExitErrors) << diagnose.out;
    bool reported = false;
    const auto findings = nlohmann::json::parse(diagnose.out).at("findings");
    // One finding must meet all three conditions; an error on another key or a milder finding on
    // this one doesn't count.
    for (const auto& f : findings)
        reported = reported || (f.at("key") == kAppShown && f.at("severity") == "error" && f.at("data") == "(cannot be read)");
    EXPECT_TRUE(reported) << diagnose.out;
}

struct AppsState {
    const char* name;
    // The registry before the export. An application mapped to an empty list stands for a subkey
    // without values, which is a setting of its own.
    ValueMap memory, userApps;
    std::map<std::wstring, ValueMap> apps;
};

class DumpCfgAppsRoundTrip : public DumpCfg, public ::testing::WithParamInterface<AppsState> {};

// Export, change every application and value, apply the export: the same registry.
TEST_P(DumpCfgAppsRoundTrip, ExportChangeApplyGivesTheSameRegistry) {
    Seed(vyrtest::kCrashControl, GetParam().memory);
    Seed(vyrtest::kLocalDumps, GetParam().userApps);
    for (const auto& [app, values] : GetParam().apps) {
        Seed(AppKeyPath(app), values);
        // Seeding no values leaves no key, so the empty subkey is made explicitly; otherwise the
        // state taken below would not contain it.
        if (values.empty()) CreateKey(AppKeyPath(app));
    }
    const MachineState before = ReadState();
    DeleteFileW(FilePath(L"export.json").c_str());   // export writes a new file only
    const auto exported = Dumpcfg(L"export \"" + FilePath(L"export.json") + L"\"");
    ASSERT_EQ(exported.exitCode, 0u) << exported.err;

    // Gives all four dump file values something new, so that the apply has to restore those that
    // were stored and delete those that were absent.
    ASSERT_EQ(Dumpcfg(L"memory --dedicated-dump-file E:\\d.sys --dump-file-size 99 --ignore-pagefile-size on "
                      L"--filter-pages on")
                  .exitCode,
              0u);
    for (const auto& [app, values] : GetParam().apps) {
        // gone.exe is removed, so the apply has to create a subkey again; the others get four new
        // values, so it has to overwrite, or for empty.exe delete, what is there.
        if (app == L"gone.exe") {
            ASSERT_EQ(Dumpcfg(L"app gone.exe --remove").exitCode, 0u);
        } else {
            ASSERT_EQ(Dumpcfg(L"app " + app + L" --dump-folder E:\\u --dump-count 4 --dump-type 2 --custom-dump-flags 1").exitCode, 0u);
        }
    }
    // Guards the test itself: if the commands above had changed nothing, the comparison after the
    // apply would hold even for an apply that does nothing.
    ASSERT_NE(ReadState(), before);

    const std::wstring path = L"\"" + FilePath(L"export.json") + L"\"";
    // The check must see drift before the apply and none after it. --force is given each time
    // because a seeded state may hold a folder that is no full path, as in OddTypes, and a file
    // with a relative path is refused without it.
    EXPECT_EQ(Dumpcfg(L"apply --force " + path + L" --check").exitCode, kExitDrift);
    const auto apply = Dumpcfg(L"apply --force " + path);
    ASSERT_EQ(apply.exitCode, 0u) << apply.out << apply.err;
    EXPECT_EQ(ReadState(), before) << ReadFile(L"export.json");
    const auto check = Dumpcfg(L"apply --force " + path + L" --check");
    EXPECT_EQ(check.exitCode, 0u) << check.out;
}

// OddTypes holds what the tool's own options would not store: a number as text, a switch as
// REG_BINARY, zeros that the options would delete, and a folder of four UTF-16 units, a, null, b,
// null. Export has to keep type and bytes for these, since a plain JSON string or number would
// bring them back changed.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgAppsRoundTrip,
    ::testing::Values(
        AppsState{"AppsWithoutGlobalValues", {}, {},
                  {{L"app.exe", {{L"DumpType", RegValue::Dword(0)}, {L"CustomDumpFlags", RegValue::Dword(6)}}},
                   {L"empty.exe", {}},
                   {L"gone.exe", {{L"DumpCount", RegValue::Dword(2)}}}}},
        AppsState{"EveryValue",
                  {{L"CrashDumpEnabled", RegValue::Dword(1)},
                   {L"DedicatedDumpFile", RegValue::String(L"D:\\dedicated.sys", REG_SZ)},
                   {L"DumpFileSize", RegValue::Dword(4096)},
                   {L"IgnorePagefileSize", RegValue::Dword(1)},
                   {L"FilterPages", RegValue::Dword(1)}},
                  {{L"DumpFolder", RegValue::String(L"D:\\g")}, {L"DumpType", RegValue::Dword(1)}},
                  {{L"app.exe", {{L"DumpFolder", RegValue::String(L"D:\\a")}, {L"DumpCount", RegValue::Dword(3)},
                                 {L"DumpType", RegValue::Dword(0)}, {L"CustomDumpFlags", RegValue::Dword(0x1006)}}}}},
        AppsState{"OddTypes",
                  {{L"DedicatedDumpFile", RegValue::String(L"D:\\expand.sys")},   // REG_EXPAND_SZ, not REG_SZ
                   {L"DumpFileSize", RegValue::Dword(0)},                          // the DLL would delete it
                   {L"IgnorePagefileSize", RegValue::Dword(5)},
                   {L"FilterPages", Raw(REG_BINARY, {1})}},
                  {},
                  {{L"app.exe", {{L"DumpType", RegValue::String(L"2", REG_SZ)}, {L"CustomDumpFlags", RegValue::Dword(0)},
                                 {L"DumpFolder", Raw(REG_EXPAND_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0})}}}}}),
    vyrtest::CaseName());

TEST_F(DumpCfg, ApplyCreatesAndRemovesApplicationsAndNullTakesTheSubkey) {
    Seed(AppKeyPath(L"old.exe"), {{L"DumpCount", RegValue::Dword(1)}, {L"Other", RegValue::Dword(1)}});
    Seed(AppKeyPath(L"kept.exe"), {{L"DumpCount", RegValue::Dword(8)}});
    // null removes a subkey, an object creates or changes one, and a name that is not mentioned,
    // here kept.exe, is left alone. The flag names stand for 2 and 0x1000, so the drift line shows
    // 4098 and the registry holds 0x1002.
    const std::wstring file = WriteFile(R"({"version": 1,
        "apps": {"old.exe": null, "new.exe": {"dumpType": 0, "customDumpFlags": "MiniDumpWithFullMemory|MiniDumpWithThreadInfo"}}})");
    auto check = Dumpcfg(L"apply " + file + L" --check");
    EXPECT_EQ(check.exitCode, kExitDrift);
    EXPECT_NE(check.out.find("drift " + kLocalDumpsShown + "\\old.exe: the key exists -> (absent)"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("drift " + kLocalDumpsShown + "\\new.exe\\CustomDumpFlags: (absent) -> REG_DWORD 4098"),
              std::string::npos)
        << check.out;
    const auto apply = Dumpcfg(L"apply " + file);
    ASSERT_EQ(apply.exitCode, 0u) << apply.out << apply.err;
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, AppKeyPath(L"old.exe")));
    ExpectValues(AppKeyPath(L"new.exe"), {{L"DumpType", RegValue::Dword(0)}, {L"CustomDumpFlags", RegValue::Dword(0x1002)}});
    ExpectValues(AppKeyPath(L"kept.exe"), {{L"DumpCount", RegValue::Dword(8)}});
    // Applying the file must leave nothing for a second check to find; a removed subkey counts as
    // matching null.
    EXPECT_EQ(Dumpcfg(L"apply " + file + L" --check").exitCode, 0u);

    // A null LocalDumps goes once the file's removals have emptied it.
    const auto all = Dumpcfg(L"apply " + WriteFile(R"({"version": 1, "userApps": null,
        "apps": {"new.exe": null, "kept.exe": null}})"));
    ASSERT_EQ(all.exitCode, 0u) << all.out << all.err;
    EXPECT_TRUE(NothingStored());
}

// A later key that fails puts back the application's subkeys written before
// it, a removed one with every value it held, and the dump file values.
TEST_F(DumpCfg, RollbackCoversApplicationsAndTheDumpFileValues) {
    // Each seed stands for another kind of undo: a changed number in CrashControl, old.exe to be
    // recreated with all it held, and set.exe to lose the flags it is about to gain. new.exe is
    // not seeded, so undoing it means removing the key.
    Seed(vyrtest::kCrashControl, {{L"DumpFileSize", RegValue::Dword(100)}});
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    Seed(AppKeyPath(L"old.exe"), {{L"DumpCount", RegValue::Dword(1)}, {L"Other", RegValue::String(L"x", REG_SZ)}});
    Seed(AppKeyPath(L"set.exe"), {{L"DumpType", RegValue::Dword(2)}});
    Seed(AppKeyPath(L"zzz.exe"), {{L"DumpType", RegValue::Dword(2)}});
    const MachineState before = ReadState();
    // Applications go in name order: zzz.exe, read-only, fails last.
    ASSERT_TRUE(vyrtest::RestrictToReading(HKEY_LOCAL_MACHINE, AppKeyPath(L"zzz.exe")));
    const auto run = Dumpcfg(L"apply " + WriteFile(R"({"version": 1,
        "memory": {"dumpFileSize": 200, "filterPages": true, "dedicatedDumpFile": "D:\\d.sys"},
        "apps": {"old.exe": null, "new.exe": {"dumpCount": 2}, "set.exe": {"customDumpFlags": 6}, "zzz.exe": {"dumpCount": 3}}})"));
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, AppKeyPath(L"zzz.exe"));
    EXPECT_EQ(run.exitCode, Win32Exit(5)) << run.out << run.err;
    // Each key must first appear as written and then as rolled back, which shows that the tool
    // really undid its work and did not merely check zzz.exe in advance. The line end after the
    // key makes the match end at the full name.
    for (const std::string& key : {kCrashControlShown, kLocalDumpsShown + "\\old.exe", kLocalDumpsShown + "\\new.exe",
                                   kLocalDumpsShown + "\\set.exe"}) {
        EXPECT_NE(run.out.find("written " + key + "\r\n"), std::string::npos) << key << "\n" << run.out;
        EXPECT_NE(run.err.find("rolled back " + key + ": every value is as it was"), std::string::npos) << key << "\n" << run.err;
    }
    EXPECT_NE(run.err.find("failed " + kLocalDumpsShown + "\\zzz.exe: VyrDumps::UserApps::AppConfig::Set: 5"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadState(), before);
    // An empty new.exe left behind would still be a subkey of LocalDumps, so the key itself has to
    // be gone.
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, AppKeyPath(L"new.exe")));
    ExpectValues(AppKeyPath(L"old.exe"), {{L"Other", RegValue::String(L"x", REG_SZ)}});
    // Values that were absent before must be absent again. A FilterPages of 0 or an empty
    // DedicatedDumpFile would not be the old state.
    ExpectValues(vyrtest::kCrashControl, {{L"DedicatedDumpFile", RegValue::Absent()}, {L"FilterPages", RegValue::Absent()}});
}

// Removing an application's subkey needs LocalDumps writable (the DLL opens it
// so); refused, the subkeys written before it go back.
TEST_F(DumpCfg, ARemovalThatFailsRollsBackTheApplicationsBeforeIt) {
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    Seed(AppKeyPath(L"old.exe"), {{L"DumpCount", RegValue::Dword(1)}});
    const MachineState before = ReadState();
    // All rights but KEY_SET_VALUE remain on LocalDumps, so a subkey can still be created there.
    // new.exe comes before old.exe by name and is written; then the removal of old.exe is refused
    // with 5, and there is something to roll back.
    ASSERT_TRUE(vyrtest::RestrictKey(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps, KEY_ALL_ACCESS, KEY_SET_VALUE));
    const auto run = Dumpcfg(L"apply " + WriteFile(R"({"version": 1, "apps": {"new.exe": {"dumpCount": 2}, "old.exe": null}})"));
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps);
    EXPECT_EQ(run.exitCode, Win32Exit(5)) << run.out << run.err;
    EXPECT_NE(run.err.find("failed " + kLocalDumpsShown + "\\old.exe: VyrDumps::UserApps::AppConfig::Remove: 5"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("rolled back " + kLocalDumpsShown + "\\new.exe: every value is as it was"), std::string::npos)
        << run.err;
    // new.exe must be gone again and old.exe still there with its DumpCount, although the removal
    // was what failed.
    EXPECT_EQ(ReadState(), before);
}

struct AppsBadFile {
    const char* name;
    const char* json;
    const char* named;
};

class DumpCfgAppsInvalid : public DumpCfg, public ::testing::WithParamInterface<AppsBadFile> {};

// The message has to name the member by its path in the file, such as apps.a.exe.dumpType, and a
// file with one bad member must not be applied in part.
TEST_P(DumpCfgAppsInvalid, NamesTheMemberAndWritesNothing) {
    const auto run = Dumpcfg(L"apply " + WriteFile(GetParam().json));
    EXPECT_EQ(run.exitCode, kExitInvalidFile) << run.out << run.err;
    EXPECT_NE(run.err.find(GetParam().named), std::string::npos) << run.err;
    EXPECT_TRUE(NothingStored());
}

// Types are taken strictly: the text "6" is no number and 1 is no boolean, even where the command
// line would accept a like spelling. An empty dedicatedDumpFile is refused here, although an empty
// --dedicated-dump-file deletes the value. a.exe and A.EXE would be the same registry key, so the
// file may not ask for both.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgAppsInvalid,
    ::testing::Values(
        AppsBadFile{"AppsNotAnObject", R"({"version": 1, "apps": []})", "apps: expected an object"},
        AppsBadFile{"NameWithAFolder", R"({"version": 1, "apps": {"C:\\x\\a.exe": {}}})", "is no plain file name"},
        AppsBadFile{"EmptyName", R"({"version": 1, "apps": {"": {}}})", "must not be empty"},
        AppsBadFile{"NameTwiceInOtherCase", R"({"version": 1, "apps": {"a.exe": {}, "A.EXE": null}})", "given twice (application names are case-insensitive)"},
        AppsBadFile{"UnknownAppField", R"({"version": 1, "apps": {"a.exe": {"dumpcount": 1}}})", "apps.a.exe.dumpcount: unknown field"},
        AppsBadFile{"UnknownFlagName", R"({"version": 1, "apps": {"a.exe": {"customDumpFlags": "MiniDumpWithEverything"}}})",
                    "apps.a.exe.customDumpFlags: 'MiniDumpWithEverything' is no MINIDUMP_TYPE name"},
        AppsBadFile{"FlagsNumberAsString", R"({"version": 1, "apps": {"a.exe": {"customDumpFlags": "6"}}})",
                    "apps.a.exe.customDumpFlags: expected an integer"},
        AppsBadFile{"AppDumpTypeOutsideTheSet", R"({"version": 1, "apps": {"a.exe": {"dumpType": 3}}})",
                    "apps.a.exe.dumpType: 3 is not one of"},
        AppsBadFile{"AppNotAnObject", R"({"version": 1, "apps": {"a.exe": 1}})", "apps.a.exe: expected an object or null"},
        AppsBadFile{"EmptyDedicatedDumpFile", R"({"version": 1, "memory": {"dedicatedDumpFile": ""}})",
                    "memory.dedicatedDumpFile: must not be empty"},
        AppsBadFile{"SwitchNotBoolean", R"({"version": 1, "memory": {"filterPages": 1}})", "memory.filterPages: expected true or false"}),
    vyrtest::CaseName());

} // namespace
