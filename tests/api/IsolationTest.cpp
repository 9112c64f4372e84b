// The test harness itself: HKEY_LOCAL_MACHINE of this process is a private
// key, so parallel tests never meet each other or the prefix's hive.
#include "tests/support/Isolation.h"
#include "tests/support/SetterFixture.h"

namespace {

using vyrtest::RegValue;

// Adds nothing to the shared fixture; it only gives these checks of the fixture a suite of their
// own.
class Isolation : public vyrtest::SetterTest {};

TEST_F(Isolation, WritesThroughLocalMachineLandUnderThePrivateKey) {
    // Stops before the setter is called if no private root exists, so nothing is written without
    // one.
    ASSERT_FALSE(vyrtest::PrivateRootPath().empty());
    // The process id makes the text unique, so a value left by another process cannot match.
    const std::wstring marker = L"D:\\isolation-" + std::to_wstring(GetCurrentProcessId()) + L".dmp";
    VyrDumps::Memory::Config config{};
    config.DumpFile = marker.c_str();
    config.MiniDumps.Dir = L"D:\\mini";
    ASSERT_EQ(VyrDumps::Memory::Config::Set(config), 0u);

    const std::wstring privateKey = vyrtest::PrivateRootPath() + L"\\" + vyrtest::kCrashControl;
    // Reads the value by its full path under the current user, which does not depend on the
    // redirection being tested.
    EXPECT_EQ(vyrtest::ReadValue(HKEY_CURRENT_USER, privateKey, L"DumpFile"), RegValue::String(marker));

    vyrtest::RealLocalMachine real;
    EXPECT_NE(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, L"DumpFile"), RegValue::String(marker));
}

TEST(IsolationFolder, TestsRunInAPrivateFolder) {
    wchar_t current[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
    // On success the returned length excludes the terminating null, so it gives exactly the path.
    EXPECT_EQ(std::wstring(current, length), vyrtest::WorkDirectory());
    // The process id in the path keeps the folders of tests running in parallel apart.
    EXPECT_NE(vyrtest::WorkDirectory().find(std::to_wstring(GetCurrentProcessId())), std::wstring::npos);
}

} // namespace
