// Text that reaches the registry or the screen: control characters refused
// in what the tool writes, control and format characters escaped in what it
// prints, and the files export writes and apply reads opened as the DLL
// opens its log file.
#include "tests/support/CaseName.h"
#include "tests/dumpcfg/DumpCfgFixture.h"
#include "tests/support/Files.h"
#include "tests/support/PipeServer.h"

namespace {

using namespace dumpcfgtest;

// No line of the output begins with what a forged row would begin with.
void ExpectNoLineStartsWith(const std::string& output, const std::string& start) {
    // Each pass starts at the first character of a line. A text that ends in a line feed leaves
    // the loop through the condition, as line then equals the size.
    for (size_t line = 0; line < output.size(); line = output.find('\n', line) + 1) {
        // compare looks at no more than start.size() characters from here, so a line shorter than
        // start counts as different and never reads past the end.
        EXPECT_NE(output.compare(line, start.size(), start), 0) << output;
        // The last line may have no line feed. find then returns npos, and npos + 1 wraps to 0, so
        // without this break the loop would begin again at the first line for ever.
        if (output.find('\n', line) == std::string::npos) break;
    }
}

struct BadFile {
    const char* name;
    std::wstring arguments;   // "FILE" stands for a file holding json
    const char* json;
    // Text refused inside a JSON file expects kExitInvalidFile, text refused on the command line
    // kExitUsage.
    unsigned long exitCode;
    // A fragment looked for anywhere in the error output, so a row pins only the words it cares
    // about. The first two rows use the same file to pin two parts of one message.
    const char* said;
};

// DumpCfg is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base class.
class DumpCfgControlCharacter : public DumpCfg, public ::testing::WithParamInterface<BadFile> {};

// No Windows path or file name holds a control character: "C:\temp\new dumps"
// in a JSON file was written as C:<TAB>emp<LF>ew dumps, exit 0.
TEST_P(DumpCfgControlCharacter, IsRefusedNamingTheMemberAndWritesNothing) {
    std::wstring arguments = GetParam().arguments;
    const size_t file = arguments.find(L"FILE");
    // The 4 is the length of "FILE". Rows that give the text as an option hold no such word, so
    // they write no file and run as they stand.
    if (file != std::wstring::npos) arguments.replace(file, 4, WriteFile(GetParam().json));
    const auto run = Dumpcfg(arguments);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.out << run.err;
    EXPECT_NE(run.err.find(GetParam().said), std::string::npos) << run.err;
    EXPECT_TRUE(NothingStored());
    // The message has to name the character in its <U+0009> form. Finding that form does not prove
    // the raw tab is absent, hence a check of its own.
    EXPECT_EQ(run.err.find('\t'), std::string::npos) << run.err;
}

// The JSON stands in raw strings, so the file holds a backslash and a letter and the JSON parser
// makes the control character: "D:\big.dmp" arrives as D:, U+0008, ig.dmp. The option rows use
// ordinary literals, where the compiler puts the real tab or escape character on the command line.
// In "C:\temp\new dumps" the tab comes before the line feed, so the message names U+0009. A new
// row must keep to the kind of literal its route needs.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgControlCharacter,
    ::testing::Values(
        BadFile{"JsonBackslashes", L"apply FILE", R"({"version": 1, "userApps": {"dumpFolder": "C:\temp\new dumps"}})",
                    kExitInvalidFile, "userApps.dumpFolder: the text holds a control character (<U+0009>)"},
        BadFile{"JsonBackslashesHint", L"apply FILE", R"({"version": 1, "userApps": {"dumpFolder": "C:\temp\new dumps"}})",
                    kExitInvalidFile, "in a JSON file a backslash starts an escape"},
        BadFile{"Backspace", L"apply FILE", R"({"version": 1, "memory": {"dumpFile": "D:\big.dmp"}})", kExitInvalidFile,
                    "memory.dumpFile: the text holds a control character (<U+0008>)"},
        BadFile{"FormFeed", L"apply FILE", R"({"version": 1, "memory": {"minidumpDir": "D:\files"}})", kExitInvalidFile,
                    "memory.minidumpDir: the text holds a control character (<U+000C>)"},
        BadFile{"CarriageReturn", L"apply FILE", R"({"version": 1, "memory": {"dedicatedDumpFile": "D:\root.sys"}})",
                    kExitInvalidFile, "memory.dedicatedDumpFile: the text holds a control character (<U+000D>)"},
        BadFile{"ApplicationsFolder", L"apply FILE", R"({"version": 1, "apps": {"a.exe": {"dumpFolder": "D:\new"}}})",
                    kExitInvalidFile, "apps.a.exe.dumpFolder: the text holds a control character (<U+000A>)"},
        BadFile{"ApplicationsName", L"apply FILE", R"({"version": 1, "apps": {"a\nwritten b.exe": {}}})",
                    kExitInvalidFile, "apps.a<U+000A>written b.exe: the name holds a control character"},
        BadFile{"ExactFormWithoutForce", L"apply FILE", R"({"version": 1, "memory": {"dumpFile": {"type": "REG_SZ", "data": "D:\temp"}}})",
                    kExitInvalidFile, "memory.dumpFile.data: the text holds a control character (<U+0009>)"},
        BadFile{"Option", L"memory --dump-file \"D:\\a\tb.dmp\"", "", kExitUsage,
                    "--dump-file: the text holds a control character (<U+0009>)"},
        BadFile{"AppOption", L"app a.exe --dump-folder \"D:\\a\x1b[2J\"", "", kExitUsage,
                    "--dump-folder: the text holds a control character (<U+001B>)"},
        BadFile{"AppName", L"app \"a\tb.exe\" --dump-count 1", "", kExitUsage,
                    "NAME: the name holds a control character (<U+0009>)"}),
    vyrtest::CaseName());

// A member's name and a text of the file are printed in the error: a line
// feed in either made a line of its own ("written HKLM\...").
TEST_F(DumpCfg, AParseErrorPrintsTheFilesNamesOnItsOneLine) {
    const BadFile forged[] = {
        BadFile{"InAMember", L"apply FILE", R"({"version": 1, "memory": {"x\nwritten HKLM\\fake": 1}})", kExitInvalidFile, ""},
        BadFile{"InAnApplicationsMember", L"apply FILE", R"({"version": 1, "apps": {"a.exe": {"x\r\nwritten HKLM\\fake": 1}}})",
                kExitInvalidFile, ""},
        BadFile{"InATopMember", L"apply FILE", R"({"version": 1, "x\u2028\nwritten HKLM\\fake": 1})", kExitInvalidFile, ""}};
    for (const BadFile& file : forged) {
        const auto run = Dumpcfg(L"apply " + WriteFile(file.json));
        EXPECT_EQ(run.exitCode, kExitInvalidFile) << run.err;
        ExpectNoLineStartsWith(run.err, "written");
        // The one line feed allowed is the one that ends the message; a raw one from the name
        // would make two.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_TRUE(NothingStored());
}

// U+202E turns the rest of a line around on the screen: a name that reads as another.
TEST_F(DumpCfg, ShowAndDiagnoseEscapeControlAndFormatCharactersOfTheRegistry) {
    // The hostile text is seeded straight into the registry, past the tool's own checks, in three
    // places: the name of an application's key, the data of a value and the name of a value. Each
    // is printed by a different route and needs its own escape. A \x escape takes in every hex
    // digit that follows, so the letter after each one here must not be one: \x202E ends at the t
    // of txt.
    const std::wstring forged = L"a\nwritten HKLM-x.exe";
    const std::wstring turned = L"evil\x202Etxt.exe";
    Seed(AppKeyPath(forged), {{L"DumpCount", RegValue::Dword(1)}});
    Seed(AppKeyPath(turned), {{L"DumpFolder", RegValue::String(L"D:\\\x2066x\x2069\tdumps")}});
    Seed(vyrtest::kLocalDumps, {{L"x\x200By", RegValue::Dword(1)}});
    for (const wchar_t* arguments : {L"show", L"diagnose"}) {
        const auto run = Dumpcfg(arguments);
        // Narrowing character by character is enough here because the commands are plain ASCII.
        // The trace names the command in the failures that follow it.
        SCOPED_TRACE(std::string(arguments, arguments + std::wcslen(arguments)));
        EXPECT_NE(run.out.find("a<U+000A>written HKLM-x.exe"), std::string::npos) << run.out;
        ExpectNoLineStartsWith(run.out, "written");
        // The first three are the UTF-8 bytes of U+202E, U+2066 and U+200B, the form in which they
        // would appear in the output if they were not escaped.
        for (const char* raw : {"\xE2\x80\xAE", "\xE2\x81\xA6", "\xE2\x80\x8B", "\t"})
            EXPECT_EQ(run.out.find(raw), std::string::npos) << run.out;
    }
    // The exact escaped forms of the remaining texts are asked of show alone; for diagnose the
    // loop above checks that the raw characters are absent.
    const auto show = Dumpcfg(L"show");
    EXPECT_NE(show.out.find("evil<U+202E>txt.exe"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("D:\\<U+2066>x<U+2069><U+0009>dumps"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("x<U+200B>y"), std::string::npos) << show.out;
}

// The folder the fixture links.host_side filled from the host.
std::wstring HostLinkFolder(const std::string& name) {
    // Wine maps Z: to the root of the host's file system, so a host directory /a/b with the name J
    // becomes Z:\a\b\J. The directory has to be absolute for this to hold, and ASCII, as each char
    // is widened by itself.
    std::wstring folder = L"Z:";
    for (const char c : std::string(VYR_HOST_LINKS_DIR) + "/" + name) folder += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return folder;
}

class DumpCfgFiles : public DumpCfg {
protected:
    void SetUp() override {
        DumpCfg::SetUp();
        // Files left by an earlier run would spoil the tests: a plain export expects no file at
        // its path, and CreateHardLinkW fails when the new name exists. A file that is not there
        // makes DeleteFileW fail, which does no harm here.
        for (const wchar_t* name : {L"new.json", L"victim.json", L"linked.json"}) DeleteFileW(FilePath(name).c_str());
    }
    // Keeps a path with spaces as one argument. The path must not end in a backslash, which would
    // escape the closing quote.
    static std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }
};

TEST_F(DumpCfgFiles, ExportWritesANewFileOnlyAndForceReplacesIt) {
    const std::wstring path = FilePath(L"new.json");
    ASSERT_EQ(Dumpcfg(L"export " + Quoted(path)).exitCode, 0u);
    const std::string first = vyrtest::ReadBytes(path);
    // at() throws when the member is missing, so this asks for a memory member that is present and
    // null.
    EXPECT_EQ(nlohmann::json::parse(first).at("memory"), nullptr);

    // The registry changes between the two exports, so a second write would differ from the first.
    // Without this, the comparison of bytes below would pass even if the file had been replaced.
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(2)}});
    auto run = Dumpcfg(L"export " + Quoted(path));
    EXPECT_EQ(run.exitCode, Win32Exit(ERROR_FILE_EXISTS)) << run.err;
    EXPECT_NE(run.err.find("--force replaces it"), std::string::npos) << run.err;
    EXPECT_EQ(vyrtest::ReadBytes(path), first) << "an existing file was overwritten silently";

    run = Dumpcfg(L"export --force " + Quoted(path));
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(nlohmann::json::parse(vyrtest::ReadBytes(path)).at("userApps").at("dumpType"), 2);

    // - is standard output.
    run = Dumpcfg(L"export -");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    // Compared as parsed JSON, so line ends and layout do not count.
    EXPECT_EQ(nlohmann::json::parse(run.out), nlohmann::json::parse(vyrtest::ReadBytes(path)));
    // A tool that took - for a file name would have left a file called that.
    EXPECT_EQ(GetFileAttributesW(L"-"), INVALID_FILE_ATTRIBUTES);
}

// export followed a hard link and a link planted on the host side (Wine
// follows those whatever the opener asks), and wrote the victim.
TEST_F(DumpCfgFiles, ExportAndApplyLeaveAHardLinkedFileAlone) {
    // A valid file on purpose: apply could store its dumpCount, so NothingStored at the end shows
    // that the link was refused and not the contents.
    const std::string victim = R"({"version": 1, "userApps": {"dumpCount": 4}})";
    const std::wstring victimPath = FilePath(L"victim.json"), link = FilePath(L"linked.json");
    vyrtest::WriteBytes(victimPath, victim);
    // Both names now lead to the same file, so a write through the link would show when the victim
    // is read.
    ASSERT_TRUE(CreateHardLinkW(link.c_str(), victimPath.c_str(), nullptr));
    for (const wchar_t* arguments : {L"export --force ", L"export ", L"apply "}) {
        const auto run = Dumpcfg(arguments + Quoted(link));
        SCOPED_TRACE(std::string(arguments, arguments + std::wcslen(arguments)));
        // Only a failure is asked for here, as export without --force may also stop because the
        // name exists. The reason is pinned below with apply.
        EXPECT_NE(run.exitCode, 0u) << run.out;
        EXPECT_EQ(vyrtest::ReadBytes(victimPath), victim);
    }
    const auto apply = Dumpcfg(L"apply " + Quoted(link));
    EXPECT_EQ(apply.exitCode, kExitUsage) << apply.err;
    EXPECT_NE(apply.err.find("no file of its own on a disk"), std::string::npos) << apply.err;
    EXPECT_TRUE(NothingStored());
}

TEST_F(DumpCfgFiles, ExportAndApplyLeaveAHostLinkAndItsTargetAlone) {
    const std::wstring folder = HostLinkFolder("DumpcfgExport");
    const std::wstring link = folder + L"\\VyrDumpConfigApi.log", victim = folder + L"\\..\\DumpcfgExport.victim";
    const std::string bytes = "victim's own bytes\r\n";
    // Proves that the victim holds the known bytes before the tool runs; otherwise the unchanged
    // bytes checked later would mean nothing.
    ASSERT_EQ(vyrtest::ReadBytes(victim), bytes) << "the fixture links.host_side makes the link; run through ctest";
    ASSERT_EQ(vyrtest::ReadBytes(link), bytes) << "Wine follows the host's link";
    auto run = Dumpcfg(L"export --force " + Quoted(link));
    EXPECT_EQ(run.exitCode, kExitUsage) << run.err;
    EXPECT_NE(run.err.find("no file of its own on a disk"), std::string::npos) << run.err;
    EXPECT_EQ(vyrtest::ReadBytes(victim), bytes);
    run = Dumpcfg(L"apply " + Quoted(link));
    EXPECT_EQ(run.exitCode, kExitUsage) << run.err;
    EXPECT_NE(run.err.find("no file of its own on a disk"), std::string::npos) << run.err;

    // A link to a file of the same name in another folder.
    const std::wstring sameName = HostLinkFolder("DumpcfgSameName") + L"\\VyrDumpConfigApi.log";
    const std::wstring other = HostLinkFolder("DumpcfgSameName.other") + L"\\VyrDumpConfigApi.log";
    ASSERT_EQ(vyrtest::ReadBytes(other), bytes) << "run through ctest";
    run = Dumpcfg(L"export --force " + Quoted(sameName));
    EXPECT_EQ(run.exitCode, kExitUsage) << run.err;
    EXPECT_EQ(vyrtest::ReadBytes(other), bytes);

    // A link whose target does not exist yet: exporting must not create it.
    const std::wstring dangling = HostLinkFolder("DumpcfgDangling");
    const std::wstring target = dangling + L"\\..\\DumpcfgDangling.created";
    // The target must be absent at the start, or its absence after the export could not be
    // checked.
    ASSERT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES) << "run through ctest";
    for (const wchar_t* force : {L"", L"--force "}) {
        run = Dumpcfg(L"export " + std::wstring(force) + Quoted(dangling + L"\\VyrDumpConfigApi.log"));
        EXPECT_NE(run.exitCode, 0u) << run.err;
        EXPECT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

// export C:\pub\J\out.json, J a link: refused, but an empty out.json
// stood at the link's target. No file may appear before every folder on the
// way is proved; a plain folder beside the link still takes the export.
TEST_F(DumpCfgFiles, ExportThroughALinkedFolderCreatesNothingAnywhere) {
    // The refused export goes through Vyr inside J, and a write through it would land in the
    // .target folder. J itself is the plain folder that takes the export at the end.
    const std::wstring folder = HostLinkFolder("DumpcfgExportFolder") + L"\\J";
    const std::wstring target = HostLinkFolder("DumpcfgExportFolder.target") + L"\\out.json";
    ASSERT_NE(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES) << "the fixture links.host_side makes it; run through ctest";
    // Removes what an earlier failed run may have left, so that a file found later was made by
    // this run.
    DeleteFileW(target.c_str());
    for (const wchar_t* force : {L"", L"--force "}) {
        SCOPED_TRACE(std::string(force, force + std::wcslen(force)));
        const auto run = Dumpcfg(L"export " + std::wstring(force) + Quoted(folder + L"\\Vyr\\out.json"));
        EXPECT_EQ(run.exitCode, kExitUsage) << run.out << run.err;
        EXPECT_NE(run.err.find("a folder on the way"), std::string::npos) << run.err;
        EXPECT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES) << "a file appeared at the link's target";
    }
    // The counterpart of the refusals: a check that turned down every path in this folder would
    // pass the loop above and fail here.
    const std::wstring plain = folder + L"\\out.json";
    DeleteFileW(plain.c_str());
    const auto run = Dumpcfg(L"export " + Quoted(plain));
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(nlohmann::json::parse(vyrtest::ReadBytes(plain)).at("version"), 1);
    DeleteFileW(plain.c_str());
}

// export connected to \\.\pipe\... and sent the whole export (551 bytes);
// apply connected too. Neither may reach the server at all.
TEST_F(DumpCfgFiles, ExportAndApplyNeverConnectToAPipe) {
    // The process id keeps test processes that run at the same time from sharing a pipe.
    const std::wstring pipe = L"\\\\.\\pipe\\vyr-dumpcfg-" + std::to_wstring(GetCurrentProcessId());
    // The server must exist before the first run. With no pipe to connect to, zero connections
    // would prove nothing.
    vyrtest::PipeServer server(pipe);
    std::vector<vyrtest::ChildResult> runs;
    for (const std::wstring& named : {pipe, L"\\\\?\\pipe\\vyr-dumpcfg-" + std::to_wstring(GetCurrentProcessId()),
                                      L"\\\\localhost\\pipe\\vyr-dumpcfg-" + std::to_wstring(GetCurrentProcessId())}) {
        runs.push_back(Dumpcfg(L"export --force " + Quoted(named)));
        runs.push_back(Dumpcfg(L"apply " + Quoted(named)));
    }
    // Stopped before the counts are read, so they cover all six runs and no longer change.
    server.Stop();
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_EQ(server.Received(), "");
    for (const auto& run : runs) {
        EXPECT_EQ(run.exitCode, kExitUsage) << run.err;
        EXPECT_NE(run.err.find("no path of a file on a disk or a share"), std::string::npos) << run.err;
    }
}

TEST_F(DumpCfgFiles, ApplyAndExportRefuseADevice) {
    // NUL accepts any write, so an export to it could report success and keep nothing. CONIN$ is
    // the console's input, and \\.\C: is the volume itself, not a file on it.
    for (const wchar_t* device : {L"NUL", L"\\\\.\\NUL", L"CONIN$", L"\\\\.\\C:"}) {
        for (const wchar_t* command : {L"apply ", L"export --force "}) {
            const auto run = Dumpcfg(command + Quoted(device));
            SCOPED_TRACE(std::string(device, device + std::wcslen(device)));
            EXPECT_EQ(run.exitCode, kExitUsage) << run.out << run.err;
        }
    }
    EXPECT_TRUE(NothingStored());
}

} // namespace
