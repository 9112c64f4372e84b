// A run that changes settings exits 0 only when the machine ends as it was
// asked to be: a key the file gives as null that stays is an outcome of its
// own, naming what holds it and the command that removes it, in text and in
// the result object.
#include "tests/support/CaseName.h"
#include "tests/dumpcfg/DumpCfgFixture.h"

namespace {

using namespace dumpcfgtest;

constexpr unsigned long kExitStillDumping = 11, kExitNotReached = 12;

struct UnreachedCase {
    const char* name;
    ValueMap localDumps;
    std::vector<std::wstring> appKeys;   // below LocalDumps
    ValueMap crashControl;
    std::vector<std::wstring> crashControlKeys;   // below CrashControl
    const char* file;
    unsigned long exitCode;
    std::vector<const char*> said;   // in the message, text and JSON alike
};

class DumpCfgUnreached : public DumpCfg, public ::testing::WithParamInterface<UnreachedCase> {
protected:
    void SeedCase() {
        const UnreachedCase& c = GetParam();
        Seed(vyrtest::kLocalDumps, c.localDumps);
        Seed(vyrtest::kCrashControl, c.crashControl);
        for (const std::wstring& app : c.appKeys) {
            dumpcfg::KeyHandle key;
            ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, AppKeyPath(app), KEY_SET_VALUE | KEY_WOW64_64KEY), 0u);
        }
        for (const std::wstring& subkey : c.crashControlKeys) {
            dumpcfg::KeyHandle key;
            ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, std::wstring(vyrtest::kCrashControl) + L"\\" + subkey,
                                 KEY_SET_VALUE | KEY_WOW64_64KEY),
                      0u);
        }
    }
};

TEST_P(DumpCfgUnreached, ApplyExitsWithItsOwnOutcomeNamingTheBlockAndTheWay) {
    const UnreachedCase& c = GetParam();
    SeedCase();
    const std::wstring file = WriteFile(c.file);
    const auto run = Dumpcfg(L"apply " + file);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_EQ(run.out.find("No change"), std::string::npos) << run.out;
    for (const char* text : c.said) EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    // The same again, since nothing it could write is left: never 0.
    const auto again = Dumpcfg(L"apply " + file + L" --json");
    EXPECT_EQ(again.exitCode, c.exitCode) << again.out << again.err;
    const auto result = nlohmann::json::parse(again.out);
    EXPECT_EQ(result["exit"]["code"], c.exitCode) << again.out;
    // The row's whole text, over the lines the table wraps it on.
    const std::string meaning = result["exit"]["meaning"].get<std::string>();
    EXPECT_EQ(meaning.back(), c.exitCode == kExitStillDumping ? ')' : 'n') << meaning;
    EXPECT_EQ(meaning.find("  "), std::string::npos) << meaning;
    ASSERT_TRUE(result["message"].is_string()) << again.out;
    for (const char* text : c.said)
        EXPECT_NE(result["message"].get<std::string>().find(text), std::string::npos) << text << "\n" << again.out;
    ASSERT_TRUE(result["unreached"].is_array()) << again.out;
    ASSERT_FALSE(result["unreached"].empty()) << again.out;
    for (const auto& key : result["unreached"]) {
        EXPECT_TRUE(key["key"].is_string()) << again.out;
        EXPECT_FALSE(key["heldBy"].empty()) << again.out;
        EXPECT_TRUE(key["reach"].is_string()) << again.out;
    }
    // A dry run says the same before writing, and a check still finds the drift.
    EXPECT_EQ(Dumpcfg(L"apply " + file + L" --dry-run").exitCode, c.exitCode);
    EXPECT_EQ(Dumpcfg(L"apply " + file + L" --check").exitCode, kExitDrift);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgUnreached,
    ::testing::Values(
        // Nothing apply can write: it used to say so and exit 0.
        UnreachedCase{"NullLocalDumpsWithAnApplicationLeft", {}, {L"A.exe"}, {}, {}, R"({"version": 1, "userApps": null})",
                      kExitStillDumping, {"LocalDumps stays", "A.exe", "EVERY application", "\"exactApps\": true"}},
        // The global values are deleted (written), the key stays: it used to exit 0.
        UnreachedCase{"NullLocalDumpsWithValuesAndAnApplicationLeft",
                      {{L"DumpCount", RegValue::Dword(3)}},
                      {L"B.exe"},
                      {},
                      {},
                      R"({"version": 1, "userApps": null})",
                      kExitStillDumping,
                      {"LocalDumps stays", "B.exe", "dumpcfg user-apps --stop --all"}},
        UnreachedCase{"NullLocalDumpsWithAValueTheToolDoesNotManage",
                      {{L"Stray", RegValue::Dword(1)}},
                      {},
                      {},
                      {},
                      R"({"version": 1, "userApps": null})",
                      kExitStillDumping,
                      {"LocalDumps stays", "Stray", "dumpcfg user-apps --stop"}},
        UnreachedCase{"NullCrashControlWithAKeyOfItsOwn",
                      {},
                      {},
                      {{L"CrashDumpEnabled", RegValue::Dword(7)}},
                      {L"StorageTelemetry"},
                      R"({"version": 1, "memory": null})",
                      kExitNotReached,
                      {"CrashControl stays", "StorageTelemetry"}}),
    vyrtest::CaseName());

TEST_F(DumpCfg, TheNewOutcomeIsInTheOneExitTable) {
    const auto help = Dumpcfg(L"--help");
    const size_t eleven = help.out.find("\n  11 "), twelve = help.out.find("\n  12 ");
    ASSERT_NE(eleven, std::string::npos) << help.out;
    ASSERT_NE(twelve, std::string::npos) << help.out;
    EXPECT_NE(help.out.substr(eleven, twelve - eleven).find("apply"), std::string::npos) << help.out;
}

// The same file applied once more after the subkeys are gone reaches it.
TEST_F(DumpCfg, AnUnreachedStateIsReachedOnceWhatHeldItIsGone) {
    Seed(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(3)}});
    Seed(AppKeyPath(L"A.exe"), {{L"DumpType", RegValue::Dword(2)}});
    const std::wstring file = WriteFile(R"({"version": 1, "userApps": null})");
    EXPECT_EQ(Dumpcfg(L"apply " + file).exitCode, kExitStillDumping);
    ASSERT_EQ(Dumpcfg(L"app A.exe --remove").exitCode, 0u);
    const auto run = Dumpcfg(L"apply " + file);
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_TRUE(NothingStored());
}

} // namespace
