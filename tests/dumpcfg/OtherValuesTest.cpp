// Values outside the tool's fields and keys below an application's subkey,
// as a file gives them: null deletes, a given list is complete, a failure
// puts them back, and a registry link is never followed.
#include "tests/support/CaseName.h"
#include "tests/dumpcfg/DumpCfgFixture.h"

namespace {

using namespace dumpcfgtest;

// This runs during static initialization, before main, so AppKeyPath must not depend on a global
// of another source file whose initialization may come later.
const std::wstring kApp = AppKeyPath(L"A.exe");

// Two files go through apply. The first leaves the new members out, the second gives them. --check
// and --dry-run come before the writing run because they need the difference to be there still.
TEST_F(DumpCfg, AGivenListIsCompleteAndALeftOutOneStays) {
    // Each value meets a different fate in the second file: DumpFilters is deleted by null,
    // EnableLogFile goes from 1 to 0, the unnamed value goes because the list omits it, and
    // CrashDumpEnabled stays because it is a field of its own.
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(7)}, {L"DumpFilters", RegValue::Dword(1)},
                                  {L"EnableLogFile", RegValue::Dword(1)}, {L"", RegValue::String(L"d", REG_SZ)}});
    Seed(kApp, {{L"DumpType", RegValue::Dword(2)}, {L"Extra", RegValue::Dword(1)}});
    // sub is named in the second file but says nothing of its own subkeys, so deeper must survive.
    // kept is not named in a list that is given, so it must go.
    Seed(kApp + L"\\sub", {{L"v", RegValue::Dword(1)}});
    Seed(kApp + L"\\sub\\deeper", {{L"w", RegValue::Dword(2)}});
    Seed(kApp + L"\\kept", {{L"k", RegValue::Dword(3)}});

    // Left out: untouched, as files written before these members were.
    auto run = Dumpcfg(L"apply " + WriteFile(R"({"version": 1, "memory": {"autoReboot": false}, "apps": {"A.exe": {"dumpCount": 2}}})"));
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    ExpectValues(vyrtest::kCrashControl, {{L"DumpFilters", RegValue::Dword(1)}, {L"EnableLogFile", RegValue::Dword(1)},
                                          {L"", RegValue::String(L"d", REG_SZ)}});
    ExpectValues(kApp + L"\\sub\\deeper", {{L"w", RegValue::Dword(2)}});

    // The six bytes of New are the letter a and two NULs in UTF-16, an ordinary one-string
    // REG_MULTI_SZ. The empty otherValues of A.exe removes Extra but no field of the tool. made
    // and two hold no values, so they test that a bare key is created.
    const std::wstring file = WriteFile(R"({"version": 1,
        "memory": {"otherValues": {"EnableLogFile": {"type": "REG_DWORD", "data": 0}, "DumpFilters": null,
                                   "New": {"type": "REG_MULTI_SZ", "bytes": "610000000000"}}},
        "apps": {"A.exe": {"otherValues": {}, "subkeys": {"sub": {"otherValues": {"v": {"type": "REG_SZ", "data": "x"}}},
                                                          "made": {"subkeys": {"two": {}}}}}}})");
    const auto check = Dumpcfg(L"apply " + file + L" --check");
    EXPECT_EQ(check.exitCode, kExitDrift) << check.out << check.err;
    // A row that ends in a backslash is about the key itself, the others are about a value. The
    // unnamed value is shown as (default).
    for (const char* line : {"drift HKLM\\System\\CurrentControlSet\\Control\\CrashControl\\(default): REG_SZ d -> (absent)",
                             "LocalDumps\\A.exe\\Extra: REG_DWORD 1 -> (absent)",
                             "LocalDumps\\A.exe\\kept\\k: REG_DWORD 3 -> (absent)",
                             "LocalDumps\\A.exe\\kept\\: the key exists -> (absent)",
                             "LocalDumps\\A.exe\\made\\two\\: (absent) -> the key exists"})
        EXPECT_NE(check.out.find(line), std::string::npos) << line << "\n" << check.out;
    // With changes pending a dry run exits 0, where --check exits with the drift code.
    const auto json = Dumpcfg(L"apply " + file + L" --dry-run --json");
    ASSERT_EQ(json.exitCode, 0u) << json.out << json.err;
    const auto result = nlohmann::json::parse(json.out);
    bool listed = false;
    // The rows are searched rather than indexed, so their order in the plan is free. A missing
    // member makes at() throw, which fails the test.
    for (const auto& key : result.at("plan"))
        for (const auto& row : key.at("subkeys")) listed = listed || (row.at("subkey") == "made\\two" && row.at("existsAfter") == true);
    EXPECT_TRUE(listed) << json.out;

    run = Dumpcfg(L"apply " + file);
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    // These are the same six bytes the file gave in hex, compared raw so that a rewritten
    // terminator would show.
    ExpectValues(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(7)}, {L"DumpFilters", RegValue::Absent()},
                                          {L"EnableLogFile", RegValue::Dword(0)}, {L"", RegValue::Absent()},
                                          {L"New", Raw(REG_MULTI_SZ, {'a', 0, 0, 0, 0, 0})}});
    // DumpCount 2 comes from the first apply. The second file does not mention it, and a field
    // left out keeps its value.
    ExpectValues(kApp, {{L"DumpType", RegValue::Dword(2)}, {L"DumpCount", RegValue::Dword(2)}, {L"Extra", RegValue::Absent()}});
    // The type changes along with the data here: v was a REG_DWORD of 1.
    ExpectValues(kApp + L"\\sub", {{L"v", RegValue::String(L"x", REG_SZ)}});
    // sub's own subkeys were left out: they stay.
    ExpectValues(kApp + L"\\sub\\deeper", {{L"w", RegValue::Dword(2)}});
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, kApp + L"\\kept"));
    EXPECT_TRUE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, kApp + L"\\made\\two"));
    // Applying must settle the file: a check straight after it finds no drift.
    EXPECT_EQ(Dumpcfg(L"apply " + file + L" --check").exitCode, 0u);
}

// null for an application takes the keys below it too; a failure later in
// the run puts the keys below back, values and all.
TEST_F(DumpCfg, AFailureLaterInTheRunPutsBackTheKeysBelow) {
    Seed(kApp, {{L"DumpType", RegValue::Dword(2)}, {L"Extra", RegValue::String(L"e", REG_SZ)}});
    // An unnamed value and a REG_BINARY make the rollback restore names, types and bytes, not just
    // numbers.
    Seed(kApp + L"\\sub", {{L"v", RegValue::Dword(1)}, {L"", Raw(REG_BINARY, {1})}});
    Seed(kApp + L"\\sub\\deeper", {{L"w", RegValue::Dword(2)}});
    const std::wstring b = AppKeyPath(L"B.exe");
    Seed(b, {{L"DumpCount", RegValue::Dword(4)}});
    // Two levels below B.exe make its removal, and the undoing of that, work through nested keys.
    Seed(b + L"\\below", {{L"x", RegValue::Dword(5)}});
    Seed(b + L"\\below\\two", {{L"y", RegValue::Dword(6)}});
    const std::wstring z = AppKeyPath(L"Z.exe");
    Seed(z, {{L"DumpCount", RegValue::Dword(1)}});
    const RegistryKeys before = ReadKeys();
    // The last key of the run cannot be written.
    ASSERT_TRUE(vyrtest::RestrictToReading(HKEY_LOCAL_MACHINE, z));
    // A.exe mixes deletions with additions (Added, new\deep), so putting it back means removing
    // what the run made as well as restoring what it deleted.
    const auto run = Dumpcfg(L"apply " + WriteFile(R"({"version": 1, "apps": {
        "A.exe": {"otherValues": {"Extra": null, "Added": {"type": "REG_DWORD", "data": 9}},
                  "subkeys": {"sub": {"otherValues": {}, "subkeys": {}}, "new": {"subkeys": {"deep": {}}}}},
        "B.exe": null,
        "Z.exe": {"dumpCount": 3}}})"));
    // Lifted as soon as the run has ended, so the restriction does not outlast it.
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, z);
    EXPECT_EQ(run.exitCode, Win32Exit(ERROR_ACCESS_DENIED)) << run.out << run.err;
    // The two "written" lines prove that the failure came after real changes. Without them a run
    // that stopped before writing would pass the comparison at the end too.
    EXPECT_NE(run.out.find("written " + kLocalDumpsShown + "\\A.exe"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("written " + kLocalDumpsShown + "\\B.exe"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("rolled back " + kLocalDumpsShown + "\\B.exe: every value is as it was"), std::string::npos)
        << run.err;
    EXPECT_EQ(KeysText(ReadKeys()), KeysText(before));
}

// A link below an application's subkey: removing it, writing below it and
// exporting it are refused; nothing is deleted, what it names is untouched.
TEST_F(DumpCfg, ALinkBelowAnApplicationIsNeverFollowed) {
    const std::wstring target = AppKeyPath(L"Target.exe");
    Seed(target, {{L"Kept", RegValue::Dword(1)}});
    // The target holds a value and a child key, so both emptying it and deleting it recursively
    // through the link would change the snapshot.
    Seed(target + L"\\child", {{L"Kept", RegValue::Dword(2)}});
    Seed(kApp, {{L"DumpType", RegValue::Dword(2)}});
    Seed(kApp + L"\\real", {{L"r", RegValue::Dword(3)}});
    // A registry link stores its target as a native path, not as one relative to
    // HKEY_LOCAL_MACHINE.
    ASSERT_TRUE(vyrtest::CreateLink(HKEY_LOCAL_MACHINE, kApp + L"\\link", vyrtest::NativeKeyPath(HKEY_LOCAL_MACHINE, target)));
    const RegistryKeys before = ReadKeys();
    // The first file removes the whole application. The second names only real, but a given list
    // is complete, so link would have to go as well. The third would empty the key that link
    // points to.
    for (const char* file : {R"({"version": 1, "apps": {"A.exe": null}})",
                             R"({"version": 1, "apps": {"A.exe": {"subkeys": {"real": null}}}})",
                             R"({"version": 1, "apps": {"A.exe": {"subkeys": {"link": {"otherValues": {}}}}}})"}) {
        const auto run = Dumpcfg(L"apply " + WriteFile(file));
        EXPECT_EQ(run.exitCode, Win32Exit(681)) << file << "\n" << run.out << run.err;
        EXPECT_NE(run.err.find("LocalDumps\\A.exe: link"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("is a registry link, which is never followed"), std::string::npos) << run.err;
        EXPECT_TRUE(vyrtest::LinkExists(HKEY_LOCAL_MACHINE, kApp + L"\\link"));
        // real must still be there too: the refusal has to come before the deletions that would
        // have been possible.
        EXPECT_EQ(KeysText(ReadKeys()), KeysText(before));
    }
    const auto exported = Dumpcfg(L"export");
    EXPECT_EQ(exported.exitCode, Win32Exit(681)) << exported.out << exported.err;
    EXPECT_NE(exported.err.find("A.exe\\link: it is a registry link"), std::string::npos) << exported.err;
    // Opening this path the ordinary way would land on the target, so the link itself is removed
    // by its own helper.
    vyrtest::DeleteLink(HKEY_LOCAL_MACHINE, kApp + L"\\link");
}

// An application's subkey that is itself a link: what it names is neither
// read as the application's keys nor written or emptied through it.
TEST_F(DumpCfg, AnApplicationsSubkeyThatIsALinkIsNeverFollowed) {
    const std::wstring target = AppKeyPath(L"Target.exe");
    Seed(target, {{L"Kept", RegValue::Dword(1)}});
    Seed(target + L"\\child", {{L"Kept", RegValue::Dword(2)}});
    ASSERT_TRUE(vyrtest::CreateLink(HKEY_LOCAL_MACHINE, kApp, vyrtest::NativeKeyPath(HKEY_LOCAL_MACHINE, target)));
    const RegistryKeys before = ReadKeys();
    // Followed through the link, the first file would delete Target.exe's child, and the second
    // would delete its Kept and write a DumpCount there.
    for (const char* file : {R"({"version": 1, "apps": {"A.exe": {"subkeys": {}}}})",
                             R"({"version": 1, "apps": {"A.exe": {"otherValues": {}, "dumpCount": 3}}})"}) {
        const auto run = Dumpcfg(L"apply " + WriteFile(file));
        EXPECT_EQ(run.exitCode, Win32Exit(681)) << file << "\n" << run.out << run.err;
        EXPECT_TRUE(vyrtest::LinkExists(HKEY_LOCAL_MACHINE, kApp));
        EXPECT_EQ(KeysText(ReadKeys()), KeysText(before)) << file;
    }
    const auto exported = Dumpcfg(L"export");
    EXPECT_EQ(exported.exitCode, Win32Exit(681)) << exported.out << exported.err;
    vyrtest::DeleteLink(HKEY_LOCAL_MACHINE, kApp);
}

// A name of a value or key that UTF-16 cannot round-trip through JSON.
TEST_F(DumpCfg, ExportRefusesALoneSurrogateInAValueOrKeyName) {
    // U+DC00 is the second half of a surrogate pair. Without a first half before it, it has no
    // valid UTF-8 form.
    const std::wstring lone(1, wchar_t(0xDC00));
    // The elements must all be the same pair of wide strings or the braced list has no type to
    // deduce, hence the explicit conversions.
    for (const auto& [key, value] : {std::pair{std::wstring(vyrtest::kCrashControl), L"v" + lone},
                                     std::pair{kApp, L"v" + lone}, std::pair{kApp + L"\\k" + lone, std::wstring(L"v")}}) {
        // One bad name at a time: a leftover from the round before could cause the refusal
        // instead.
        Clear();
        Seed(key, {{value, RegValue::Dword(1)}});
        const auto run = Dumpcfg(L"export");
        EXPECT_EQ(run.exitCode, Win32Exit(ERROR_NO_UNICODE_TRANSLATION)) << run.out << run.err;
        EXPECT_NE(run.err.find("lone surrogate"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("<U+DC00>"), std::string::npos) << "the name, escaped: " << run.err;
    }
}

// error is searched for as a part of stderr, so it may stop short of the full message.
struct BadFile {
    const char* name;
    const char* file;
    const char* error;
};

class DumpCfgBadOthers : public DumpCfg, public ::testing::WithParamInterface<BadFile> {};

// Refused as a whole, naming the member, with nothing written.
TEST_P(DumpCfgBadOthers, IsAnInvalidFileNamingTheMember) {
    const auto run = Dumpcfg(L"apply " + WriteFile(GetParam().file));
    EXPECT_EQ(run.exitCode, kExitInvalidFile) << run.err;
    EXPECT_NE(run.err.find(GetParam().error), std::string::npos) << run.err;
    // Nothing was seeded, so whatever is found here would have come from the refused run.
    EXPECT_TRUE(NothingStored());
}

// dumpcount differs from the field in case alone, and registry value names ignore case, so both
// would name one value. The message keeps the file's spelling on the left and points to the
// field's. The second case checks that the path is built through both levels of subkeys.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgBadOthers,
    ::testing::Values(
        BadFile{"AFieldAsAnOtherValue", R"({"version": 1, "apps": {"A.exe": {"otherValues": {"dumpcount": null}}}})",
                "apps.A.exe.otherValues.dumpcount: a field of its own: give it as apps.A.exe.dumpCount"},
        BadFile{"ABadTypeTwoLevelsDown", R"({"version": 1, "apps": {"A.exe": {"subkeys": {"s": {"subkeys": {"t": {"otherValues": {"v": {"type": "REG_X", "bytes": ""}}}}}}}}})",
                "apps.A.exe.subkeys.s.subkeys.t.otherValues.v.type: expected a registry type name"}),
    vyrtest::CaseName());

} // namespace

namespace {

using namespace dumpcfgtest;

// show lists the keys below an application's subkey with their values, which
// were invisible before; names are escaped like every other printed name.
TEST_F(DumpCfg, ShowListsTheKeysBelowAnApplication) {
    const std::wstring app = AppKeyPath(L"A.exe");
    Seed(app, {{L"DumpType", RegValue::Dword(2)}});
    Seed(app + L"\\sub", {{L"v", RegValue::Dword(7)}});
    // Printed raw, the line break in this name would start a line of its own that looks like
    // output of the tool.
    Seed(app + L"\\sub\\deeper", {{L"a\nforged", RegValue::String(L"x", REG_SZ)}});
    for (const wchar_t* command : {L"show", L"show --app A.exe"}) {
        const auto run = Dumpcfg(command);
        ASSERT_EQ(run.exitCode, 0u) << run.err;
        // Text output lists each key flat, by its path below the application, with its values
        // indented two blanks further.
        EXPECT_NE(run.out.find("  sub\\\r\n    v "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("  sub\\deeper\\\r\n    a<U+000A>forged "), std::string::npos) << run.out;
    }
    const auto json = Dumpcfg(L"show --json");
    ASSERT_EQ(json.exitCode, 0u) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    // JSON nests the keys instead, and the parsed name holds the real line break, since JSON has
    // an escape of its own for it.
    const auto& sub = doc.at("apps").at("A.exe").at("subkeys").at("sub");
    EXPECT_EQ(sub.at("values").at("v").at("data"), 7);
    EXPECT_EQ(sub.at("subkeys").at("deeper").at("values").at("a\nforged").at("data"), "x");
}

} // namespace
