// What holds for an application follows what Windows reads: a value stored
// with a type Windows does not read there counts as absent, in show and in
// diagnose alike, and is reported as an error.
#include "tests/support/CaseName.h"
#include "tests/dumpcfg/DumpCfgFixture.h"

namespace {

using namespace dumpcfgtest;

const std::wstring kApp = AppKeyPath(L"app.exe");

struct WrongType {
    const char* name;
    ValueMap global, own;
    const wchar_t* value;       // the setting whose stored value is of the wrong type
    const char* from;           // where the setting comes from in effect
    nlohmann::json data;        // what it comes to
    const char* ignoredFrom;    // the level whose value is ignored
    const char* effectText;     // diagnose's "in effect" part for it
};

class DumpCfgWrongType : public DumpCfg, public ::testing::WithParamInterface<WrongType> {};

TEST_P(DumpCfgWrongType, CountsAsAbsentInShowAndDiagnose) {
    const WrongType& c = GetParam();
    Seed(vyrtest::kLocalDumps, c.global);
    Seed(kApp, c.own);
    if (c.own.empty()) {
        dumpcfg::KeyHandle key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kApp, KEY_SET_VALUE | KEY_WOW64_64KEY), 0u);
    }
    const std::string name(c.value, c.value + wcslen(c.value));

    const auto json = Dumpcfg(L"show --json");
    ASSERT_EQ(json.exitCode, 0u) << json.err;
    const auto effective = nlohmann::json::parse(json.out).at("apps").at("app.exe").at("effective").at(name);
    EXPECT_EQ(effective.at("from"), c.from) << effective;
    EXPECT_EQ(effective.at("data"), c.data) << effective;
    ASSERT_TRUE(effective.contains("ignored")) << effective;
    EXPECT_EQ(effective.at("ignored").at(0).at("from"), c.ignoredFrom) << effective;

    const auto text = Dumpcfg(L"show");
    EXPECT_NE(text.out.find("error: the " + std::string(c.ignoredFrom) + " " + name + " is ignored"), std::string::npos)
        << text.out;

    const auto diagnose = Dumpcfg(L"diagnose");
    EXPECT_EQ(diagnose.exitCode, kExitErrors) << diagnose.out;
    EXPECT_NE(diagnose.out.find(c.effectText), std::string::npos) << diagnose.out;
    EXPECT_NE(diagnose.out.find("stored with the wrong type"), std::string::npos) << diagnose.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgWrongType,
    ::testing::Values(
        WrongType{"GlobalDumpCountAsQword", {{L"DumpCount", Raw(REG_QWORD, {3, 0, 0, 0, 0, 0, 0, 0})}}, {},
                  L"DumpCount", "default", 10, "global", "DumpCount REG_DWORD 10 (default)"},
        WrongType{"OwnDumpTypeAsText", {{L"DumpType", RegValue::Dword(2)}}, {{L"DumpType", RegValue::String(L"0", REG_SZ)}},
                  L"DumpType", "global", 2, "own", "DumpType REG_DWORD 2 (full) (global)"},
        WrongType{"OwnDumpFolderAsBinary", {}, {{L"DumpFolder", Raw(REG_BINARY, {'D', 0, ':', 0})}}, L"DumpFolder",
                  "default", "%LOCALAPPDATA%\\CrashDumps", "own", "(default)"},
        WrongType{"OwnFlagsOfTwoBytes", {{L"CustomDumpFlags", RegValue::Dword(6)}},
                  {{L"DumpType", RegValue::Dword(0)}, {L"CustomDumpFlags", Raw(REG_DWORD, {2, 0})}},
                  L"CustomDumpFlags", "global", 6, "own", "(global)"}),
    vyrtest::CaseName());

} // namespace
