// The command line as people type it: a short error with the near name and
// where the help is, choices by the names the output prints, on and off in
// the words scripts use, and files as PowerShell writes them.
#include "tests/support/CaseName.h"
#include "tests/dumpcfg/DumpCfgFixture.h"

#include <algorithm>

namespace {

using namespace dumpcfgtest;

// Runs dumpcfg through the fixture's Dumpcfg() and judges it by exit code, standard output,
// standard error and what is left in the registry. Three tables drive parameterized tests: refused
// command lines, the same kind of refusal under --json, and accepted spellings with the values
// they must store. Single tests cover the app listing, the /? spelling and the encodings of an
// applied file. Refusals and help must end with nothing stored, while accepted input is checked
// value by value, so a test that runs several applies has to clear the registry between them.
struct Slip {
    const char* name;
    const wchar_t* arguments;
    // Without the "dumpcfg: " in front and the line ending, which the test adds.
    const char* said;   // the first line
    // Points at the subcommand's own help once the subcommand is recognized, as in 'dumpcfg memory
    // --help', and at the tool's help when it is not.
    const char* help;   // the second line
};

// DumpCfg is already a gtest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second ::testing::Test base.
class DumpCfgSlip : public DumpCfg, public ::testing::WithParamInterface<Slip> {};

// Every usage error printed the 37-line help, and a typo got no suggestion.
TEST_P(DumpCfgSlip, IsOneLineWithTheNearNameAndWhereTheHelpIs) {
    const auto run = Dumpcfg(GetParam().arguments);
    EXPECT_EQ(run.exitCode, kExitUsage) << run.err;
    // Compares the whole text, so a third line, a missing suggestion or a bare \n fails. For shwo
    // it is "dumpcfg: unknown subcommand 'shwo'; did you mean show?", \r\n, "See 'dumpcfg
    // --help'." and \r\n.
    EXPECT_EQ(run.err, std::string("dumpcfg: ") + GetParam().said + "\r\n" + GetParam().help + "\r\n");
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_TRUE(NothingStored());
}

// Two cases pin down when no name is suggested: frobnicate is near no subcommand, and --dump-type,
// though user-apps takes it, is not offered under memory. With --minidump-dirs=D:\m the message
// quotes the option alone, without the joined value. The last case has two valid options that
// contradict each other, and it is refused as a usage error too.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgSlip,
    ::testing::Values(
        Slip{"Subcommand", L"shwo", "unknown subcommand 'shwo'; did you mean show?", "See 'dumpcfg --help'."},
        Slip{"SubcommandFarOff", L"frobnicate", "unknown subcommand 'frobnicate'", "See 'dumpcfg --help'."},
        Slip{"Option", L"user-apps --dump-cont 3", "unknown option '--dump-cont'; did you mean --dump-count?",
             "See 'dumpcfg user-apps --help'."},
        Slip{"OptionJoined", L"memory --minidump-dirs=D:\\m", "unknown option '--minidump-dirs'; did you mean --minidump-dir?",
             "See 'dumpcfg memory --help'."},
        Slip{"OptionOfAnotherCommand", L"memory --dump-type 2", "unknown option '--dump-type'", "See 'dumpcfg memory --help'."},
        Slip{"Choice", L"user-apps --dump-type fulll",
             "--dump-type: 'fulll' is neither a number nor one of custom, mini, full; did you mean full?",
             "See 'dumpcfg user-apps --help'."},
        Slip{"CrashDumpChoice", L"memory --crash-dump-enabled kernal",
             "--crash-dump-enabled: 'kernal' is neither a number nor one of none, complete, kernel, small, automatic, "
             "active; did you mean kernel?",
             "See 'dumpcfg memory --help'."},
        Slip{"OnOff", L"memory --auto-reboot maybe", "--auto-reboot: 'maybe' is neither on nor off (nor true, false, yes, no, 1, 0)",
             "See 'dumpcfg memory --help'."},
        Slip{"ActiveWithFilterPagesOff", L"memory --crash-dump-enabled active --filter-pages off",
             "--crash-dump-enabled: active is the complete dump (1) with --filter-pages on; --filter-pages off cannot go with it",
             "See 'dumpcfg memory --help'."}),
    vyrtest::CaseName());

// Holds no expected message: the test takes the wording from standard error and requires the JSON
// to agree with it.
struct JsonSlip {
    const char* name;
    const wchar_t* arguments;
    const char* command;   // null: no subcommand was named
};

// Same pairing as DumpCfgSlip: the tool's fixture plus one table row for a run.
class DumpCfgJsonSlip : public DumpCfg, public ::testing::WithParamInterface<JsonSlip> {};

// With --json a mistyped option, an unknown subcommand and a refused value
// printed nothing on standard output: a script that parses it had no object.
TEST_P(DumpCfgJsonSlip, IsOneResultObjectWithTheUsageStatusAndTheLineOfStandardError) {
    const auto run = Dumpcfg(GetParam().arguments);
    EXPECT_EQ(run.exitCode, kExitUsage) << run.err;
    nlohmann::json doc;
    // parse() accepts one complete value and throws on empty output or on text after the object.
    // The catch makes that a failure that shows both streams, and FAIL() leaves the test before
    // doc is used.
    try {
        doc = nlohmann::json::parse(run.out);
    } catch (const std::exception& e) {
        FAIL() << "standard output is no one JSON object (" << e.what() << "):\n" << run.out << run.err;
    }
    // The key has to be present even when no subcommand was named, with JSON null as its value.
    // The null pointer is tested first because a JSON string cannot be built from it.
    EXPECT_EQ(doc.at("command"), GetParam().command == nullptr ? nlohmann::json() : nlohmann::json(GetParam().command));
    EXPECT_EQ(doc.at("exit").at("code"), kExitUsage);
    // The first line only; the pointer to the help that follows is not compared with the message.
    const std::string said = run.err.substr(0, run.err.find("\r\n"));
    // Fatal on failure, because the next check cuts off these 9 characters and substr(9) throws on
    // a shorter string.
    ASSERT_EQ(said.rfind("dumpcfg: ", 0), 0u) << run.err;
    // rfind(text, 0) == 0 tests for a prefix: the message must begin with the line from standard
    // error and may go on after it.
    EXPECT_EQ(doc.at("message").get<std::string>().rfind(said.substr(9), 0), 0u) << doc.dump() << "\n" << run.err;
    EXPECT_TRUE(NothingStored());
}

// --json stands after the mistake in most rows and before it in MistypedOptionAfterJson, so the
// object may not depend on the order of arguments. For schema, --json is itself what is refused,
// and the refusal still comes as JSON. The last two rows name no known subcommand, hence the null.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgJsonSlip,
    ::testing::Values(JsonSlip{"MistypedOption", L"memory --dump-cont 3 --json", "memory"},
                      JsonSlip{"MistypedOptionAfterJson", L"user-apps --json --dump-cont 3", "user-apps"},
                      JsonSlip{"BadChoice", L"user-apps --dump-type fulll --json", "user-apps"},
                      JsonSlip{"TestTimeoutZero", L"test --timeout 0 --json", "test"},
                      JsonSlip{"TestMistypedOption", L"test --time-out 5 --json", "test"},
                      JsonSlip{"ShowAppNotExe", L"show --app a.txt --json", "show"},
                      JsonSlip{"ShowMistypedOption", L"show --ap a.exe --json", "show"},
                      JsonSlip{"DiagnoseExtraArgument", L"diagnose now --json", "diagnose"},
                      JsonSlip{"ApplyWithoutFile", L"apply --json", "apply"},
                      JsonSlip{"ExportWithoutFile", L"export --json", "export"},
                      JsonSlip{"SchemaTakesNoJson", L"schema --json", "schema"},
                      JsonSlip{"UnknownSubcommand", L"frobnicate --json", nullptr},
                      JsonSlip{"UnknownOptionOfTheTool", L"--bogus --json", nullptr}),
    vyrtest::CaseName());

// app NAME.exe without options lists the subkey: with --json it printed the
// text listing and the result object after it.
TEST_F(DumpCfg, AppWithoutOptionsPrintsTheListingAloneAsJson) {
    Seed(AppKeyPath(L"a.exe"), {{L"DumpCount", RegValue::Dword(4)}});
    const auto run = Dumpcfg(L"app a.exe --json");
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(run.out);
    } catch (const std::exception& e) {
        FAIL() << "standard output is no one JSON object (" << e.what() << "):\n" << run.out;
    }
    // Compares parsed values, so spacing and the order of keys do not matter, only that both
    // commands list the same content.
    EXPECT_EQ(doc, nlohmann::json::parse(Dumpcfg(L"show --app a.exe --json").out));
    // Two listings that were equal but lacked the seeded value would pass the comparison above;
    // this one needs the 4 itself.
    EXPECT_EQ(doc.at("apps").at("a.exe").at("values").at("DumpCount").at("data"), 4);
}

// dumpcfg /? was an unknown subcommand: the help, as --help prints it.
TEST_F(DumpCfg, SlashQuestionMarkPrintsTheHelpAsHelpDoes) {
    // std::pair deduces const wchar_t* from the literals whatever their length, so the pairs share
    // one type and can stand in one list.
    for (const auto& [slash, help] : {std::pair{L"/?", L"--help"}, std::pair{L"memory /?", L"memory --help"},
                                      std::pair{L"app /?", L"app --help"}, std::pair{L"test /?", L"test --help"},
                                      std::pair{L"apply /?", L"apply --help"}}) {
        const auto asked = Dumpcfg(slash), expected = Dumpcfg(help);
        EXPECT_EQ(asked.exitCode, 0u) << asked.err;
        EXPECT_EQ(asked.out, expected.out);
        EXPECT_EQ(asked.err, expected.err);
        // Keeps two equally empty outputs from passing as equal help.
        EXPECT_NE(asked.out.find("Usage"), std::string::npos) << asked.out;
    }
    EXPECT_TRUE(NothingStored());
}

// An accepted command line with the registry key it writes to and the values expected there
// afterwards.
struct Choice {
    const char* name;
    const wchar_t* arguments;
    std::wstring key;
    ValueMap values;
};

// Takes the table's rows as DumpCfgSlip does, but for runs that must succeed and store something.
class DumpCfgChoice : public DumpCfg, public ::testing::WithParamInterface<Choice> {};

// --dump-type full, --crash-dump-enabled kernel, true, 1 and ON were refused,
// though the output prints those names.
TEST_P(DumpCfgChoice, IsTakenByNameOrNumberInAnyCase) {
    const auto run = Dumpcfg(GetParam().arguments);
    // Stops here on a refusal, since the registry comparison would then only repeat the failure.
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(GetParam().key, GetParam().values);
}

// The keys that the memory and user-apps rows expect to be written; the app row builds its own
// with AppKeyPath.
const wchar_t* const kMemory = vyrtest::kCrashControl;
const wchar_t* const kUserApps = vyrtest::kLocalDumps;

// complete and active both store CrashDumpEnabled 1 and differ in FilterPages: absent for
// complete, 1 for active. Off is not stored alike everywhere: --auto-reboot False gives AutoReboot
// 0, whereas --filter-pages no and --ignore-pagefile-size false leave their values absent.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgChoice,
    ::testing::Values(
        Choice{"Full", L"user-apps --dump-type full", kUserApps, {{L"DumpType", RegValue::Dword(2)}}},
        Choice{"Mini", L"user-apps --dump-type Mini", kUserApps, {{L"DumpType", RegValue::Dword(1)}}},
        Choice{"Custom", L"user-apps --dump-type CUSTOM", kUserApps, {{L"DumpType", RegValue::Dword(0)}}},
        Choice{"DumpTypeNumber", L"user-apps --dump-type 2", kUserApps, {{L"DumpType", RegValue::Dword(2)}}},
        Choice{"AppFull", L"app a.exe --dump-type full", AppKeyPath(L"a.exe"), {{L"DumpType", RegValue::Dword(2)}}},
        Choice{"None", L"memory --crash-dump-enabled none", kMemory, {{L"CrashDumpEnabled", RegValue::Dword(0)}}},
        Choice{"Complete", L"memory --crash-dump-enabled complete", kMemory,
               {{L"CrashDumpEnabled", RegValue::Dword(1)}, {L"FilterPages", RegValue::Absent()}}},
        Choice{"Kernel", L"memory --crash-dump-enabled kernel", kMemory, {{L"CrashDumpEnabled", RegValue::Dword(2)}}},
        Choice{"Small", L"memory --crash-dump-enabled Small", kMemory, {{L"CrashDumpEnabled", RegValue::Dword(3)}}},
        Choice{"Automatic", L"memory --crash-dump-enabled AUTOMATIC", kMemory, {{L"CrashDumpEnabled", RegValue::Dword(7)}}},
        Choice{"Active", L"memory --crash-dump-enabled active", kMemory,
               {{L"CrashDumpEnabled", RegValue::Dword(1)}, {L"FilterPages", RegValue::Dword(1)}}},
        Choice{"CrashDumpNumber", L"memory --crash-dump-enabled 7", kMemory, {{L"CrashDumpEnabled", RegValue::Dword(7)}}},
        Choice{"True", L"memory --auto-reboot true --log-event TRUE", kMemory,
               {{L"AutoReboot", RegValue::Dword(1)}, {L"LogEvent", RegValue::Dword(1)}}},
        Choice{"False", L"memory --auto-reboot False --overwrite OFF", kMemory,
               {{L"AutoReboot", RegValue::Dword(0)}, {L"Overwrite", RegValue::Dword(0)}}},
        Choice{"OneAndZero", L"memory --send-alert 1 --always-keep-memory-dump 0", kMemory,
               {{L"SendAlert", RegValue::Dword(1)}, {L"AlwaysKeepMemoryDump", RegValue::Dword(0)}}},
        Choice{"YesAndNo", L"memory --send-alert Yes --auto-reboot NO", kMemory,
               {{L"SendAlert", RegValue::Dword(1)}, {L"AutoReboot", RegValue::Dword(0)}}},
        Choice{"On", L"memory --log-event ON --ignore-pagefile-size on", kMemory,
               {{L"LogEvent", RegValue::Dword(1)}, {L"IgnorePagefileSize", RegValue::Dword(1)}}},
        Choice{"SwitchOff", L"memory --filter-pages no --ignore-pagefile-size false", kMemory,
               {{L"FilterPages", RegValue::Absent()}, {L"IgnorePagefileSize", RegValue::Absent()}}}),
    vyrtest::CaseName());

// Encodes text as UTF-16 with the byte-order mark in front. Right for ASCII only, where one char
// is one code unit: "{" (7B) becomes 7B 00 in little-endian and 00 7B in big-endian, so n
// characters give 2 + 2n bytes.
std::string Utf16(const std::string& ascii, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // The braces build a string of exactly two chars, zero included; a string literal would end at
    // the zero.
    for (const char c : ascii) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

// A UTF-16 file, what PowerShell 5's > writes, failed with a raw parse error.
TEST_F(DumpCfg, ApplyReadsUtf8AndUtf16WithItsMark) {
    // In the raw string the two backslashes are JSON's escape for one, so the folder stored is
    // D:\dumps.
    const std::string json = R"({"version": 1, "userApps": {"dumpFolder": "D:\\dumps", "dumpType": 2}})";
    for (const auto& [name, bytes] : {std::pair{"UTF-8", json}, std::pair{"UTF-8 with its mark", "\xEF\xBB\xBF" + json},
                                      std::pair{"UTF-16 LE", Utf16(json, false)}, std::pair{"UTF-16 BE", Utf16(json, true)}}) {
        SCOPED_TRACE(name);
        // Without this, values left by the previous encoding would satisfy the checks even if this
        // file were not applied.
        Clear();
        const auto run = Dumpcfg(L"apply " + WriteFile(bytes));
        ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
        ExpectValues(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::String(L"D:\\dumps")}, {L"DumpType", RegValue::Dword(2)}});
        // Reads the same bytes again through --check, which must exit with 0 now that the values
        // are in place.
        EXPECT_EQ(Dumpcfg(L"apply " + WriteFile(bytes) + L" --check").exitCode, 0u);
    }
    // Removes what the last apply of the loop stored, or NothingStored() below would see it.
    Clear();
    // substr(2) drops the two bytes of the mark and leaves plain little-endian text, which must be
    // refused with a message that names the cause.
    const auto unmarked = Dumpcfg(L"apply " + WriteFile(Utf16(json, false).substr(2)));
    EXPECT_EQ(unmarked.exitCode, kExitInvalidFile);
    EXPECT_NE(unmarked.err.find("UTF-16 without a byte-order mark"), std::string::npos) << unmarked.err;
    EXPECT_TRUE(NothingStored());
}

} // namespace
