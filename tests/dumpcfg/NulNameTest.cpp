// Registry names that hold a NUL, made through the native API (the Win32
// calls take every name as a C string, so they would reach the shorter name
// before the NUL): every command that meets one refuses it, names it escaped,
// ends, and writes or deletes nothing.
#include "tests/support/CaseName.h"
#include "tests/dumpcfg/DumpCfgFixture.h"

#include <winternl.h>

#include <functional>

namespace {

using namespace dumpcfgtest;

// NTSTATUS-returning registry calls of ntdll that take a counted name.
struct Native {
    using CreateKey = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, ULONG, PUNICODE_STRING, ULONG, PULONG);
    using SetValue = LONG(NTAPI*)(HANDLE, PUNICODE_STRING, ULONG, ULONG, PVOID, ULONG);
    using DeleteKey = LONG(NTAPI*)(HANDLE);
    CreateKey createKey = nullptr;
    SetValue setValue = nullptr;
    DeleteKey deleteKey = nullptr;
    Native() {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        createKey = reinterpret_cast<CreateKey>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtCreateKey")));
        setValue = reinterpret_cast<SetValue>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtSetValueKey")));
        deleteKey = reinterpret_cast<DeleteKey>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtDeleteKey")));
    }
};

const Native& Nt() {
    static const Native native;
    return native;
}

UNICODE_STRING Counted(const std::wstring& name) {
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.data());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    return text;
}

// The key name below parent, whole (NULs and all), opened or created.
HANDLE NativeKey(const std::wstring& parent, const std::wstring& name) {
    HKEY above = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, parent.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                        &above, nullptr) != ERROR_SUCCESS)
        return nullptr;
    UNICODE_STRING counted = Counted(name);
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    attributes.RootDirectory = above;
    attributes.ObjectName = &counted;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    HANDLE key = nullptr;
    const LONG status = Nt().createKey(&key, KEY_ALL_ACCESS, &attributes, 0, nullptr, 0, nullptr);
    RegCloseKey(above);
    return status == 0 ? key : nullptr;
}

// A key whose name holds a NUL, deleted again at the end of the scope:
// RegDeleteTreeW, which the fixture cleans with, cannot reach it.
class NulKey {
public:
    NulKey(std::wstring parent, std::wstring name) : parent_(std::move(parent)), name_(std::move(name)) {
        HANDLE key = NativeKey(parent_, name_);
        made_ = key != nullptr;
        if (made_) CloseHandle(key);
    }
    ~NulKey() {
        if (HANDLE key = NativeKey(parent_, name_)) {
            Nt().deleteKey(key);
            CloseHandle(key);
        }
    }
    NulKey(const NulKey&) = delete;
    NulKey& operator=(const NulKey&) = delete;
    bool Made() const { return made_; }

private:
    std::wstring parent_, name_;
    bool made_ = false;
};

bool SetNulValue(const std::wstring& key, const std::wstring& name, DWORD data) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                        &handle, nullptr) != ERROR_SUCCESS)
        return false;
    UNICODE_STRING counted = Counted(name);
    const LONG status = Nt().setValue(handle, &counted, 0, REG_DWORD, &data, sizeof data);
    RegCloseKey(handle);
    return status == 0;
}

const std::wstring kNulValue(L"v\0x", 3), kNulKey(L"sub\0x", 5), kNulApp(L"A.exe\0x", 7);

// One place where such a name stands; the commands that meet it.
struct Planted {
    const char* name;
    std::wstring parent;   // the key that holds the name
    std::wstring nulName;
    bool isKey;
    std::string shown;     // the name as the refusal prints it
};

// One command and the exit it gives on meeting the name.
struct Command {
    const char* name;
    std::wstring arguments;   // {FILE}: the desired state below
    unsigned long exit;
};

const char kKeepV[] = R"({"version": 1, "apps": {"A.exe": {"dumpCount": 3, "otherValues": {"v": {"type": "REG_DWORD", "data": 1}}, "subkeys": {"sub": {"otherValues": {"w": {"type": "REG_DWORD", "data": 5}}}}}}})";

class DumpCfgNulName : public DumpCfg, public ::testing::WithParamInterface<Planted> {};

// A.exe holds a plain value v and a plain key sub (with w) beside the name
// with the NUL, whose shortened form is v or sub (or A.exe itself below
// LocalDumps): no run may end up at those.
TEST_P(DumpCfgNulName, IsRefusedByEveryCommandThatMeetsItAndNothingChanges) {
    const Planted& planted = GetParam();
    Seed(AppKeyPath(L"A.exe"), {{L"v", RegValue::Dword(1)}, {L"DumpCount", RegValue::Dword(2)}});
    Seed(AppKeyPath(L"A.exe\\sub"), {{L"w", RegValue::Dword(4)}});
    std::unique_ptr<NulKey> key;
    if (planted.isKey) {
        key = std::make_unique<NulKey>(planted.parent, planted.nulName);
        ASSERT_TRUE(key->Made());
    } else {
        ASSERT_TRUE(SetNulValue(planted.parent, planted.nulName, 2));
    }
    const RegistryKeys before = ReadKeys();
    const std::wstring file = WriteFile(kKeepV);
    const Command runs[] = {
        {"Show", L"show", Win32Exit(ERROR_INVALID_NAME)},
        {"ShowJson", L"show --json", Win32Exit(ERROR_INVALID_NAME)},
        {"ShowApp", L"show --app A.exe", Win32Exit(ERROR_INVALID_NAME)},
        {"Export", L"export", Win32Exit(ERROR_INVALID_NAME)},
        {"Apply", L"apply " + file, Win32Exit(ERROR_INVALID_NAME)},
        {"ApplyCheck", L"apply --check " + file, Win32Exit(ERROR_INVALID_NAME)},
        {"ApplyDryRun", L"apply --dry-run " + file, Win32Exit(ERROR_INVALID_NAME)},
        {"App", L"app A.exe --dump-count 5", Win32Exit(ERROR_INVALID_NAME)},
        {"AppRemove", L"app A.exe --remove", Win32Exit(ERROR_INVALID_NAME)},
        {"StopAll", L"user-apps --stop --all", Win32Exit(ERROR_INVALID_NAME)},
    };
    for (const Command& run : runs) {
        SCOPED_TRACE(run.name);
        // A run that loops would be ended here, not hang the suite.
        const auto result = vyrtest::RunChild(
            L"\"" + vyrtest::BesideExecutable(L"dumpcfg.exe") + L"\" " + run.arguments, 30000);
        EXPECT_EQ(result.exitCode, run.exit) << result.out << result.err;
        EXPECT_NE((result.out + result.err).find(planted.shown), std::string::npos) << result.out << result.err;
        EXPECT_EQ(KeysText(ReadKeys()), KeysText(before));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgNulName,
    ::testing::Values(Planted{"ValueOfAnApplication", AppKeyPath(L"A.exe"), kNulValue, false, "v<U+0000>x"},
                      Planted{"KeyBelowAnApplication", AppKeyPath(L"A.exe"), kNulKey, true, "sub<U+0000>x"},
                      Planted{"ValueBelowAnApplication", AppKeyPath(L"A.exe\\sub"), kNulValue, false, "v<U+0000>x"},
                      Planted{"ApplicationsKey", vyrtest::kLocalDumps, kNulApp, true, "A.exe<U+0000>x"},
                      Planted{"GlobalValue", vyrtest::kLocalDumps, kNulValue, false, "v<U+0000>x"}),
    vyrtest::CaseName());

} // namespace
