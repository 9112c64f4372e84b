// A key whose DACL refuses writing: the registry's own code comes back and
// nothing is written.
#include "SetterFixture.h"

#include <aclapi.h>

namespace {

using vyrtest::RegValue;

// Everyone may read the key and change its DACL back, nothing more.
void RestrictKey(const wchar_t* keyName) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = KEY_READ | WRITE_DAC | DELETE;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
    PACL acl = nullptr;
    ASSERT_EQ(SetEntriesInAclW(1, &access, nullptr, &acl), ERROR_SUCCESS);
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &sd), ERROR_SUCCESS);
    LocalFree(acl);
    FreeSid(everyone);
    RegCloseKey(key);
}

class AccessDenied : public vyrtest::SetterTest {
protected:
    void TearDown() override {
        // A null DACL gives the key back to everyone, so it can be removed.
        for (const wchar_t* keyName : {vyrtest::kCrashControl, vyrtest::kLocalDumps}) {
            HKEY key = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, WRITE_DAC | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
                continue;
            SECURITY_DESCRIPTOR sd;
            InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
            SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE);
            RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &sd);
            RegCloseKey(key);
        }
    }
};

TEST_F(AccessDenied, MemorySetReturnsTheRegistryCodeAndWritesNothing) {
    RestrictKey(vyrtest::kCrashControl);
    VyrDumps::Memory::Config config{};
    config.DumpFile = L"D:\\dump.dmp";
    config.MiniDumps.Dir = L"D:\\mini";
    config.MinidumpsCount = 5;
    EXPECT_EQ(VyrDumps::Memory::Config::Set(config), ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    for (const wchar_t* name : vyrtest::kMemoryValueNames)
        EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, name), RegValue::Absent());
}

TEST_F(AccessDenied, UserAppsSetReturnsTheRegistryCodeAndWritesNothing) {
    RestrictKey(vyrtest::kLocalDumps);
    const VyrDumps::UserApps::Config config{L"D:\\dumps", 4, 2};
    EXPECT_EQ(VyrDumps::UserApps::Config::Set(config), ERROR_ACCESS_DENIED);
    for (const wchar_t* name : vyrtest::kUserAppsValueNames)
        EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps, name), RegValue::Absent());
}

} // namespace
