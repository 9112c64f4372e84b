// Every command and example of the administrator's guide (docs/dumpcfg.md), of
// the trace's page (docs/trace.md) and of the front page's quick start, as they
// give it. Each example follows an HTML comment "<!-- example: NAME -->".
#include "tests/dumpcfg/DumpCfgFixture.h"
#include "tests/dumpcfg/StandIn.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace {

using namespace dumpcfgtest;

// A page of the documentation, by its path below the repository.
std::string ReadPage(const std::string& page) {
    // Adjacent literals join here, so VYR_SOURCE_DIR must be a string literal. Under Wine, drive
    // Z: is by default the root of the host's file system, which makes a host path readable to a
    // Windows process.
    std::string path = "Z:" VYR_SOURCE_DIR "/" + page;
    for (char& c : path)
        if (c == '/') c = '\\';
    // Binary mode keeps the page's line ends as they are. A file that does not open yields an
    // empty string, which Readme::SetUp turns into a failure.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The fenced block after the marker that begins with "<!-- example: NAME".
std::string Example(const std::string& readme, const std::string& name) {
    // The name is matched as a prefix and the first hit wins. Where one name begins another, the
    // caller passes the closing "-->" too, as with "trace -->" beside "trace, keeping the file".
    const size_t marker = readme.find("<!-- example: " + name);
    // A missing example comes back empty rather than as a failure, so callers assert on the text
    // or on the number of its lines before looping over it.
    if (marker == std::string::npos) return {};
    const size_t fence = readme.find("```", marker);
    // The body starts on the line after the fence, which skips a language tag such as ```json.
    const size_t body = readme.find('\n', fence) + 1;
    const size_t end = readme.find("\n```", body);
    // The + 1 keeps the newline before the closing fence, so a block ends in '\n' just as the
    // tool's output does; ShowJsonLooksAsShown compares the two whole.
    return readme.substr(body, end - body + 1);
}

// Empty lines are dropped, but a '\r' at the end of a line stays: callers that pass the tool's
// output strip it themselves.
std::vector<std::string> Lines(const std::string& block) {
    std::vector<std::string> lines;
    std::istringstream in(block);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Widens char by char without decoding, which is right for ASCII only; a UTF-8 sequence in a
// command would become several wrong characters.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Every member of the example is in the output with the same value; "..." stands for any.
void ExpectSubset(const nlohmann::json& example, const nlohmann::json& actual, const std::string& path) {
    // Tested before the type, because the placeholder is itself a string and may stand for a whole
    // object or array.
    if (example == "...") return;
    // Arrays are compared whole like plain values: an extra element fails, and a "..." inside an
    // array is taken literally.
    if (!example.is_object()) {
        EXPECT_EQ(example, actual) << path;
        return;
    }
    // A fatal assertion leaves only this level of the recursion; the caller goes on with the next
    // member, so one run can report several differences.
    ASSERT_TRUE(actual.is_object()) << path;
    for (const auto& [name, value] : example.items()) {
        ASSERT_TRUE(actual.contains(name)) << path << "." << name;
        ExpectSubset(value, actual.at(name), path + "." + name);
    }
}

// Loads the page anew for each test. A derived fixture picks another page through the constructor,
// and the tests take their commands and expected results from readme_ by way of Example.
class Readme : public DumpCfg {
protected:
    explicit Readme(const char* page = "docs/dumpcfg.md") : page_(page) {}
    void SetUp() override {
        DumpCfg::SetUp();
        readme_ = ReadPage(page_);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test works
        // on an empty page.
        ASSERT_FALSE(readme_.empty()) << page_;
    }
    const char* page_;
    std::string readme_;
};

class ReadmeFrontPage : public Readme {
protected:
    ReadmeFrontPage() : Readme("README.md") {}
};

// The administrator's one command of the front page sets what it says.
TEST_F(ReadmeFrontPage, TheQuickStartCommandKeepsFullDumpsInTheFolder) {
    const std::vector<std::string> commands = Lines(Example(readme_, "quick start"));
    ASSERT_EQ(commands.size(), 1u);
    // rfind with position 0 is a test for "starts with". The prefix is 8 characters long, hence
    // the substr(8) that leaves only the arguments.
    ASSERT_EQ(commands[0].rfind("dumpcfg ", 0), 0u);
    const auto run = Dumpcfg(Wide(commands[0].substr(8)));
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::String(L"C:\\CrashDumps")},
                                        {L"DumpCount", RegValue::Dword(10)},
                                        {L"DumpType", RegValue::Dword(2)}});
}

TEST_F(Readme, TheCommandsRunInOrderAndEndWhereTheyBegan) {
    const std::string desired = Example(readme_, "desired.json");
    ASSERT_FALSE(desired.empty());
    WriteFile(desired, L"desired.json");   // the tests run in their work folder
    const std::vector<std::string> commands = Lines(Example(readme_, "commands"));
    ASSERT_GE(commands.size(), 8u);
    // Taken before the first command: the page's sequence has to undo its own changes to pass the
    // comparison at the end.
    const MachineState empty = ReadState();
    std::string exported;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        ASSERT_EQ(command.rfind("dumpcfg ", 0), 0u);
        const auto run = Dumpcfg(Wide(command.substr(8)));
        // The status of diagnose depends on what it finds on the machine, so warnings and errors
        // are as acceptable as 0; every other command must succeed.
        if (command.find("diagnose") != std::string::npos) {
            EXPECT_TRUE(run.exitCode == 0 || run.exitCode == kExitWarnings || run.exitCode == kExitErrors) << run.exitCode;
        } else {
            EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
        }
        // Only the bare command counts, not an export with further arguments. Should the page give
        // it more than once, the last output is the one compared.
        if (command == "dumpcfg export") exported = run.out;
    }
    ASSERT_FALSE(exported.empty()) << "the commands export the applied state";
    // Comparing parsed JSON ignores white space and the order of members, so the page may lay the
    // example out freely.
    EXPECT_EQ(nlohmann::json::parse(exported), nlohmann::json::parse(Example(readme_, "export after desired.json")));
    EXPECT_EQ(ReadState(), empty);
}

// The way back: the export from before the change, applied after it, leaves
// the registry as it was, an empty machine's and a configured one's alike.
TEST_F(Readme, UndoingAChangeEndsWhereItBegan) {
    const std::string desired = Example(readme_, "desired.json");
    ASSERT_FALSE(desired.empty());
    const std::vector<std::string> commands = Lines(Example(readme_, "undoing a change"));
    ASSERT_GE(commands.size(), 3u);
    EXPECT_NE(readme_.find("## Undoing a change\n"), std::string::npos);
    for (const bool configured : {false, true}) {
        SCOPED_TRACE(configured ? "configured" : "empty");
        // The second pass must not start from what the first left behind, or "before" would not be
        // the state its name in the trace says.
        Clear();
        if (configured) {
            Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(3)}, {L"Stray", RegValue::Dword(1)}});
            Seed(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(2)}});
            Seed(AppKeyPath(L"Mine.exe"), {{L"DumpType", RegValue::Dword(1)}});
        }
        WriteFile(desired, L"desired.json");
        // Without this, a before.json from the first pass could be applied in the second and hide
        // an export that wrote nothing.
        DeleteFileW(FilePath(L"before.json").c_str());
        const RegistryKeys before = ReadKeys();
        for (const std::string& command : commands) {
            SCOPED_TRACE(command);
            ASSERT_EQ(command.rfind("dumpcfg ", 0), 0u);
            const auto run = Dumpcfg(Wide(command.substr(8)));
            EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
        }
        EXPECT_EQ(KeysText(ReadKeys()), KeysText(before));
    }
}

// The otherValues and subkeys example does what the text after it says.
TEST_F(Readme, TheOtherValuesExampleWritesAndDeletesWhatItSays) {
    const std::string file = Example(readme_, "other values");
    ASSERT_FALSE(file.empty());
    const std::wstring app = AppKeyPath(L"MyService.exe");
    // Stray, Extra and the subkey old are seeded so that there is something to delete; otherwise
    // the checks for their absence would hold without the tool doing anything. CrashDumpEnabled is
    // the value that has to survive.
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(7)}, {L"Stray", RegValue::Dword(1)}});
    Seed(app, {{L"DumpType", RegValue::Dword(1)}, {L"Extra", RegValue::Dword(1)}});
    Seed(app + L"\\old", {{L"x", RegValue::Dword(1)}});
    const auto run = Dumpcfg(L"apply " + WriteFile(file));
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    // DumpFilters is compared as raw UTF-16LE bytes: 14 for "dmp.sys", 2 for the string's
    // terminator and 2 for the one that ends a REG_MULTI_SZ list, 18 in all.
    ExpectValues(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(7)}, {L"Stray", RegValue::Absent()},
                                          {L"DumpFilters", Raw(REG_MULTI_SZ, {'d', 0, 'm', 0, 'p', 0, '.', 0, 's', 0, 'y', 0, 's', 0, 0, 0, 0, 0})}});
    ExpectValues(app, {{L"DumpType", RegValue::Dword(2)}, {L"Extra", RegValue::Absent()}});
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, app + L"\\old"));
    // The empty name addresses the key's default value.
    ExpectValues(app + L"\\Settings", {{L"", RegValue::String(L"kept by apply", REG_SZ)}});
}

// The first --stop leaves the application's subkey, and with it LocalDumps:
// exit 11; --stop --all leaves nothing.
TEST_F(Readme, StopAllLeavesNothingWhereStopLeavesTheSubkeys) {
    const std::vector<std::string> commands = Lines(Example(readme_, "stop all"));
    ASSERT_EQ(commands.size(), 3u);
    // One status for each command, by position. A wrong one does not stop the loop, so the last
    // command still gets its chance to clear the registry.
    const unsigned long expected[] = {0, 11, 0};
    for (size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i]);
        ASSERT_EQ(commands[i].rfind("dumpcfg ", 0), 0u);
        const auto run = Dumpcfg(Wide(commands[i].substr(8)));
        EXPECT_EQ(run.exitCode, expected[i]) << run.out << run.err;
    }
    EXPECT_TRUE(NothingStored());
}

TEST_F(Readme, ShowJsonLooksAsShown) {
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(7)},
                                  {L"DumpFile", RegValue::String(L"%SystemRoot%\\MEMORY.DMP")}});
    const auto run = Dumpcfg(L"show --json");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    // The whole output, byte for byte: an administrator copies from it.
    std::string out = run.out;
    // The tool ends its lines with "\r\n" while the page's block has "\n" alone; this is the only
    // difference allowed.
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    EXPECT_EQ(out, Example(readme_, "show --json"));
}

TEST_F(Readme, TheJsonResultLooksAsShown) {
    const auto run = Dumpcfg(L"memory --auto-reboot off --dry-run --json");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    // Only what the example shows is checked: members that the output has beyond it pass
    // unnoticed.
    ExpectSubset(nlohmann::json::parse(Example(readme_, "result --json")), nlohmann::json::parse(run.out), "");
}

TEST_F(Readme, TheExitStatusTableIsTheOneOfTheHelp) {
    const auto help = Dumpcfg(L"--help");
    for (const char* row : {"| 0 |", "| 1 |", "| 2 |", "| 3 |", "| 4 |", "| 5 |", "| 6 |", "| 7 |", "| 8 |", "| 9 |", "| 10 |", "| 11 |",
                            "| 1000 + N |"}) {
        EXPECT_NE(readme_.find(row), std::string::npos) << row;
        // Cuts "| " and " |" off the row: "| 1000 + N |" has 12 characters, so 8 remain from index
        // 2, "1000 + N".
        std::string code = std::string(row).substr(2, std::string(row).size() - 4);
        // The line start, the indent and the space after the code keep "1" from being found in the
        // lines of 10 or 11.
        EXPECT_NE(help.out.find("\n  " + code + " "), std::string::npos) << code << "\n" << help.out;
    }
}

// A line of the example, where "..." stands for any text, against a line of output.
bool LineMatches(const std::string& example, const std::string& line) {
    // at is where the unmatched rest of line begins, from the same for example. With "a...b...c"
    // against "a1b2c", "a" gives at 1 and from 4, "b" gives at 3 and from 8, and "c" ends the
    // line.
    size_t at = 0, from = 0;
    for (bool first = true;; first = false) {
        const size_t gap = example.find("...", from);
        const std::string part = example.substr(from, gap == std::string::npos ? std::string::npos : gap - from);
        // The size check keeps the last part from reusing matched text: "ab...b" does not match
        // "ab", as 2 + 1 exceeds 2. With no "..." at all, the line must equal the example.
        if (gap == std::string::npos)   // the last part ends the line
            return line.size() >= at + part.size() && line.compare(line.size() - part.size(), part.size(), part) == 0 &&
                   (!first || line.size() == part.size());
        // The first part is tied to the start of the line. Later parts take the earliest hit,
        // which leaves the most room for those after them.
        const size_t found = first ? (line.rfind(part, 0) == 0 ? 0 : std::string::npos) : line.find(part, at);
        if (found == std::string::npos) return false;
        at = found + part.size();
        from = gap + 3;
    }
}

// The example of dumpcfg test, with the stand-in for Windows Error Reporting
// under AeDebug (put back exactly afterwards): this platform has none.
TEST_F(Readme, TheTestExampleCrashesTheCanaryAndEndsWhereItBegan) {
    // A destructor does the restoring because a failed ASSERT returns from the test early. It has
    // to be declared before RegisterStandIn, so that saved holds the values from before the
    // registration.
    struct KeepAeDebug {
        KeyValues saved = ReadAeDebug();
        ~KeepAeDebug() { WriteAeDebug(saved); }
    } keep;
    RegisterStandIn(vyrtest::BesideExecutable(L"werstandin.exe"), L"configured",
                    vyrtest::WorkDirectory() + L"\\standin.log");
    const std::vector<std::string> commands = Lines(Example(readme_, "test commands"));
    ASSERT_GE(commands.size(), 4u);
    const MachineState empty = ReadState();
    // Set once each form has been compared; without them the test would pass on a page that had
    // lost its dumpcfg test commands.
    bool text = false, json = false;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        ASSERT_EQ(command.rfind("dumpcfg ", 0), 0u);
        const auto run = Dumpcfg(Wide(command.substr(8)));
        EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
        // The commands around the test itself need only succeed; their output is not compared.
        if (command.rfind("dumpcfg test ", 0) != 0) continue;
        if (command.find("--json") != std::string::npos) {
            ExpectSubset(nlohmann::json::parse(Example(readme_, "test --json")), nlohmann::json::parse(run.out), "");
            json = true;
            continue;
        }
        std::vector<std::string> lines = Lines(run.out);
        for (std::string& line : lines)
            if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> shown = Lines(Example(readme_, "test output"));
        // Fatal, since the loop below indexes both lists by the same i.
        ASSERT_EQ(lines.size(), shown.size()) << run.out;
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_TRUE(LineMatches(shown[i], lines[i])) << shown[i] << "\n" << lines[i];
        text = true;
    }
    EXPECT_TRUE(text && json) << "the example runs dumpcfg test with and without --json";
    EXPECT_EQ(ReadState(), empty);
}

const wchar_t kTraceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace";
const wchar_t kLog[] = L"C:\\ProgramData\\Vyr\\VyrDumpConfigApi.log";

class ReadmeTrace : public Readme {
protected:
    ReadmeTrace() : Readme("docs/trace.md") {}
    // The trace settings and the log lie outside what the tests' own registry checks cover, so
    // they are removed here, before the base class cleans up.
    void TearDown() override {
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kTraceKey);
        // RegDeleteKeyExW removes only a key without subkeys, so Trace has to go first, and the
        // service key stays if it holds another subkey.
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0", KEY_WOW64_64KEY, 0);
        DeleteFileW(kLog);
        Readme::TearDown();
    }

    // Runs the page's lines unchanged as child processes, so the documented quoting is tested too.
    // The block must not be empty, or the loop would pass without setting anything.
    void RunReg(const std::string& block) {
        ASSERT_FALSE(block.empty());
        for (const std::string& line : Lines(block)) {
            SCOPED_TRACE(line);
            ASSERT_EQ(line.rfind("reg add ", 0), 0u);
            EXPECT_EQ(vyrtest::RunChild(Wide(line)).exitCode, 0u);
        }
    }

    // dumpcfg memory against a read-only CrashControl: one failure in the DLL, traced.
    void FailOnce() {
        ASSERT_TRUE(vyrtest::RestrictToReading(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl));
        // 5 is ERROR_ACCESS_DENIED. The check is not fatal, so the access rights are put back even
        // when it fails.
        EXPECT_EQ(Dumpcfg(L"memory --crash-dump-enabled 2").exitCode, Win32Exit(5));
        vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl);
    }

    // The error records of the log, one a line.
    static std::vector<std::string> LogRecords() {
        std::string bytes;
        // Sharing for writing lets the log be read even if a process still has it open to write. A
        // log that does not exist gives no records.
        HANDLE file = CreateFileW(kLog, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char chunk[4096];
            DWORD got = 0;
            while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
            CloseHandle(file);
        }
        std::vector<std::string> records;
        for (size_t start = 0; start < bytes.size();) {
            size_t end = bytes.find("\r\n", start);
            // A last line without a line end still counts; start then lands beyond the text and
            // ends the loop.
            if (end == std::string::npos) end = bytes.size();
            const std::string line = bytes.substr(start, end - start);
            if (line.find("E> ") != std::string::npos) records.push_back(line);
            start = end + 2;
        }
        return records;
    }
};

TEST_F(ReadmeTrace, TheExampleSettingsWriteTheExampleRecord) {
    // Settings or records from an earlier run would upset the counts below.
    vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kTraceKey);
    DeleteFileW(kLog);
    RunReg(Example(readme_, "trace -->"));
    FailOnce();
    const std::vector<std::string> records = LogRecords();
    ASSERT_EQ(records.size(), 1u);
    const std::string example = Lines(Example(readme_, "record"))[0];
    // "DD.MM.YYYY HH:MM:SS" and then the record itself, from "E>" on.
    const std::string& record = records[0];
    ASSERT_GE(record.size(), 19u);
    // These are the digits of the 19-character time stamp; the gaps at 2, 5, 10, 13 and 16 are its
    // separators. The time differs on every run, so only its form is checked, and the rest must
    // equal the example exactly.
    for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u})
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(record[i]))) << record;
    EXPECT_EQ(record.substr(19), example.substr(19)) << record;
    EXPECT_EQ(record.size(), example.size()) << "the same header width";

    // 0x3001 empties the file at each start: a second process leaves one record.
    FailOnce();
    EXPECT_EQ(LogRecords().size(), 1u);
    // With 0x0100 the file is kept.
    RunReg(Example(readme_, "trace, keeping the file"));
    FailOnce();
    FailOnce();
    // The one record already there and one from each of the two runs since.
    EXPECT_EQ(LogRecords().size(), 3u);
}

} // namespace
