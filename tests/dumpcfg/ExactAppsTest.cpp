// "exactApps": true makes a file's apps the complete set of applications'
// subkeys: apply removes each one it does not list, --check reports it, the
// plan lists it, and export writes the member, so that one machine's export
// makes another exact. Without it, an unlisted subkey stays.
#include "tests/support/CaseName.h"
#include "tests/dumpcfg/DumpCfgFixture.h"

namespace {

using namespace dumpcfgtest;

const std::wstring kOther = AppKeyPath(L"Other.exe");

// Machine 1 holds MyAgent.exe; machine 2 (the same registry, later) an
// application of its own as well.
class DumpCfgExactApps : public DumpCfg {
protected:
    std::wstring ExportMachineOne() {
        Seed(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(4)}});
        Seed(AppKeyPath(L"MyAgent.exe"), {{L"DumpType", RegValue::Dword(1)}});
        const std::wstring path = FilePath(L"machine1.json");
        DeleteFileW(path.c_str());
        const auto run = Dumpcfg(L"export \"" + path + L"\"");
        EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
        one_ = ReadKeys();
        Clear();
        Seed(kOther, {{L"DumpType", RegValue::Dword(2)}});
        return L"\"" + path + L"\"";
    }
    RegistryKeys one_;
};

TEST_F(DumpCfgExactApps, AnExportMakesAnotherMachineExact) {
    const std::wstring file = ExportMachineOne();
    EXPECT_EQ(nlohmann::json::parse(ReadFile(L"machine1.json"))["exactApps"], true);

    const auto check = Dumpcfg(L"apply " + file + L" --check");
    EXPECT_EQ(check.exitCode, kExitDrift) << check.out << check.err;
    EXPECT_NE(check.out.find("LocalDumps\\Other.exe: the key exists -> (absent)"), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find("The machine matches"), std::string::npos) << check.out;

    const auto dry = Dumpcfg(L"apply " + file + L" --dry-run --json");
    EXPECT_EQ(dry.exitCode, 0u) << dry.out << dry.err;
    const auto result = nlohmann::json::parse(dry.out);
    bool planned = false;
    for (const auto& key : result["plan"])
        if (key["key"].get<std::string>().find("LocalDumps\\Other.exe") != std::string::npos)
            planned = key["removeKey"] == true && key["drift"] == true;
    EXPECT_TRUE(planned) << dry.out;
    EXPECT_TRUE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, kOther));

    const auto run = Dumpcfg(L"apply " + file);
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, kOther));
    EXPECT_EQ(KeysText(ReadKeys()), KeysText(one_));
    const auto again = Dumpcfg(L"apply " + file + L" --check");
    EXPECT_EQ(again.exitCode, 0u) << again.out << again.err;
}

// A file without the member, or with false, means what it meant before: the
// unlisted subkey stays, and a check of the rest matches.
TEST_F(DumpCfgExactApps, WithoutItAnUnlistedApplicationStays) {
    Seed(kOther, {{L"DumpType", RegValue::Dword(2)}});
    for (const char* file : {R"({"version": 1, "apps": {"MyAgent.exe": {"dumpType": 1}}})",
                             R"({"version": 1, "exactApps": false, "apps": {"MyAgent.exe": {"dumpType": 1}}})"}) {
        const std::wstring path = WriteFile(file);
        EXPECT_EQ(Dumpcfg(L"apply " + path).exitCode, 0u) << file;
        EXPECT_TRUE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, kOther)) << file;
        const auto check = Dumpcfg(L"apply " + path + L" --check");
        EXPECT_EQ(check.exitCode, 0u) << file << "\n" << check.out;
    }
}

// With no apps at all, every subkey goes, and then LocalDumps can.
TEST_F(DumpCfgExactApps, AnEmptyCompleteSetWithNullLocalDumpsLeavesNothing) {
    Seed(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(4)}});
    Seed(kOther, {{L"DumpType", RegValue::Dword(2)}});
    Seed(AppKeyPath(L"B.exe"), {});
    const std::wstring file = WriteFile(R"({"version": 1, "userApps": null, "exactApps": true})");
    const auto run = Dumpcfg(L"apply " + file);
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_TRUE(NothingStored()) << run.out;
}

// An unlisted subkey goes exactly as null removes it: with the keys below it.
TEST_F(DumpCfgExactApps, AnUnlistedSubkeyGoesAsNullRemovesIt) {
    const auto seed = [&] {
        Clear();
        Seed(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(4)}});
        Seed(kOther, {{L"DumpType", RegValue::Dword(2)}});
        Seed(kOther + L"\\child", {{L"x", RegValue::Dword(1)}});
    };
    seed();
    const auto byNull = Dumpcfg(L"apply " + WriteFile(R"({"version": 1, "apps": {"Other.exe": null}})"));
    ASSERT_EQ(byNull.exitCode, 0u) << byNull.out << byNull.err;
    const RegistryKeys removed = ReadKeys();
    seed();
    const auto byExact = Dumpcfg(L"apply " + WriteFile(R"({"version": 1, "exactApps": true})"));
    EXPECT_EQ(byExact.exitCode, 0u) << byExact.out << byExact.err;
    EXPECT_NE(byExact.out.find("Other.exe"), std::string::npos) << byExact.out;
    EXPECT_EQ(KeysText(ReadKeys()), KeysText(removed));
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, kOther));
}

TEST_F(DumpCfgExactApps, AnUnlistedLinkIsRefusedAndNotFollowed) {
    const std::wstring target = AppKeyPath(L"Target.exe");
    Seed(target, {{L"Kept", RegValue::Dword(1)}});
    ASSERT_TRUE(vyrtest::CreateLink(HKEY_LOCAL_MACHINE, kOther, vyrtest::NativeKeyPath(HKEY_LOCAL_MACHINE, target)));
    const RegistryKeys before = ReadKeys();
    const auto run =
        Dumpcfg(L"apply " + WriteFile(R"({"version": 1, "exactApps": true, "apps": {"Target.exe": {}}})"));
    EXPECT_EQ(run.exitCode, Win32Exit(681)) << run.out << run.err;
    EXPECT_TRUE(vyrtest::LinkExists(HKEY_LOCAL_MACHINE, kOther));
    EXPECT_EQ(KeysText(ReadKeys()), KeysText(before));
    vyrtest::DeleteLink(HKEY_LOCAL_MACHINE, kOther);
}

// A file the tool refuses, marked so for the schema's check of the tests' files.
struct BadFile {
    const char* name;
    const char* text;
};

class DumpCfgExactAppsInvalid : public DumpCfg, public ::testing::WithParamInterface<BadFile> {};

TEST_P(DumpCfgExactAppsInvalid, IsAnInvalidFileNamingTheMember) {
    const auto run = Dumpcfg(L"apply " + WriteFile(GetParam().text));
    EXPECT_EQ(run.exitCode, kExitInvalidFile) << run.out << run.err;
    EXPECT_NE(run.err.find("exactApps"), std::string::npos) << run.err;
    EXPECT_TRUE(NothingStored());
}

INSTANTIATE_TEST_SUITE_P(Cases, DumpCfgExactAppsInvalid,
                         ::testing::Values(BadFile{"NotABoolean", R"({"version": 1, "exactApps": 1})"},
                                           BadFile{"Null", R"({"version": 1, "exactApps": null})"},
                                           BadFile{"AString", R"({"version": 1, "exactApps": "true"})"}),
                         vyrtest::CaseName());

} // namespace
