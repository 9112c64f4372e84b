// Registry::Record writing and deleting values of an open key.
#include "tests/support/ImportPatch.h"
#include "common/registry/Key.h"
#include "common/registry/Record.h"
#include "tests/support/RegistryHelpers.h"

#include <gtest/gtest.h>

namespace {

using vyrtest::RegValue;

const wchar_t kTestKey[] = L"Software\\VyrRecordTest";

int g_setCalls = 0;
decltype(&RegSetValueExW) g_realSet = nullptr;

LSTATUS WINAPI CountingSetValue(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    ++g_setCalls;
    return g_realSet(key, name, reserved, type, data, size);
}

class RecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kTestKey);
        ASSERT_NE(key_.CreateSubKey(kTestKey, KEY_SET_VALUE), 0);
        g_setCalls = 0;
        g_realSet = patch_.Original<decltype(&RegSetValueExW)>();
        ASSERT_TRUE(patch_.Installed());
    }

    static RegValue Stored(const wchar_t* name) { return vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kTestKey, name); }

    Registry::Key key_{Registry::RootKey::LocalMachine};
    vyrtest::ImportPatch patch_{GetModuleHandleW(nullptr), "advapi32.dll", "RegSetValueExW",
                                reinterpret_cast<const void*>(&CountingSetValue)};
};

TEST_F(RecordTest, WritesDwordsAndStringsOfBothTypes) {
    Registry::Record record(key_);
    EXPECT_TRUE(record.SetValue(L"Number", DWORD{0xA1B2C3D4}));
    EXPECT_TRUE(record.SetValue(L"Expand", L"%SystemRoot%\\x", true));
    EXPECT_TRUE(record.SetValue(L"Plain", L"plain", false));
    EXPECT_TRUE(record.SetValue(L"Empty", L"", true));
    EXPECT_EQ(Stored(L"Number"), RegValue::Dword(0xA1B2C3D4));
    EXPECT_EQ(Stored(L"Expand"), RegValue::String(L"%SystemRoot%\\x", REG_EXPAND_SZ));
    EXPECT_EQ(Stored(L"Plain"), RegValue::String(L"plain", REG_SZ));
    EXPECT_EQ(Stored(L"Empty"), (RegValue{true, REG_EXPAND_SZ, {0, 0}})) << "the terminator alone, 2 bytes";
}

TEST_F(RecordTest, NullStringIsRefusedWithoutARegistryCall) {
    Registry::Record record(key_);
    SetLastError(0);
    EXPECT_FALSE(record.SetValue(L"Null", nullptr, true));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(g_setCalls, 0);
    EXPECT_EQ(Stored(L"Null"), RegValue::Absent());
}

TEST_F(RecordTest, DeleteValue) {
    Registry::Record record(key_);
    ASSERT_TRUE(record.SetValue(L"Gone", DWORD{1}));
    EXPECT_TRUE(record.DeleteValue(L"Gone"));
    EXPECT_EQ(Stored(L"Gone"), RegValue::Absent());
    SetLastError(0);
    EXPECT_FALSE(record.DeleteValue(L"Gone")) << "a missing value is a failure";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RecordTest, WriteToAKeyOpenedWithoutSetValueAccessFails) {
    Registry::Key readOnly(Registry::RootKey::LocalMachine);
    ASSERT_NE(readOnly.CreateSubKey(kTestKey, KEY_QUERY_VALUE), 0);
    Registry::Record record(readOnly);
    SetLastError(0);
    EXPECT_FALSE(record.SetValue(L"Denied", DWORD{1}));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(RecordTest, RecordWithoutOpenKeyIsRefused) {
    Registry::Key fresh(Registry::RootKey::LocalMachine);
    EXPECT_ANY_THROW(Registry::Record{fresh});
    ASSERT_EQ(key_.Close(), 1);
    EXPECT_ANY_THROW(Registry::Record{key_}) << "a closed key is no open key";
}

} // namespace
