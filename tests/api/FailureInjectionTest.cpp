// Registry failures that Wine will not produce on demand, provoked by
// replacing entries of the DLL's import address table.
#include "tests/support/ImportPatch.h"
#include "tests/support/SetterFixture.h"

#include <memory>
#include <vector>

namespace {

using vyrtest::ImportPatch;
using vyrtest::RegValue;
using vyrtest::ValueMap;

// State shared with the replacement functions.
struct Faults {
    // The real functions, saved by SetUp so that the replacements can forward to them. They are
    // null until then, so the DLL must not be called between patching and saving.
    decltype(&RegSetValueExW) realSet = nullptr;
    decltype(&RegDeleteValueW) realDelete = nullptr;
    decltype(&RegCreateKeyExW) realCreate = nullptr;
    decltype(&RegCloseKey) realClose = nullptr;
    // A write fails only if setCode is not ERROR_SUCCESS and the value's name equals this one; the
    // other three codes apply to every call of their kind.
    std::wstring failValue;
    LSTATUS setCode = ERROR_SUCCESS;
    LSTATUS deleteCode = ERROR_SUCCESS;
    LSTATUS createCode = ERROR_SUCCESS;
    LSTATUS closeCode = ERROR_SUCCESS;
    // Handles in the order in which they were successfully opened and passed to close;
    // ExpectKeyClosedOnce compares the two lists.
    std::vector<HKEY> created;
    std::vector<HKEY> closed;
};
// Global because the replacements must have the exact Windows signatures, which leave no room for
// a context argument.
Faults g_faults;

// Refuses the write of one chosen value and forwards the rest. A refused write never reaches the
// registry, so the old data stays. The null test comes before the comparison, since a wstring must
// not be compared with a null pointer.
LSTATUS WINAPI FakeSetValue(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    if (g_faults.setCode != ERROR_SUCCESS && name != nullptr && g_faults.failValue == name) return g_faults.setCode;
    return g_faults.realSet(key, name, reserved, type, data, size);
}

// Fails regardless of the name, so one code covers both MinidumpsCount and DumpCount.
LSTATUS WINAPI FakeDeleteValue(HKEY key, LPCWSTR name) {
    if (g_faults.deleteCode != ERROR_SUCCESS) return g_faults.deleteCode;
    return g_faults.realDelete(key, name);
}

// An injected failure returns before the real call, so no key comes into being and the result
// handle is not written. Only handles that were really opened are recorded.
LSTATUS WINAPI FakeCreateKey(HKEY root, LPCWSTR name, DWORD reserved, LPWSTR cls, DWORD options, REGSAM sam,
                             LPSECURITY_ATTRIBUTES sa, PHKEY result, LPDWORD disposition) {
    if (g_faults.createCode != ERROR_SUCCESS) return g_faults.createCode;
    const LSTATUS status = g_faults.realCreate(root, name, reserved, cls, options, sam, sa, result, disposition);
    if (status == ERROR_SUCCESS) g_faults.created.push_back(*result);
    return status;
}

// Records every handle, even one that was never opened, so that a stray or repeated close shows up
// in the list.
LSTATUS WINAPI FakeCloseKey(HKEY key) {
    g_faults.closed.push_back(key);
    // The handle is released either way, so the test leaks nothing.
    const LSTATUS status = g_faults.realClose(key);
    return g_faults.closeCode != ERROR_SUCCESS ? g_faults.closeCode : status;
}

// Runs the setters with four registry imports of the DLL replaced. A test seeds old values, arms a
// code in g_faults, calls a setter and then checks the result, the stored values and the handles.
class FailureInjection : public vyrtest::SetterTest {
protected:
    void SetUp() override {
        SetterTest::SetUp();
        // Wipes the saved function pointers too, so they have to be fetched again below.
        g_faults = Faults{};
        HMODULE dll = vyrtest::ProductModule();
        patches_.push_back(std::make_unique<ImportPatch>(dll, "advapi32.dll", "RegSetValueExW",
                                                         reinterpret_cast<const void*>(&FakeSetValue)));
        patches_.push_back(std::make_unique<ImportPatch>(dll, "advapi32.dll", "RegDeleteValueW",
                                                         reinterpret_cast<const void*>(&FakeDeleteValue)));
        patches_.push_back(std::make_unique<ImportPatch>(dll, "advapi32.dll", "RegCreateKeyExW",
                                                         reinterpret_cast<const void*>(&FakeCreateKey)));
        patches_.push_back(std::make_unique<ImportPatch>(dll, "advapi32.dll", "RegCloseKey",
                                                         reinterpret_cast<const void*>(&FakeCloseKey)));
        // Checked before the saved functions are fetched: without a working patch a test would
        // exercise the real registry call and prove nothing.
        for (const auto& patch : patches_) ASSERT_TRUE(patch->Installed());
        // The indexes follow the order of the push_back calls above, and the two must change
        // together.
        g_faults.realSet = patches_[0]->Original<decltype(&RegSetValueExW)>();
        g_faults.realDelete = patches_[1]->Original<decltype(&RegDeleteValueW)>();
        g_faults.realCreate = patches_[2]->Original<decltype(&RegCreateKeyExW)>();
        g_faults.realClose = patches_[3]->Original<decltype(&RegCloseKey)>();
    }

    void TearDown() override { patches_.clear(); }

    // A fresh start inside one test: keys gone, counters and patches anew.
    void Reset() {
        // The vector must be emptied first: SetUp appends, and its indexes 0 to 3 count from the
        // front, so leftover patches would be taken for the new ones.
        TearDown();
        SetUp();
    }

    // The key the operation opened was closed once, and nothing else.
    static void ExpectKeyClosedOnce() {
        // Asserted rather than expected, because front() on an empty vector is undefined.
        ASSERT_EQ(g_faults.created.size(), 1u);
        // Comparing the whole list checks the number of closes and the handle at once.
        EXPECT_EQ(g_faults.closed, std::vector<HKEY>{g_faults.created.front()});
    }

    std::vector<std::unique_ptr<ImportPatch>> patches_;
};

// Pairs with NewMemoryValues, which lists what this config must leave in the registry; change both
// together. The paths are literals, so the pointers stay valid after the return.
VyrDumps::Memory::Config NewMemoryConfig() {
    VyrDumps::Memory::Config config{};
    config.DumpFile = L"D:\\new.dmp";
    config.CrashDumpEnabled = 2;
    config.AlwaysKeepMemoryDump = true;
    config.AutoReboot = true;
    config.LogEvent = true;
    config.Overwrite = true;
    config.SendAlert = true;
    config.MinidumpsCount = 7;
    config.MiniDumps.Dir = L"D:\\newmini";
    return config;
}

ValueMap NewMemoryValues() {
    ValueMap values{{L"CrashDumpEnabled", RegValue::Dword(2)},
                    {L"DumpFile", RegValue::String(L"D:\\new.dmp")},
                    {L"MinidumpDir", RegValue::String(L"D:\\newmini")},
                    {L"MinidumpsCount", RegValue::Dword(7)}};
    // The five flags are true in the config and are expected as DWORD 1.
    for (const wchar_t* name : {L"AlwaysKeepMemoryDump", L"AutoReboot", L"LogEvent", L"Overwrite", L"SendAlert"})
        values[name] = RegValue::Dword(1);
    return values;
}

const VyrDumps::UserApps::Config kNewUserApps{L"D:\\newdumps", 4, 2};

ValueMap NewUserAppsValues() {
    return {{L"DumpFolder", RegValue::String(L"D:\\newdumps")},
            {L"DumpCount", RegValue::Dword(4)},
            {L"DumpType", RegValue::Dword(2)}};
}

// Each must differ from ERROR_SUCCESS, which the replacements read as "do not fail".
const LSTATUS kCodes[] = {ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY, ERROR_NO_SYSTEM_RESOURCES, ERROR_KEY_DELETED};

// Values before the failing one hold the new data, the failing one and
// all after it keep the old.
ValueMap ExpectedAfterFailure(const ValueMap& oldValues, const ValueMap& newValues, const wchar_t* const* order,
                              size_t count, size_t failing) {
    ValueMap expected;
    // With three names and failing = 1, the first holds new data and the other two old. This
    // relies on order being the order in which the setter writes. A name missing from the map it
    // is taken from makes at() throw.
    for (size_t i = 0; i < count; ++i) expected[order[i]] = i < failing ? newValues.at(order[i]) : oldValues.at(order[i]);
    return expected;
}

// Makes each value in turn the failing one, with fresh keys every time. The setter must return the
// injected code, also leave it as the last error, stop writing at that point and still close its
// key.
TEST_F(FailureInjection, MemorySetStopsAtEachFailingWrite) {
    const size_t count = std::size(vyrtest::kMemoryValueNames);
    for (size_t failing = 0; failing < count; ++failing) {
        const wchar_t* name = vyrtest::kMemoryValueNames[failing];
        // Copies the wide name character by character into a narrow string for the trace, which
        // works because value names are plain ASCII.
        SCOPED_TRACE(std::string(name, name + wcslen(name)));
        Reset();
        const ValueMap old = vyrtest::OldMemoryValues();
        // Seeding has to follow Reset, which removes the keys.
        Seed(vyrtest::kCrashControl, old);
        g_faults.failValue = name;
        // The codes rotate with the position: the value at index 5 gets kCodes[1], since 5 % 4 is
        // 1.
        g_faults.setCode = kCodes[failing % std::size(kCodes)];

        EXPECT_EQ(VyrDumps::Memory::Config::Set(NewMemoryConfig()), static_cast<unsigned long>(g_faults.setCode));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(g_faults.setCode));
        ExpectValues(vyrtest::kCrashControl,
                     ExpectedAfterFailure(old, NewMemoryValues(), vyrtest::kMemoryValueNames, count, failing));
        ExpectKeyClosedOnce();
    }
}

// The same sweep over the LocalDumps values, again relying on the name list being in write order.
TEST_F(FailureInjection, UserAppsSetStopsAtEachFailingWrite) {
    const size_t count = std::size(vyrtest::kUserAppsValueNames);
    for (size_t failing = 0; failing < count; ++failing) {
        const wchar_t* name = vyrtest::kUserAppsValueNames[failing];
        SCOPED_TRACE(std::string(name, name + wcslen(name)));
        Reset();
        const ValueMap old = vyrtest::OldUserAppsValues();
        Seed(vyrtest::kLocalDumps, old);
        g_faults.failValue = name;
        g_faults.setCode = kCodes[failing % std::size(kCodes)];

        EXPECT_EQ(VyrDumps::UserApps::Config::Set(kNewUserApps), static_cast<unsigned long>(g_faults.setCode));
        ExpectValues(vyrtest::kLocalDumps,
                     ExpectedAfterFailure(old, NewUserAppsValues(), vyrtest::kUserAppsValueNames, count, failing));
        ExpectKeyClosedOnce();
    }
}

// A count of 0 asks for the stored count to be deleted. When that is refused, both setters must
// still report success and go on with their other values, and the seeded 9 survives.
TEST_F(FailureInjection, FailedCountDeletionIsIgnored) {
    Seed(vyrtest::kCrashControl, {{L"MinidumpsCount", RegValue::Dword(9)}});
    Seed(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(9)}});
    g_faults.deleteCode = ERROR_ACCESS_DENIED;

    VyrDumps::Memory::Config memory = NewMemoryConfig();
    memory.MinidumpsCount = 0;
    EXPECT_EQ(VyrDumps::Memory::Config::Set(memory), 0u);
    ValueMap expectedMemory = NewMemoryValues();
    // The one difference from a normal run: the seeded 9 is still there because its deletion was
    // refused.
    expectedMemory[L"MinidumpsCount"] = RegValue::Dword(9);
    ExpectValues(vyrtest::kCrashControl, expectedMemory);

    VyrDumps::UserApps::Config userApps = kNewUserApps;
    userApps.DumpCount = 0;
    EXPECT_EQ(VyrDumps::UserApps::Config::Set(userApps), 0u);
    // No DumpFolder is expected: with a count of 0 the folder passed in is not stored, while
    // DumpType still is.
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(9)}, {L"DumpType", RegValue::Dword(2)}});
}

TEST_F(FailureInjection, FailedCloseKeepsTheDecidedResult) {
    // The replacement closes the handle for real and only reports this code, so the calls that
    // follow work normally.
    g_faults.closeCode = ERROR_INVALID_HANDLE;
    EXPECT_EQ(VyrDumps::Memory::Config::Set(NewMemoryConfig()), 0u);
    ExpectValues(vyrtest::kCrashControl, NewMemoryValues());
    EXPECT_EQ(VyrDumps::UserApps::Config::Set(kNewUserApps), 0u);
    ExpectValues(vyrtest::kLocalDumps, NewUserAppsValues());

    // The close code is still armed, so this call meets two failures. The earlier one, from the
    // write, must be returned, not ERROR_INVALID_HANDLE.
    g_faults.failValue = L"DumpType";
    g_faults.setCode = ERROR_KEY_DELETED;
    EXPECT_EQ(VyrDumps::UserApps::Config::Set(kNewUserApps), static_cast<unsigned long>(ERROR_KEY_DELETED));
}

TEST_F(FailureInjection, FailedKeyCreationWritesNothing) {
    // The real create is never reached, so there is neither a handle to close nor a key to find
    // afterwards.
    g_faults.createCode = ERROR_NO_SYSTEM_RESOURCES;
    EXPECT_EQ(VyrDumps::Memory::Config::Set(NewMemoryConfig()), static_cast<unsigned long>(ERROR_NO_SYSTEM_RESOURCES));
    EXPECT_EQ(VyrDumps::UserApps::Config::Set(kNewUserApps), static_cast<unsigned long>(ERROR_NO_SYSTEM_RESOURCES));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SYSTEM_RESOURCES));
    EXPECT_TRUE(g_faults.closed.empty()) << "no key was opened, none may be closed";
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl));
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps));
}

} // namespace
