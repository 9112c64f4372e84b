// Rules of the files the tool reads and writes, end to end: a key name below
// an application holds no backslash (it would name a key further down), and
// export --force over a longer file leaves none of the old bytes behind.
#include "tests/support/CaseName.h"
#include "tests/dumpcfg/DumpCfgFixture.h"

namespace {

using namespace dumpcfgtest;

// A file the tool refuses, marked so for the schema's check of the tests' files.
struct BadFile {
    const char* name;
    const char* text;
    const char* member;   // the refusal names it
};

class DumpCfgSubkeyName : public DumpCfg, public ::testing::WithParamInterface<BadFile> {};

TEST_P(DumpCfgSubkeyName, WithABackslashIsRefused) {
    Seed(AppKeyPath(L"A.exe") + L"\\a\\b", {{L"x", RegValue::Dword(1)}});
    const RegistryKeys before = ReadKeys();
    for (const wchar_t* mode : {L"", L" --check", L" --dry-run", L" --force"}) {
        const auto run = Dumpcfg(L"apply " + WriteFile(GetParam().text) + mode);
        EXPECT_EQ(run.exitCode, kExitInvalidFile) << dumpcfg::ToUtf8(mode) << run.out << run.err;
        EXPECT_NE(run.err.find(GetParam().member), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("backslash"), std::string::npos) << run.err;
        EXPECT_EQ(KeysText(ReadKeys()), KeysText(before));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgSubkeyName,
    ::testing::Values(
        BadFile{"BelowTheApplication", R"({"version": 1, "apps": {"A.exe": {"subkeys": {"a\\b": {}}}}})", "apps.A.exe.subkeys"},
        BadFile{"GivenAsNull", R"({"version": 1, "apps": {"A.exe": {"subkeys": {"a\\b": null}}}})", "apps.A.exe.subkeys"},
        BadFile{"ALevelDown", R"({"version": 1, "apps": {"A.exe": {"subkeys": {"a": {"subkeys": {"b\\c": {}}}}}}})",
                "apps.A.exe.subkeys.a.subkeys"},
        BadFile{"OnlyABackslash", R"({"version": 1, "apps": {"A.exe": {"subkeys": {"\\": {}}}}})", "apps.A.exe.subkeys"}),
    vyrtest::CaseName());

// The old file is longer than the export: what is left is the export, whole.
TEST_F(DumpCfg, ExportForceOverALongerFileLeavesNoOldTail) {
    Seed(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(3)}});
    const auto printed = Dumpcfg(L"export");
    ASSERT_EQ(printed.exitCode, 0u) << printed.err;
    const std::string old(printed.out.size() * 3, '#');
    const std::wstring path = WriteFile(old, L"replaced.json");
    const auto run = Dumpcfg(L"export " + path + L" --force");
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    const std::string written = ReadFile(L"replaced.json");
    EXPECT_EQ(written.find('#'), std::string::npos) << "old bytes are left";
    EXPECT_EQ(nlohmann::json::parse(written), nlohmann::json::parse(printed.out));
}

} // namespace
