// A key whose DACL refuses writing: the registry's own code comes back and
// nothing is written.
#include "tests/support/SetterFixture.h"

namespace {

using vyrtest::RegValue;

// Each test restricts one of two keys. TearDown lifts both restrictions, even after a failed
// assertion, so that later tests can write there again.
class AccessDenied : public vyrtest::SetterTest {
protected:
    void TearDown() override {
        vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl);
        vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps);
    }
};

TEST_F(AccessDenied, MemorySetReturnsTheRegistryCodeAndWritesNothing) {
    // Ends the test if the restriction fails, since Set would then write and the checks below
    // would say nothing about a refusal.
    ASSERT_TRUE(vyrtest::RestrictToReading(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl));
    VyrDumps::Memory::Config config{};
    config.DumpFile = L"D:\\dump.dmp";
    config.MiniDumps.Dir = L"D:\\mini";
    config.MinidumpsCount = 5;
    EXPECT_EQ(VyrDumps::Memory::Config::Set(config), ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Reads back every listed value, not just the first, so that a partial write before the
    // refusal would show too.
    for (const wchar_t* name : vyrtest::kMemoryValueNames)
        EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, name), RegValue::Absent());
}

TEST_F(AccessDenied, UserAppsSetReturnsTheRegistryCodeAndWritesNothing) {
    ASSERT_TRUE(vyrtest::RestrictToReading(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps));
    const VyrDumps::UserApps::Config config{L"D:\\dumps", 4, 2};
    EXPECT_EQ(VyrDumps::UserApps::Config::Set(config), ERROR_ACCESS_DENIED);
    for (const wchar_t* name : vyrtest::kUserAppsValueNames)
        EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps, name), RegValue::Absent());
}

} // namespace
