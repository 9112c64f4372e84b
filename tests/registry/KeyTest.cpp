// Registry::Key against the real (isolated) registry.
#include "tests/support/CaseName.h"
#include "tests/support/Files.h"
#include "tests/support/ImportPatch.h"
#include "tests/support/Isolation.h"
#include "common/registry/Key.h"
#include "base/trace/ModuleTrace.h"
#include "tests/support/RegistryHelpers.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <stdexcept>
#include <string>

namespace {

const wchar_t kTestKey[] = L"Software\\VyrKeyTest";

class KeyTest : public ::testing::Test {
protected:
    void SetUp() override { vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kTestKey); }
};

TEST_F(KeyTest, CloseWithoutOpenKeyReturns2AndKeepsLastError) {
    Registry::Key key(Registry::RootKey::LocalMachine);
    SetLastError(0x1234);
    EXPECT_EQ(key.Close(), 2);
    EXPECT_EQ(GetLastError(), 0x1234u);
}

TEST_F(KeyTest, CreateThenOpenThenCloseTwice) {
    Registry::Key key(Registry::RootKey::LocalMachine);
    EXPECT_EQ(key.CreateSubKey(kTestKey, KEY_SET_VALUE), 1) << "created";
    EXPECT_TRUE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, kTestKey));
    EXPECT_EQ(key.CreateSubKey(kTestKey, KEY_SET_VALUE), 2) << "opened";
    EXPECT_EQ(key.Close(), 1);
    EXPECT_EQ(key.Close(), 2);
}

struct BadName {
    const char* name;
    const wchar_t* keyName;
};

class KeyBadName : public KeyTest, public ::testing::WithParamInterface<BadName> {};

TEST_P(KeyBadName, Returns0WithLastError87) {
    Registry::Key key(Registry::RootKey::LocalMachine);
    SetLastError(0);
    EXPECT_EQ(key.CreateSubKey(GetParam().keyName, KEY_SET_VALUE), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(key.Handle(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Names, KeyBadName, ::testing::Values(BadName{"Null", nullptr}, BadName{"Empty", L""}),
                         vyrtest::CaseName());

TEST_F(KeyTest, RootIdsOfTheTable) {
    for (auto id : {Registry::RootKey::LocalMachine, Registry::RootKey::CurrentUser, Registry::RootKey::ClassesRoot})
        EXPECT_NO_THROW(Registry::Key{id});
    EXPECT_EQ(Registry::GetRootKey(Registry::RootKey::LocalMachine), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(Registry::GetRootKey(Registry::RootKey::CurrentUser), HKEY_CURRENT_USER);
    EXPECT_EQ(Registry::GetRootKey(Registry::RootKey::ClassesRoot), HKEY_CLASSES_ROOT);
}

TEST_F(KeyTest, UnknownRootIdRaisesOutOfRange) {
    EXPECT_THROW(Registry::Key{static_cast<Registry::RootKey>(3)}, std::out_of_range);
    EXPECT_THROW(Registry::Key{static_cast<Registry::RootKey>(-1)}, std::out_of_range);
}

// Import-table stand-ins for the registry calls of this executable.
struct Calls {
    decltype(&RegCreateKeyExW) realCreate = nullptr;
    decltype(&RegCloseKey) realClose = nullptr;
    DWORD forcedDisposition = 0;
    LSTATUS createCode = ERROR_SUCCESS;
    LSTATUS closeCode = ERROR_SUCCESS;
    int closes = 0;
};
Calls g_calls;

LSTATUS WINAPI FakeCreateKey(HKEY root, LPCWSTR name, DWORD reserved, LPWSTR cls, DWORD options, REGSAM sam,
                             LPSECURITY_ATTRIBUTES sa, PHKEY result, LPDWORD disposition) {
    if (g_calls.createCode != ERROR_SUCCESS) {
        *result = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0xDEAD));  // junk a failing call may leave
        return g_calls.createCode;
    }
    const LSTATUS status = g_calls.realCreate(root, name, reserved, cls, options, sam, sa, result, disposition);
    if (g_calls.forcedDisposition != 0) *disposition = g_calls.forcedDisposition;
    return status;
}

LSTATUS WINAPI FakeCloseKey(HKEY key) {
    ++g_calls.closes;
    if (g_calls.closeCode != ERROR_SUCCESS) return g_calls.closeCode;
    return g_calls.realClose(key);
}

class KeyFaults : public KeyTest {
protected:
    void SetUp() override {
        KeyTest::SetUp();
        g_calls = Calls{};
        g_calls.realCreate = create_.Original<decltype(&RegCreateKeyExW)>();
        g_calls.realClose = close_.Original<decltype(&RegCloseKey)>();
        ASSERT_TRUE(create_.Installed() && close_.Installed());
    }

    vyrtest::ImportPatch create_{GetModuleHandleW(nullptr), "advapi32.dll", "RegCreateKeyExW",
                                 reinterpret_cast<const void*>(&FakeCreateKey)};
    vyrtest::ImportPatch close_{GetModuleHandleW(nullptr), "advapi32.dll", "RegCloseKey",
                                reinterpret_cast<const void*>(&FakeCloseKey)};
};

TEST_F(KeyFaults, CreateSubKeyClosesTheKeyItHolds) {
    Registry::Key key(Registry::RootKey::LocalMachine);
    ASSERT_EQ(key.CreateSubKey(kTestKey, KEY_SET_VALUE), 1);
    HKEY first = key.Handle();
    ASSERT_EQ(key.CreateSubKey(L"Software\\VyrKeyTest\\Second", KEY_SET_VALUE), 1);
    EXPECT_EQ(g_calls.closes, 1) << "the first key is closed before the second opens";
    EXPECT_NE(key.Handle(), nullptr);
    static_cast<void>(first);
}

TEST_F(KeyFaults, UnexpectedDispositionCountsAsOpened) {
    Registry::Key key(Registry::RootKey::LocalMachine);
    g_calls.forcedDisposition = 7;
    EXPECT_EQ(key.CreateSubKey(kTestKey, KEY_SET_VALUE), 2);
    EXPECT_NE(key.Handle(), nullptr);
}

TEST_F(KeyFaults, FailedCreateLeavesNoHandleAndSetsTheCode) {
    Registry::Key key(Registry::RootKey::LocalMachine);
    g_calls.createCode = ERROR_NO_SYSTEM_RESOURCES;
    SetLastError(0);
    EXPECT_EQ(key.CreateSubKey(kTestKey, KEY_SET_VALUE), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SYSTEM_RESOURCES));
    EXPECT_EQ(key.Handle(), nullptr) << "whatever the failing call left is not kept";
    EXPECT_EQ(key.Close(), 2);
    EXPECT_EQ(g_calls.closes, 0);
}

TEST_F(KeyFaults, FailedCloseKeepsTheKeyOpenAndSetsTheCode) {
    Registry::Key key(Registry::RootKey::LocalMachine);
    ASSERT_EQ(key.CreateSubKey(kTestKey, KEY_SET_VALUE), 1);
    HKEY held = key.Handle();
    g_calls.closeCode = ERROR_INVALID_HANDLE;
    SetLastError(0);
    EXPECT_EQ(key.Close(), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(key.Handle(), held);
    g_calls.closeCode = ERROR_SUCCESS;
    EXPECT_EQ(key.Close(), 1);
}

decltype(&RegOpenKeyExW) g_realOpen = nullptr;

// Wine checks no DELETE right when a key is opened: the refusal comes from
// the import table for every name with a line break.
LSTATUS WINAPI RefusingOpen(HKEY root, LPCWSTR name, DWORD options, REGSAM sam, PHKEY result) {
    if (name != nullptr && std::wcschr(name, L'\r') != nullptr) return ERROR_ACCESS_DENIED;
    return g_realOpen(root, name, options, sam, result);
}

// A name the caller gave reaches a record with its control characters
// escaped, so that it ends no line of the log: each quoting record, its key
// refused to the caller.
TEST_F(KeyTest, NamesInRecordsHaveTheirControlCharactersEscaped) {
    vyrtest::ImportPatch open(GetModuleHandleW(nullptr), "advapi32.dll", "RegOpenKeyExW",
                              reinterpret_cast<const void*>(&RefusingOpen));
    ASSERT_TRUE(open.Installed());
    g_realOpen = open.Original<decltype(&RegOpenKeyExW)>();
    const wchar_t trace[] = L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace";
    vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, trace);
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, trace, L"EnableMask", vyrtest::RegValue::Dword(8));
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, trace, L"ParamsMask", vyrtest::RegValue::Dword(0x0001));
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, trace, L"TracePath", vyrtest::RegValue::String(vyrtest::WorkDirectory(), REG_SZ));
    ASSERT_TRUE(GetModuleTrace().Reload());

    const std::wstring child = L"a\r\nE> [Forged]\t\x7F\x9F\x01z";
    const std::wstring denied = std::wstring(kTestKey) + L"\\" + child;
    ASSERT_TRUE(vyrtest::RestrictKey(HKEY_LOCAL_MACHINE, denied, KEY_READ));
    Registry::Key key(Registry::RootKey::LocalMachine);
    EXPECT_EQ(key.CreateSubKey(denied.c_str(), KEY_SET_VALUE), 0);
    EXPECT_EQ(key.OpenSubKey(denied.c_str(), KEY_SET_VALUE), 0);
    ASSERT_EQ(key.OpenSubKey(kTestKey, KEY_READ), 1);
    EXPECT_FALSE(key.DeleteSubKeyTree(child.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, denied);

    const std::string shown = "a\\x0D\\x0AE> [Forged]\\x09\\x7F\\x9F\\x01z";
    EXPECT_EQ(vyrtest::ReadBytes(vyrtest::WorkDirectory() + L"\\VyrDumpConfigApi.log"),
              "E> [Registry::Key::CreateSubKey] RegCreateKeyEx(KeyName: \"Software\\VyrKeyTest\\" + shown +
                  "\", AccessRights: 0x00000002), 0x00000005\r\n"
                  "E> [Registry::Key::OpenSubKey] RegOpenKeyEx(KeyName: \"Software\\VyrKeyTest\\" + shown +
                  "\", AccessRights: 0x00000002), 0x00000005\r\n"
                  "E> [Registry::Key::DeleteSubKeyTree] RegDeleteTree(SubKeyName: \"" + shown + "\"), 0x00000005\r\n");
}

} // namespace
