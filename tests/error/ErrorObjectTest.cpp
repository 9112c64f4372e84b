// VyrBase::CVyrError: its properties, their order, the composite texts, copies,
// memory running out while it is built, and the registry guard that raises it.
#include "tests/support/AllocationFailure.h"
#include "base/error/CVyrError.h"
#include "tests/support/ImportPatch.h"
#include "common/registry/Key.h"
#include "common/registry/Record.h"
#include "tests/support/RegistryHelpers.h"
#include "tests/support/Files.h"
#include "tests/support/Isolation.h"
#include "tests/support/OwnProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

namespace {

using vyrtest::RegValue;

// The stored list with its NULs: up to the double NUL that ends it.
std::wstring DebugList(const wchar_t* list) {
    // An item's own NUL followed by another NUL ends the list, so the loop stops on the last
    // item's NUL. For File, NUL, F, NUL, NUL it stops at 6. An empty item in the middle looks the
    // same and would cut the list short there, so this helper suits lists whose items all have
    // text.
    size_t length = 0;
    while (list[length] != L'\0' || list[length + 1] != L'\0') ++length;
    // The extra character keeps the last item's NUL: in that example 7 characters come back, which
    // Narrow shows as "File|F|".
    return std::wstring(list, length + 1);
}

// Makes NULs visible as '|' so that lists can be compared with plain literals. The cast keeps just
// the low part of each character, which is enough for the ASCII texts expected here.
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c == L'\0' ? '|' : static_cast<char>(c);
    return out;
}

// MinGW's runtime sets up the thread-local storage of its exception state on
// the first throw of a module, whatever thread makes it; winpthread's one-time
// initialisation then calls TlsGetValue, which clears the thread's last error.
// Every later throw, on any thread, keeps it. One throw first, so that the
// raises under test show what the product code does with the last error.
void PrimeTheExceptionRuntime() {
    try {
        throw 0;
    } catch (int) {
    }
}

// English texts: the language is read once per process.
class ErrorObject : public ::testing::Test {
protected:
    void SetUp() override {
        vyrtest::RunInAProcessOfItsOwn();
        if (IsSkipped()) return;
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Morvale\\Quillane", L"ProductLocale",
                            RegValue::String(L"en-US", REG_SZ));
    }
};

TEST_F(ErrorObject, TheGuardsRaiseHasCodeLineFunctionAndFiveDumpLines) {
    // 1010 is 0x3F2, shown as eight hex digits in the dump. The dump sorts its properties by name,
    // so Function comes before Line although the arguments arrive as file, line, function.
    VyrBase::CVyrError error(VyrBase::ErrorCode(1010), L"common\\registry", 225, L"Registry::Record::Record");
    EXPECT_EQ(error.GetCode(), 1010u);
    EXPECT_STREQ(error.GetDescription(), L"Invalid key.");
    EXPECT_EQ(Narrow(error.GetDump()), "Code: 0x000003F2\r\nDescription: Invalid key.\r\nFile: common\\registry\r\n"
                                       "Function: Registry::Record::Record\r\nLine: 225\r\n");
}

TEST_F(ErrorObject, PropertiesForPresentAndAbsentArguments) {
    // Expected texts for one set of arguments. In debugInfo a '|' stands for a NUL, as Narrow
    // writes it; dump is the text before any debug info has been built.
    struct Row {
        const char* name;
        const wchar_t* file;
        int line;
        const wchar_t* function;
        std::string debugInfo;
        std::string dump;
    };
    // A null file or function and a line of 0 leave their property out, while an empty file name
    // stays as a property with an empty value. Line -1 is written as unsigned, giving 4294967295.
    const Row rows[] = {
        {"All", L"f.cpp", 7, L"F", "File|f.cpp|Line|7|Function|F|", "Code: 0x00000005\r\nDescription: Access denied.\r\nFile: f.cpp\r\nFunction: F\r\nLine: 7\r\n"},
        {"NoLine", L"f.cpp", 0, L"F", "File|f.cpp|Function|F|", "Code: 0x00000005\r\nDescription: Access denied.\r\nFile: f.cpp\r\nFunction: F\r\n"},
        {"Nothing", nullptr, 0, nullptr, "", "Code: 0x00000005\r\nDescription: Access denied.\r\n"},
        {"EmptyFile", L"", 1, nullptr, "File||Line|1|", "Code: 0x00000005\r\nDescription: Access denied.\r\nFile: \r\nLine: 1\r\n"},
        {"NegativeLine", nullptr, -1, nullptr, "Line|4294967295|", "Code: 0x00000005\r\nDescription: Access denied.\r\nLine: 4294967295\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VyrBase::CVyrError error(VyrBase::ErrorCode(5), row.file, row.line, row.function);
        // This dump has to be taken before GetDebugInfo is called, since that call adds a
        // DebugInfo property which later dumps include.
        EXPECT_EQ(Narrow(error.GetDump()), row.dump);
        const wchar_t* list = error.GetDebugInfo();
        // The length comes from the expected text and not from DebugList: in the EmptyFile row the
        // empty value makes a double NUL right after "File", where DebugList would stop.
        EXPECT_EQ(Narrow(std::wstring(list, row.debugInfo.size())), row.debugInfo);
        EXPECT_EQ(list[row.debugInfo.size()], L'\0') << "the terminator follows the last item";
        // A dump taken after the debug info is rebuilt with its line, NULs and all.
        const std::string withDebugInfo =
            "Code: 0x00000005\r\nDebugInfo: " + row.debugInfo + "\r\n" + row.dump.substr(18);
        // The expected text puts DebugInfo between Code and Description. substr(18) drops the
        // first line of row.dump: "Code: " is 6 characters, the number 10 and the line end 2.
        const wchar_t* dump = error.GetDump();
        EXPECT_EQ(Narrow(std::wstring(dump, withDebugInfo.size())), withDebugInfo);
        EXPECT_EQ(dump[withDebugInfo.size()], L'\0');
    }
}

TEST_F(ErrorObject, GetCodeParsesTheStoredText) {
    // The values cover zero and codes above the signed 32-bit range, which a signed parse of the
    // stored hex text could not return unchanged.
    for (uint32_t code : {0u, 1010u, 0x80070005u, 0xFFFFFFFFu}) {
        VyrBase::CVyrError error(VyrBase::ErrorCode(code), nullptr, 0, nullptr);
        EXPECT_EQ(error.GetCode(), code);
    }
}

TEST_F(ErrorObject, MinusOneKeepsItsCodeButDescribesTheLastError) {
    // Set before the constructor runs, because for code 0xFFFFFFFF the description is looked up
    // for the thread's last error. The code itself must still read back as 0xFFFFFFFF.
    SetLastError(ERROR_ACCESS_DENIED);
    VyrBase::CVyrError error(VyrBase::ErrorCode(0xFFFFFFFF), nullptr, 0, nullptr);
    EXPECT_EQ(error.GetCode(), 0xFFFFFFFFu);
    EXPECT_STREQ(error.GetDescription(), L"Access denied.");
    EXPECT_EQ(Narrow(error.GetDump()).substr(0, 18), "Code: 0xFFFFFFFF\r\n");
}

TEST_F(ErrorObject, DebugInfoIsBuiltOnceAndJoinsTheDump) {
    VyrBase::CVyrError error(VyrBase::ErrorCode(1010), L"F", 225, L"G");
    const wchar_t* first = error.GetDebugInfo();
    EXPECT_EQ(Narrow(DebugList(first)), "File|F|Line|225|Function|G|");
    EXPECT_EQ(error.GetDebugInfo(), first) << "never rebuilt";
    const wchar_t* dump = error.GetDump();
    // Read as a terminated text, the dump ends inside the debug info list.
    EXPECT_EQ(Narrow(dump), "Code: 0x000003F2\r\nDebugInfo: File");
    // wcslen stops at the NUL after "File", at 33, so 60 more characters are taken to reach past
    // the list. That makes 93 of the 118 characters this dump has, so the read stays inside it.
    const std::wstring whole(dump, std::wcslen(dump) + 60);
    // The literal is split before 225 because \0 followed by 22 would be read as one octal escape.
    // The length is given since the first NUL would otherwise end the search text.
    EXPECT_NE(whole.find(std::wstring(L"File\0F\0Line\0" L"225\0Function\0G\0\r\nDescription: ", 39)), std::wstring::npos);
}

TEST_F(ErrorObject, DumpIsRebuiltAndGetTextGoesThroughTheVirtualTable) {
    VyrBase::CVyrError error(VyrBase::ErrorCode(5), L"f", 1, L"g");
    // Kept as a string so that contents are compared, not pointers. Equality also shows that a
    // second dump does not list the first one as a property.
    const std::wstring first = error.GetDump();
    EXPECT_EQ(std::wstring(error.GetDump()), first);
    EXPECT_EQ(std::wstring(error.GetText()), first);

    // Overrides GetDump alone. GetText called on the interface must then return "custom", which
    // proves that it reaches GetDump by a virtual call.
    class Custom : public VyrBase::CVyrError {
    public:
        Custom() : CVyrError(VyrBase::ErrorCode(5), nullptr, 0, nullptr) {}
        const wchar_t* GetDump() override { return L"custom"; }
    } custom;
    VyrBase::IVyrErrorW& itf = custom;
    EXPECT_STREQ(itf.GetText(), L"custom");
}

TEST_F(ErrorObject, CopiesCarryTheBuiltTextsAndRebuildTheirOwn) {
    VyrBase::CVyrError original(VyrBase::ErrorCode(5), L"f", 1, L"g");
    // Called for its effect: the list must exist before the copy is made, so that the copy takes
    // it over as a built property.
    original.GetDebugInfo();
    const std::wstring dump = original.GetDump();
    VyrBase::CVyrError copy(original);
    EXPECT_EQ(Narrow(DebugList(copy.GetDebugInfo())), "File|f|Line|1|Function|g|");
    const wchar_t* copied = copy.GetDump();
    // Different pointers show that the copy holds a dump buffer of its own.
    EXPECT_NE(copied, original.GetDump());
    // The copy's dump lists the copied dump as one of its properties.
    EXPECT_EQ(Narrow(copied), "Code: 0x00000005\r\nDebugInfo: File");
}

TEST_F(ErrorObject, DeletedThroughTheInterfaceFreesEverything) {
    // The baseline is taken before new, so the object, its properties and both texts built later
    // must all be gone after the delete.
    const size_t live = vyrtest::LiveAllocations();
    VyrBase::IVyrErrorW* error = new VyrBase::CVyrError(VyrBase::ErrorCode(5), L"f", 1, L"g");
    error->GetDump();
    error->GetDebugInfo();
    // The static type is the interface, so this relies on its virtual destructor to reach the
    // members of CVyrError.
    delete error;
    EXPECT_EQ(vyrtest::LiveAllocations(), live);
}

int g_loads = 0;
int g_frees = 0;
decltype(&LoadLibraryExW) g_realLoad = nullptr;
decltype(&FreeLibrary) g_realFree = nullptr;
HMODULE WINAPI CountingLoad(LPCWSTR name, HANDLE file, DWORD flags) {
    HMODULE module = g_realLoad(name, file, flags);
    // A failed load gives no module to release, so counting it would upset the comparison with
    // g_frees.
    if (module != nullptr) ++g_loads;
    return module;
}
BOOL WINAPI CountingFree(HMODULE module) {
    ++g_frees;
    return g_realFree(module);
}

TEST_F(ErrorObject, RunningOutOfMemoryAtEveryAllocationLeaksNothing) {
    vyrtest::ImportPatch load(GetModuleHandleW(nullptr), "kernel32.dll", "LoadLibraryExW",
                              reinterpret_cast<const void*>(&CountingLoad));
    vyrtest::ImportPatch free(GetModuleHandleW(nullptr), "kernel32.dll", "FreeLibrary",
                              reinterpret_cast<const void*>(&CountingFree));
    ASSERT_TRUE(load.Installed() && free.Installed());
    // The replacements call through these pointers, so they must be set before anything loads or
    // frees a module.
    g_realLoad = load.Original<decltype(&LoadLibraryExW)>();
    g_realFree = free.Original<decltype(&FreeLibrary)>();
    // Warm the process-wide state (language, Advapi32) first.
    { VyrBase::CVyrError warm(VyrBase::ErrorCode(0x06000001), L"f", 1, L"g"); }

    int failures = 0;
    // Round n makes the nth allocation fail. The first n at which construction completes ends the
    // loop; 100 is a bound in case none does.
    for (size_t n = 1; n < 100; ++n) {
        g_loads = g_frees = 0;
        // Taken anew in each round, so that a leak is reported for the allocation that caused it
        // and not for the rounds after it.
        const size_t live = vyrtest::LiveAllocations();
        bool built = false;
        vyrtest::FailAllocationAt(n);
        try {
            // The error is destroyed at the end of the try block, so the live count must return to
            // the baseline whether construction succeeded or threw.
            VyrBase::CVyrError error(VyrBase::ErrorCode(0x06000001), L"common\\registry", 225, L"Registry::Record::Record");
            built = true;
        } catch (const std::bad_alloc&) {
            ++failures;
        }
        // Disarmed before the checks, which may allocate memory themselves.
        vyrtest::FailAllocationAt(0);
        EXPECT_EQ(vyrtest::LiveAllocations(), live) << "allocation " << n;
        EXPECT_EQ(g_loads, g_frees) << "the message module is released, allocation " << n;
        if (built) break;
    }
    EXPECT_GT(failures, 3) << "each allocation of the construction was made to fail once";
}

TEST_F(ErrorObject, TheRecordGuardTracesThenRaises) {
    const wchar_t traceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace";
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, traceKey, L"EnableMask", RegValue::Dword(8));
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, traceKey, L"ParamsMask", RegValue::Dword(1));
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, traceKey, L"TracePath", RegValue::String(vyrtest::WorkDirectory(), REG_SZ));

    PrimeTheExceptionRuntime();
    // Two ways to a key object with nothing open: never opened, and opened then closed. The guard
    // must treat both alike.
    for (bool afterClose : {false, true}) {
        SCOPED_TRACE(afterClose ? "after CreateSubKey and Close" : "new key object");
        Registry::Key key(Registry::RootKey::LocalMachine);
        if (afterClose) {
            ASSERT_NE(key.CreateSubKey(L"Software\\VyrGuardTest", KEY_SET_VALUE), 0);
            ASSERT_EQ(key.Close(), 1);
        }
        // Set after CreateSubKey and Close, which may change the last error, and directly before
        // the guarded constructor. The value is a marker that differs from the 1010 being raised.
        SetLastError(0x4242);
        bool caught = false;
        try {
            Registry::Record record(key);
        } catch (VyrBase::CVyrError& error) {
            caught = true;
            // The guard sets no code of its own.
            EXPECT_EQ(GetLastError(), 0x4242u);
            EXPECT_EQ(error.GetCode(), 1010u);
            EXPECT_EQ(Narrow(DebugList(error.GetDebugInfo())),
                      "File|common\\registry|Line|225|Function|Registry::Record::Record|");
        }
        EXPECT_TRUE(caught);
    }
    // The whole file is compared, so each of the two passes must have added exactly one record and
    // nothing else may be in the log.
    EXPECT_EQ(vyrtest::ReadBytes(vyrtest::WorkDirectory() + L"\\VyrDumpConfigApi.log"),
              "E> [Registry::Record::Record] Not any registry key has been opened\r\n"
              "E> [Registry::Record::Record] Not any registry key has been opened\r\n");
}

TEST_F(ErrorObject, ARaiseKeepsTheCallersLastErrorAlsoWhenTheLookupFails) {
    PrimeTheExceptionRuntime();
    // The lookups of the last two fail (no message: FormatMessageW sets its code).
    for (uint32_t code : {1010u, 0x06000005u, 0xC0030000u}) {
        SCOPED_TRACE(code);
        SetLastError(0x4243);
        // Without this flag a call that returned normally would skip the handler and its checks,
        // and the test would pass.
        bool caught = false;
        try {
            VyrBase::ThrowError(VyrBase::ErrorCode(code), L"f", 1, L"g");
        } catch (VyrBase::CVyrError& error) {
            caught = true;
            EXPECT_EQ(GetLastError(), 0x4243u);
            EXPECT_EQ(error.GetCode(), code);
        }
        EXPECT_TRUE(caught);
    }
}

TEST_F(ErrorObject, TheGuardsErrorCanBeCaughtThroughItsInterface) {
    Registry::Key key(Registry::RootKey::LocalMachine);
    try {
        Registry::Record record(key);
        // FAIL returns from the test function and does not throw, so it cannot end up in the
        // handler below.
        FAIL() << "no exception";
    } catch (VyrBase::IVyrErrorW& error) {
        EXPECT_EQ(error.GetCode(), 1010u);
        EXPECT_STREQ(error.GetDescription(), L"Invalid key.");
        EXPECT_NE(std::wstring(error.GetText()).find(L"Function: Registry::Record::Record\r\n"), std::wstring::npos);
    }
}

} // namespace
