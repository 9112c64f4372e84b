// export writes both keys in the form apply takes; apply of it brings the
// machine back to exactly that state, deleting what was absent.
#include "tests/support/CaseName.h"
#include "tests/dumpcfg/DumpCfgFixture.h"
#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/util/File.h"

#include "base/win/Handles.h"

namespace {

using namespace dumpcfgtest;

// One starting state of the machine for the round trip test. The name also serves as the file name
// of the copy kept for the schema check, so it has to be unique among the cases and valid in a
// path.
struct State {
    const char* name;
    ValueMap memory, userApps;   // seeded; an empty map leaves the key absent
    // Keys below LocalDumps ("a.exe", "a.exe\\sub"), created even without values.
    std::vector<std::pair<std::wstring, ValueMap>> below = {};
};

// Turns a key name as ReadKeys gives it into the path below HKEY_LOCAL_MACHINE that the registry
// helpers take: the short first part is replaced and the rest kept, so "LocalDumps\A.exe" becomes
// kLocalDumps followed by "\A.exe". A name that starts with neither short form comes back
// unchanged.
std::wstring RegistryPath(const std::wstring& shown) {
    for (const auto& [prefix, path] : {std::pair<std::wstring, std::wstring>{L"CrashControl", vyrtest::kCrashControl},
                                       std::pair<std::wstring, std::wstring>{L"LocalDumps", vyrtest::kLocalDumps}})
        if (shown.compare(0, prefix.size(), prefix) == 0) return path + shown.substr(prefix.size());
    return shown;
}

// The tool's own values at each level; everything else is another value.
bool IsFieldOf(const std::wstring& key, const std::wstring& name) {
    // The number of backslashes tells the level: "LocalDumps\A.exe" has one and is an application,
    // "LocalDumps\A.exe\sub" has two and is a key below one.
    const auto depth = std::count(key.begin(), key.end(), L'\\');
    std::vector<const wchar_t*> fields;
    if (key == L"CrashControl") {
        fields.assign(std::begin(vyrtest::kMemoryValueNames), std::end(vyrtest::kMemoryValueNames));
        fields.insert(fields.end(), std::begin(kDumpFileValueNames), std::end(kDumpFileValueNames));
    } else if (key == L"LocalDumps" || (key.compare(0, 11, L"LocalDumps\\") == 0 && depth == 1)) {
        fields.assign(std::begin(kAppValueNames), std::end(kAppValueNames));
    }
    // Registry value names ignore case, so the comparison does too. For a key below an application
    // the list is still empty and the answer is false, which makes every value there another
    // value.
    return std::any_of(fields.begin(), fields.end(), [&](const wchar_t* f) { return _wcsicmp(f, name.c_str()) == 0; });
}

// Changes what the tool does not manage, as another writer would: in each key
// one other value deleted, the rest rewritten, one added; below each
// application a two-level key added and the deepest key there deleted.
void ChangeOthers(const RegistryKeys& seeded) {
    // Filled in the loop and deleted only after it, when all the writes are done. WriteValue
    // creates keys that are missing, as the two-level key added below relies on, so a write after
    // a deletion could bring a key back.
    std::vector<std::wstring> deepest;
    for (const auto& entry : seeded) {
        // A lambda below takes the key: a structured binding cannot be captured in C++17.
        const std::wstring& key = entry.first;
        const auto& values = entry.second;
        // The first value that is not a field is deleted and the later ones become the text
        // "changed". A.exe with DumpCount, Extra and an unnamed value keeps DumpCount, loses one
        // of the other two and has the last one rewritten; the order of the map decides which.
        bool first = true;
        for (const auto& [name, value] : values) {
            if (IsFieldOf(key, name)) continue;
            vyrtest::WriteValue(HKEY_LOCAL_MACHINE, RegistryPath(key), name,
                                first ? RegValue::Absent() : RegValue::String(L"changed", REG_SZ));
            first = false;
        }
        // Added to every seeded key, also to one without values, so that apply has something to
        // remove in each of them.
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, RegistryPath(key), L"AddedByChange", Raw(REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}));
        const auto depth = std::count(key.begin(), key.end(), L'\\');
        // 11 is the length of "LocalDumps\" with its backslash. CrashControl and LocalDumps itself
        // stop here; what follows is for applications and the keys below them.
        if (key.compare(0, 11, L"LocalDumps\\") != 0) continue;
        if (depth == 1)
            vyrtest::WriteValue(HKEY_LOCAL_MACHINE, RegistryPath(key) + L"\\added\\deeper", L"x", RegValue::Dword(1));
        // A key is deepest when no other seeded key begins with its name and a backslash; the
        // backslash keeps a sibling such as "sub2" from counting as below "sub". With A.exe\sub,
        // A.exe\sub\deeper and A.exe\empty, the last two are deleted. The depth condition spares
        // an application without keys below it, such as B.exe.
        if (depth >= 2 && std::none_of(seeded.begin(), seeded.end(), [&](const auto& other) {
                return other.first.size() > key.size() && other.first.compare(0, key.size() + 1, key + L"\\") == 0;
            }))
            deepest.push_back(key);
    }
    for (const std::wstring& key : deepest) vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, RegistryPath(key));
}

// Runs the round trip once for each State, and adds to the fixture only the optional copy of the
// exported file.
class DumpCfgRoundTrip : public DumpCfg, public ::testing::WithParamInterface<State> {
protected:
    // The schema check (tests/schema/CheckExport.py) runs these cases with
    // VYR_EXPORT_COPIES naming a folder, and validates each state's file there.
    static void KeepForSchemaCheck(const std::string& file) {
        wchar_t folder[MAX_PATH];
        const DWORD length = GetEnvironmentVariableW(L"VYR_EXPORT_COPIES", folder, MAX_PATH);
        // The call returns 0 when the variable is unset or empty, and the size it needs when the
        // buffer is too small. In both cases folder holds no usable path, and the test goes on
        // without a copy.
        if (length == 0 || length >= MAX_PATH) return;
        const std::string name = GetParam().name;
        const std::wstring path = std::wstring(folder) + L"\\" + std::wstring(name.begin(), name.end()) + L".json";
        // CREATE_ALWAYS replaces the copy an earlier run left in the same folder.
        VyrWin::FileHandle copy(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(copy.Valid()) << "VYR_EXPORT_COPIES: cannot write " << name;
        DWORD written = 0;
        // The leading colons are needed: inside the class the plain name finds the fixture's own
        // WriteFile, not the Windows function.
        const BOOL wrote = ::WriteFile(copy.Get(), file.data(), static_cast<DWORD>(file.size()), &written, nullptr);
        // A short write or a failing close counts as a failure too, because the schema check would
        // otherwise read a cut file. ASSERT leaves only this function, so the round trip itself
        // still runs to its end.
        ASSERT_TRUE(wrote && written == file.size() && copy.Close()) << name;
    }
};

// Every value changed through the tool itself, whatever it held.
const wchar_t kChangeEverything[] =
    L"memory --crash-dump-enabled 1 --dump-file E:\\x.dmp --minidump-dir E:\\mini --minidumps-count 3 "
    L"--always-keep-memory-dump on --auto-reboot off --log-event off --overwrite off --send-alert on";

// Seeds a state, exports it, changes the fields through the tool and the other values directly,
// then applies the export and expects the first state back. The steps before the apply use ASSERT
// where a failure would make the final comparison meaningless.
TEST_P(DumpCfgRoundTrip, ExportChangeApplyGivesTheSameRegistry) {
    Seed(vyrtest::kCrashControl, GetParam().memory);
    Seed(vyrtest::kLocalDumps, GetParam().userApps);
    for (const auto& [key, values] : GetParam().below) {
        dumpcfg::KeyHandle handle;
        // Seed with an empty map leaves the key absent, so the key is created first; B.exe and
        // A.exe\empty exist only because of this. The 64-bit view is named so that a 32-bit build
        // of the test reaches the same keys.
        ASSERT_EQ(handle.Create(HKEY_LOCAL_MACHINE, AppKeyPath(key), KEY_SET_VALUE | KEY_WOW64_64KEY), 0u);
        Seed(AppKeyPath(key), values);
    }
    // Both snapshots are compared again after the apply. The one from ReadKeys also tells
    // ChangeOthers which keys and values to change.
    const MachineState before = ReadState();
    const RegistryKeys keysBefore = ReadKeys();

    DeleteFileW(FilePath(L"export.json").c_str());   // export writes a new file only
    const auto exported = Dumpcfg(L"export \"" + FilePath(L"export.json") + L"\"");
    ASSERT_EQ(exported.exitCode, 0u) << exported.err;
    const auto toStdout = Dumpcfg(L"export");
    ASSERT_EQ(toStdout.exitCode, 0u) << toStdout.err;
    const std::string file = ReadFile(L"export.json");
    // Both outputs are parsed before they are compared, so a difference in white space or line
    // ends between the file and stdout does not count.
    EXPECT_EQ(nlohmann::json::parse(file), nlohmann::json::parse(toStdout.out));
    EXPECT_EQ(nlohmann::json::parse(file).at("version"), 1);
    KeepForSchemaCheck(file);

    ASSERT_EQ(Dumpcfg(kChangeEverything).exitCode, 0u);
    ASSERT_EQ(Dumpcfg(L"user-apps --dump-folder E:\\u --dump-count 4 --dump-type 0 --custom-dump-flags 2").exitCode, 0u);
    // The names are read at this point, so a state without applications runs the loop zero times.
    for (const std::wstring& app : AppNames())
        ASSERT_EQ(Dumpcfg(L"app " + app + L" --dump-count 5 --dump-type 2").exitCode, 0u);
    ChangeOthers(keysBefore);
    // Guards the comparisons further down: had the changes left either snapshot as it was, finding
    // the same state after the apply would prove nothing.
    ASSERT_NE(ReadState(), before);
    ASSERT_NE(ReadKeys(), keysBefore);

    const std::wstring path = L"\"" + FilePath(L"export.json") + L"\"";
    // The same check runs before and after the apply, first expecting drift and then a match, so a
    // check that gave one fixed answer would fail here. --force goes with every call because some
    // states hold numbers outside the accepted set, such as CrashDumpEnabled 5.
    EXPECT_EQ(Dumpcfg(L"apply --force " + path + L" --check").exitCode, kExitDrift);
    const auto apply = Dumpcfg(L"apply --force " + path);
    ASSERT_EQ(apply.exitCode, 0u) << apply.out << apply.err;
    EXPECT_EQ(ReadState(), before) << file;
    EXPECT_EQ(KeysText(ReadKeys()), KeysText(keysBefore)) << file;
    const auto check = Dumpcfg(L"apply --force " + path + L" --check");
    EXPECT_EQ(check.exitCode, 0u) << check.out;
    // A second apply must find nothing left to write and say so.
    const auto again = Dumpcfg(L"apply --force " + path);
    EXPECT_NE(again.out.find("No change"), std::string::npos) << again.out;
}

// The states go from nothing stored to values of unusual types and keys several levels down.
// BothKeysMissing shows that apply also removes whole keys which the changes created; OddTypes
// shows that type and bytes survive even where they do not fit the setting.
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
        State{"GlobalCustomDumpFlagsOfTheWrongType", {}, {{L"CustomDumpFlags", Raw(REG_QWORD, {6, 0, 0, 0, 0, 0, 0, 0})}}},
        State{"OtherValuesOfEveryType",
              {{L"CrashDumpEnabled", RegValue::Dword(7)},
               {L"DumpFilters", Raw(REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0})},
               {L"EnableLogFile", RegValue::Dword(1)},
               {L"", RegValue::String(L"the unnamed value", REG_SZ)},
               {L"Big", Raw(REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0x80})},
               {L"Blob", Raw(REG_BINARY, {0, 0xFF, 0x10})},
               {L"Nothing", Raw(REG_NONE, {})},
               {L"tab\there \"quoted\" back\\slash", RegValue::String(L"line\nfeed", REG_EXPAND_SZ)},
               {std::wstring(L"right") + wchar_t(0x202E) + L"\u00fcml", Raw(REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1})}},
              {{L"", Raw(REG_BINARY, {})}, {L"Odd", RegValue::String(L"x", REG_MULTI_SZ)}}},
        State{"ApplicationsWithValuesAndKeysBelow",
              {},
              {{L"DumpType", RegValue::Dword(1)}},
              {{L"A.exe", {{L"DumpCount", RegValue::Dword(3)}, {L"Extra", RegValue::String(L"x", REG_SZ)}, {L"", RegValue::Dword(4)}}},
               {L"A.exe\\sub", {{L"Multi", Raw(REG_MULTI_SZ, {'m', 0, 0, 0, 0, 0})}, {L"", RegValue::String(L"d", REG_SZ)}}},
               {L"A.exe\\sub\\deeper", {{L"Leaf", Raw(REG_BINARY, {7})}}},
               {L"A.exe\\empty", {}},
               {L"B.exe", {}}}}),
    vyrtest::CaseName());

TEST_F(DumpCfg, ExportUsesThePlainFormWhereTheDllWritesItAndTheExactFormElse) {
    // Two values have the type the DLL writes and two do not: DumpFile is REG_SZ instead of
    // REG_EXPAND_SZ, and LogEvent is binary. The expectations below follow that split.
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(2)},
                                  {L"DumpFile", RegValue::String(L"D:\\plain.dmp", REG_SZ)},
                                  {L"LogEvent", Raw(REG_BINARY, {1, 2, 3})},
                                  {L"AutoReboot", RegValue::Dword(0)}});
    const auto run = Dumpcfg(L"export");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    const auto doc = nlohmann::json::parse(run.out);
    // at() throws for a missing member, so this tells a section written as null from one left out.
    // Apply treats null as an order to delete.
    EXPECT_EQ(doc.at("userApps"), nullptr) << "an absent key";
    const auto& memory = doc.at("memory");
    // The expected size follows the tool's own list of fields, so a field added there has to
    // appear in the export as well. The extra one is otherValues.
    EXPECT_EQ(memory.size(), dumpcfg::MemoryKey().fields.size() + 1) << "every value the DLL writes, absent ones as null, and otherValues";
    EXPECT_EQ(memory.at("otherValues"), nlohmann::json::object()) << "always given: none stands beside the fields";
    EXPECT_EQ(memory.at("crashDumpEnabled"), 2);
    EXPECT_EQ(memory.at("autoReboot"), false);
    // The exact form has two shapes: text is given as "data", while a type that is not text gives
    // its raw content as "bytes".
    EXPECT_EQ(memory.at("dumpFile"), nlohmann::json({{"type", "REG_SZ"}, {"data", "D:\\plain.dmp"}}));
    EXPECT_EQ(memory.at("logEvent"), nlohmann::json({{"type", "REG_BINARY"}, {"bytes", "010203"}}));
    EXPECT_TRUE(memory.at("minidumpsCount").is_null());
}

// JSON carries bytes as lower-case digit pairs with nothing between them.
TEST_F(DumpCfg, ExportWritesBytesAsLowerCaseDigitPairs) {
    // Binary data under LogEvent forces the exact form. The bytes cover the edge cases: 0x00 and
    // 0xF must keep their leading zero, and 0xAB must come out in lower case, giving "00ab100f".
    Seed(vyrtest::kCrashControl, {{L"LogEvent", Raw(REG_BINARY, {0x00, 0xAB, 0x10, 0xF})}});
    const auto run = Dumpcfg(L"export");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out).at("memory").at("logEvent"),
              nlohmann::json({{"type", "REG_BINARY"}, {"bytes", "00ab100f"}}));
}

TEST_F(DumpCfg, NullDeletesAValueTheDllCannotDelete) {
    // CrashDumpEnabled is not named in the file applied below and must keep its 2: a member left
    // out is untouched, while one given as null is deleted.
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(2)}, {L"DumpFile", RegValue::String(L"D:\\k.dmp")}});
    Seed(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::String(L"D:\\u")}, {L"Other", RegValue::Dword(1)}});
    const auto run = Dumpcfg(L"apply " + WriteFile(R"({"version": 1, "memory": {"dumpFile": null}, "userApps": null})"));
    // What it can is written; LocalDumps staying is not the file's state.
    ASSERT_EQ(run.exitCode, 11u) << run.err;
    EXPECT_NE(run.err.find("LocalDumps stays: it holds values the tool does not manage (Other)"), std::string::npos)
        << run.err;
    ExpectValues(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(2)}, {L"DumpFile", RegValue::Absent()}});
    // A null section removes the key only when nothing else is left in it.
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::Absent()}, {L"Other", RegValue::Dword(1)}});
    // The outcome is told twice: the error stream names the value that holds the key, and the
    // normal output notes that the key stays.
    EXPECT_NE(run.out.find("the key stays: it holds other values or subkeys"), std::string::npos) << run.out;
}

// The global CustomDumpFlags is a field of its own: by names or number, 0
// deletes it, and export and apply carry it.
TEST_F(DumpCfg, UserAppsSetsTheGlobalCustomDumpFlags) {
    // The names are combined bit by bit: MiniDumpWithFullMemory is 2 and MiniDumpWithHandleData is
    // 4, so 6 is stored. The later calls give only the flags, and DumpType must keep its 0 through
    // them.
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
    // A file may give the flags by name as well, here the single bit 4, although export writes
    // them as a number.
    run = Dumpcfg(L"apply " + WriteFile(R"({"version": 1, "userApps": {"customDumpFlags": "MiniDumpWithHandleData"}})"));
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    ExpectValues(vyrtest::kLocalDumps, {{L"CustomDumpFlags", RegValue::Dword(4)}});
    // An unknown flag name is a usage error, not a value of 0, which would delete the setting.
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
    // The refusal has to come without leaving an empty or partial file at the path.
    EXPECT_EQ(GetFileAttributesW(FilePath(L"surrogate.json").c_str()), INVALID_FILE_ATTRIBUTES);
    // The checks above use EXPECT, so this key is removed even when one of them fails.
    vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, AppKeyPath(name));
}

TEST_F(DumpCfg, ExportToAFileThatCannotBeWrittenIsTheSystemsCode) {
    // The folder is missing, not just the file, which is why Windows reports path not found rather
    // than file not found. The path must not exist on the machine that runs the test.
    const auto run = Dumpcfg(L"export C:\\no\\such\\folder\\export.json");
    EXPECT_EQ(run.exitCode, Win32Exit(ERROR_PATH_NOT_FOUND)) << run.err;
    EXPECT_NE(run.err.find("cannot write C:\\no\\such\\folder\\export.json"), std::string::npos) << run.err;
}

TEST_F(DumpCfg, ApplyRefusesAFileAboveOneMebibyte) {
    // The text is valid JSON, so only its size can be the reason for the refusal: the value alone
    // is 1,048,576 bytes, and the 42 characters around it take the file above the limit.
    std::string big = R"({"version": 1, "memory": {"dumpFile": ")";
    big += std::string(1024 * 1024, 'a') + "\"}}";
    const auto run = Dumpcfg(L"apply " + WriteFile(big));
    EXPECT_EQ(run.exitCode, kExitInvalidFile) << run.err;
    EXPECT_NE(run.err.find("larger than 1 MiB"), std::string::npos) << run.err;
    EXPECT_TRUE(NothingStored());
}

TEST_F(DumpCfg, ForceWritesANumberOutsideTheDocumentedOnes) {
    // Covers --force on both ways in, a command line option and a member of a file; the number
    // must be stored exactly as given.
    auto run = Dumpcfg(L"memory --crash-dump-enabled 16 --force");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(16)}});
    run = Dumpcfg(L"apply --force " + WriteFile(R"({"version": 1, "userApps": {"dumpType": 9}})"));
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(9)}});
}

} // namespace
