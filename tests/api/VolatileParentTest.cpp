// The settings must outlive a restart: every key the setters create is
// non-volatile, which a volatile parent refuses with 1021
// (ERROR_CHILD_MUST_BE_VOLATILE), traced with the key and the rights (with
// KEY_QUERY_VALUE where a link at the key's name is refused).
#include "tests/support/CaseName.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/SetterFixture.h"

#include <functional>
#include <string>

namespace {

// Each case creates a volatile key, lets one setter try to create its own key below it, and checks
// the refusal in three places: the return value, the thread's last error and the trace log. The
// parent is deleted before the test and again after it, since a key left from elsewhere would
// decide the outcome.
struct VolatileCase {
    const char* name;
    std::wstring parent;   // created volatile
    std::function<unsigned long()> call;
    std::string keyName;   // as the record quotes it
    const char* rights;
};

class VolatileParent : public vyrtest::SetterTest, public ::testing::WithParamInterface<VolatileCase> {
protected:
    void SetUp() override {
        vyrtest::RunInAProcessOfItsOwn();
        if (IsSkipped()) return;
        SetterTest::SetUp();
        TraceErrorsToWorkFolder();
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, GetParam().parent);
    }
    void TearDown() override { vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, GetParam().parent); }
};

TEST_P(VolatileParent, RefusesTheNonVolatileKey) {
    const VolatileCase& c = GetParam();
    ASSERT_TRUE(vyrtest::CreateVolatileKey(HKEY_LOCAL_MACHINE, c.parent));
    EXPECT_EQ(c.call(), static_cast<unsigned long>(ERROR_CHILD_MUST_BE_VOLATILE));
    // Read before WorkLog, whose file access may change the last error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CHILD_MUST_BE_VOLATILE));
    EXPECT_EQ(WorkLog(),
              "E> [Registry::Key::CreateSubKey] RegCreateKeyEx(KeyName: \"" + c.keyName + "\", AccessRights: " +
                  c.rights + "), 0x000003FD\r\n");
}

// Both strings are set because a null or empty one is refused with 87 before the registry is
// touched.
VyrDumps::Memory::Config Memory() {
    VyrDumps::Memory::Config config{};
    config.DumpFile = L"D:\\memory.dmp";
    config.MiniDumps.Dir = L"D:\\mini";
    return config;
}

VyrDumps::UserApps::AppConfig App() {
    VyrDumps::UserApps::AppConfig config{};
    config.Size = sizeof config;
    config.ExeName = L"app.exe";
    config.DumpType = 1;
    return config;
}

// The log is compared as bytes, so these are narrow, and they keep the letter case in which the
// setters pass the names. The wide constants are reached through vyrtest::.
const std::string kCrashControl = "System\\CurrentControlSet\\Control\\CrashControl";
const std::string kLocalDumps = "SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";

INSTANTIATE_TEST_SUITE_P(
    Setters, VolatileParent,
    ::testing::Values(
        VolatileCase{"Memory", L"System\\CurrentControlSet\\Control",
                     [] { return VyrDumps::Memory::Config::Set(Memory()); }, kCrashControl, "0x00000002"},
        VolatileCase{"UserApps", L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting",
                     [] { return VyrDumps::UserApps::Config::Set({L"D:\\dumps", 1, 1}); }, kLocalDumps, "0x00000102"},
        VolatileCase{"App", vyrtest::kLocalDumps, [] { return VyrDumps::UserApps::AppConfig::Set(App()); },
                     kLocalDumps + "\\app.exe", "0x00000103"},
        VolatileCase{"DumpFile", L"System\\CurrentControlSet\\Control",
                     [] {
                         const VyrDumps::Memory::DumpFileConfig config{sizeof config, L"D:\\d.sys", 1, 0, 0};
                         return VyrDumps::Memory::DumpFileConfig::Set(config);
                     },
                     kCrashControl, "0x00000003"}),
    vyrtest::CaseName());

} // namespace
