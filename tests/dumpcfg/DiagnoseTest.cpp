// diagnose: findings with severities, the exit status naming the highest, and
// nothing a user wrote printed raw.
#include "CaseName.h"
#include "DumpCfgFixture.h"

namespace {

using namespace dumpcfgtest;

const wchar_t kAeDebug[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";
const wchar_t kWer[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting";
const wchar_t kWerPolicy[] = L"SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Error Reporting";
const wchar_t kUserLocalDumps[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";

void Write32(const std::wstring& key, const std::wstring& name, const RegValue& value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                        &handle, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(handle, name.c_str(), 0, value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
    RegCloseKey(handle);
}

// Wine's prefix sets AeDebug Auto 1 with winedbg; each test starts without it
// and puts back what the prefix had.
class DumpCfgFindings : public DumpCfg {
protected:
    void SetUp() override {
        DumpCfg::SetUp();
        savedAuto_ = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kAeDebug, L"Auto");
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kAeDebug, L"Auto", RegValue::String(L"0", REG_SZ));
    }
    void TearDown() override {
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kAeDebug, L"Auto", savedAuto_);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kAeDebug, KEY_WOW64_32KEY, 0);
        HKEY aeDebug32 = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAeDebug, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &aeDebug32) == ERROR_SUCCESS) {
            RegDeleteValueW(aeDebug32, L"Auto");
            RegDeleteValueW(aeDebug32, L"Debugger");
            RegCloseKey(aeDebug32);
        }
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kWer, L"Disabled", RegValue::Absent());
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kWerPolicy);
        vyrtest::DeleteKeyTree(HKEY_CURRENT_USER, kUserLocalDumps);
        DumpCfg::TearDown();
    }

    static const nlohmann::json* Find(const nlohmann::json& findings, const std::string& key, const std::string& value) {
        for (const auto& f : findings)
            if (f.at("key") == key && (value.empty() ? f.at("value").is_null() : f.at("value") == value)) return &f;
        return nullptr;
    }

private:
    RegValue savedAuto_;
};

struct FindingCase {
    const char* name;
    void (*setup)();
    std::string key, value, severity, mention;
    unsigned long exitCode;
};

class DumpCfgFinding : public DumpCfgFindings, public ::testing::WithParamInterface<FindingCase> {};

TEST_P(DumpCfgFinding, IsReportedWithItsSeverityAndTheExitStatusSaysTheHighest) {
    const FindingCase& c = GetParam();
    c.setup();
    const auto run = Dumpcfg(L"diagnose --json");
    const auto text = Dumpcfg(L"diagnose");
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_EQ(text.exitCode, c.exitCode) << text.out;
    const auto doc = nlohmann::json::parse(run.out);
    const nlohmann::json* f = Find(doc.at("findings"), c.key, c.value);
    ASSERT_NE(f, nullptr) << run.out;
    EXPECT_EQ(f->at("severity"), c.severity);
    EXPECT_NE((f->at("message").get<std::string>() + " " + f->at("data").get<std::string>()).find(c.mention),
              std::string::npos)
        << f->dump();
}

const std::string kWerShown = "HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting";

INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgFinding,
    ::testing::Values(
        FindingCase{"NothingAboveInfo", [] {}, kLocalDumpsShown, "", "info", "not configured", 0},
        FindingCase{"AutomaticDebugger32Bit",
                    [] {
                        Write32(kAeDebug, L"Auto", RegValue::String(L"1", REG_SZ));
                        Write32(kAeDebug, L"Debugger", RegValue::String(L"dbg32.exe -p %ld", REG_SZ));
                    },
                    "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug (32-bit view)", "Debugger", "warning",
                    "32-bit application", kExitWarnings},
        FindingCase{"WerDisabled",
                    [] { vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kWer, L"Disabled", RegValue::Dword(1)); },
                    kWerShown, "Disabled", "error", "disabled for the machine", kExitErrors},
        FindingCase{"WerDisabledByPolicy",
                    [] { vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kWerPolicy, L"Disabled", RegValue::Dword(1)); },
                    "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Error Reporting", "Disabled", "error",
                    "disabled by policy", kExitErrors},
        FindingCase{"WrongTypeInCrashControl",
                    [] { vyrtest::WriteValue(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, L"CrashDumpEnabled", RegValue::String(L"2", REG_SZ)); },
                    kCrashControlShown, "CrashDumpEnabled", "error", "wrong type", kExitErrors},
        FindingCase{"WrongTypeInLocalDumps",
                    [] { vyrtest::WriteValue(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps, L"DumpFolder", RegValue::Dword(1)); },
                    kLocalDumpsShown, "DumpFolder", "error", "wrong type", kExitErrors},
        FindingCase{"WrongTypeInAnApplicationKey",
                    [] {
                        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, std::wstring(vyrtest::kLocalDumps) + L"\\app.exe", L"DumpCount",
                                            RegValue::String(L"3", REG_SZ));
                    },
                    kLocalDumpsShown + "\\app.exe", "DumpCount", "error", "wrong type", kExitErrors},
        FindingCase{"UnreadableKey",
                    [] {
                        vyrtest::RestrictKey(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, KEY_SET_VALUE);
                    },
                    kCrashControlShown, "", "error", "5 (0x00000005)", kExitErrors}),
    vyrtest::CaseName());

// HKCU is anyone's to write: an escape sequence there must not reach the terminal.
TEST_F(DumpCfgFindings, PrintsNoControlCharacterAndNamesTheDefaultValue) {
    vyrtest::WriteValue(HKEY_CURRENT_USER, kUserLocalDumps, L"Dump\x1B[2JType", RegValue::String(L"\x1B]0;owned\x07", REG_SZ));
    vyrtest::WriteValue(HKEY_CURRENT_USER, kUserLocalDumps, L"", RegValue::String(L"x\ny", REG_SZ));
    for (const wchar_t* arguments : {L"diagnose", L"diagnose --json"}) {
        const auto run = Dumpcfg(arguments);
        EXPECT_EQ(run.exitCode, kExitWarnings) << run.err;
        for (char c : run.out)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n') << "control character "
                                                                                            << int{c} << " in\n" << run.out;
        EXPECT_NE(run.out.find("Dump<U+001B>[2JType"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("REG_SZ <U+001B>]0;owned<U+0007>"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("(default)"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("x<U+000A>y"), std::string::npos) << "a value's line break is no line of output";
        EXPECT_EQ(run.out.find(" =  = "), std::string::npos) << run.out;
    }
}

// show and plans print registry text the same way.
TEST_F(DumpCfgFindings, ShowAndPlansEscapeControlCharacters) {
    Seed(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::String(L"D:\\\x1B[31mred")}, {L"Note\x1B", RegValue::Dword(1)}});
    for (const wchar_t* arguments : {L"show", L"user-apps --dump-folder D:\\x --dry-run"}) {
        const auto run = Dumpcfg(arguments);
        EXPECT_EQ(run.exitCode, 0u) << run.err;
        EXPECT_EQ(run.out.find('\x1B'), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("D:\\<U+001B>[31mred"), std::string::npos) << run.out;
    }
}

} // namespace
