// Error descriptions: which message table, in which language, trimmed, or
// the numeric fallback. The language is chosen once per process, and ctest
// runs every test in a process of its own.
#include "tests/support/CaseName.h"
#include "base/error/ErrorDescription.h"
#include "tests/support/ImportPatch.h"
#include "tests/support/OwnProcess.h"
#include "base/error/ProductLocale.h"
#include "tests/support/RegistryHelpers.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <vector>

namespace {

using vyrtest::RegValue;

const wchar_t kLocaleKey[] = L"SOFTWARE\\Morvale\\Quillane";

// Converts to UTF-8 so that failures print readable text. The length of -1 makes the count include
// the terminator, which pop_back removes; an empty input gives a size of 1 and ends as an empty
// string.
std::string Utf8(const std::wstring& text) {
    std::string out(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    out.pop_back();
    return out;
}

// Takes a whole RegValue, not a string, so that tests can store wrong types and malformed bytes as
// well. It must run before the first lookup of the process, since the language is kept from then
// on.
void SetLocale(const RegValue& value) { vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kLocaleKey, L"ProductLocale", value); }

struct ModuleCase {
    const char* name;
    uint32_t code;
    // Null when the code belongs to no module's family, which leaves the system's table to be
    // asked.
    const wchar_t* module;
};

class MessageModule : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(MessageModule, FollowsTheFamilyOfTheCode) {
    const wchar_t* got = VyrBase::GetMessageModuleName(GetParam().code);
    if (GetParam().module == nullptr) {
        // The message is built only on failure, but got may be null in the expression, so it is
        // replaced before Utf8 reads it.
        EXPECT_EQ(got, nullptr) << Utf8(got != nullptr ? got : L"");
    } else {
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, GetParam().module);
    }
}

// Each range is tested at both ends and one step outside, so the bounds are inclusive: 0x80041099
// is WMI's and 0x8004109A is not. A product code needs bits 25 and 26 together: 0x06000000 has
// both, while 0x02000000 and 0x04000000 have one each and match nothing. The ActiveDS range holds
// with and without the high bit, as 0x00005000 and 0x80005000.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageModule,
    ::testing::Values(ModuleCase{"Win32", 1010, nullptr}, ModuleCase{"Product", 0x06000000, L"VyrError.dll"},
                      ModuleCase{"ProductAllBits", 0xFFFFFFFF, L"VyrError.dll"},
                      ModuleCase{"Bit25Only", 0x02000000, nullptr}, ModuleCase{"Bit26Only", 0x04000000, nullptr},
                      ModuleCase{"AdsLow", 0x00005000, L"ActiveDS.dll"}, ModuleCase{"AdsHigh", 0x00005FFF, L"ActiveDS.dll"},
                      ModuleCase{"AdsHresult", 0x80005000, L"ActiveDS.dll"}, ModuleCase{"AdsHresultHigh", 0x80005FFF, L"ActiveDS.dll"},
                      ModuleCase{"BelowAds", 0x00004FFF, nullptr}, ModuleCase{"AboveAds", 0x80006000, nullptr},
                      ModuleCase{"NtLow", 0xC0020000, L"NtDll.dll"}, ModuleCase{"NtHigh", 0xC002FFFF, L"NtDll.dll"},
                      ModuleCase{"BelowNt", 0xC001FFFF, nullptr}, ModuleCase{"AboveNt", 0xC0030000, nullptr},
                      ModuleCase{"Wmi1Low", 0x80041001, L"wbem\\wmiutils.dll"}, ModuleCase{"Wmi1High", 0x80041099, L"wbem\\wmiutils.dll"},
                      ModuleCase{"BelowWmi1", 0x80041000, nullptr}, ModuleCase{"AboveWmi1", 0x8004109A, nullptr},
                      ModuleCase{"Wmi2Low", 0x80042001, L"wbem\\wmiutils.dll"}, ModuleCase{"Wmi2High", 0x80042003, L"wbem\\wmiutils.dll"},
                      ModuleCase{"BelowWmi2", 0x80042000, nullptr}, ModuleCase{"AboveWmi2", 0x80042004, nullptr},
                      ModuleCase{"Wmi3Low", 0x80044001, L"wbem\\wmiutils.dll"}, ModuleCase{"Wmi3High", 0x80044031, L"wbem\\wmiutils.dll"},
                      ModuleCase{"BelowWmi3", 0x80044000, nullptr}, ModuleCase{"AboveWmi3", 0x80044032, nullptr}),
    vyrtest::CaseName());

struct TrimCase {
    const char* name;
    const wchar_t* message;
    const wchar_t* description;
};

class Trimming : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Trimming, MatchesByteForByte) {
    // Both sides go through Utf8, so a mismatch is printed as text and stray blanks or line breaks
    // count as differences.
    EXPECT_EQ(Utf8(VyrBase::TrimMessage(GetParam().message)), Utf8(GetParam().description));
}

// Two rules give these results. The text is cut at its last carriage return, so "a\rb\rc" keeps
// "a\rb". Each percent sign goes together with the one character after it and a blank that
// follows: "100%% sure" loses "%% " and becomes "100sure", while "%12 items" loses only "%1" and
// keeps the 2. A percent sign at the very end goes alone.
INSTANTIATE_TEST_SUITE_P(Table, Trimming,
                         ::testing::Values(TrimCase{"LineBreak", L"Text.\r\n", L"Text."},
                                           TrimCase{"TwoLines", L"First line\r\nSecond line", L"First line"},
                                           TrimCase{"LastCarriageReturn", L"a\rb\rc", L"a\rb"},
                                           TrimCase{"InsertAndBlank", L"The file %1 is missing.", L"The file is missing."},
                                           TrimCase{"InsertAndDot", L"%1.", L"."},
                                           TrimCase{"TwoDigitInsert", L"%12 items", L"2 items"},
                                           TrimCase{"PercentAtTheEnd", L"50%", L"50"},
                                           TrimCase{"DoubledPercentAndBlank", L"100%% sure", L"100sure"},
                                           TrimCase{"DoubledPercent", L"a%%b", L"ab"},
                                           TrimCase{"PercentAndOneMore", L"x%1", L"x"},
                                           TrimCase{"OnlyPercent", L"%", L""},
                                           TrimCase{"NoMarkers", L"Plain", L"Plain"}),
                         vyrtest::CaseName());

class Descriptions : public ::testing::Test {
protected:
    void SetUp() override {
        vyrtest::RunInAProcessOfItsOwn();
        // A skip raised inside the helper only returns from the helper, so SetUp has to check for
        // it before it touches the registry.
        if (IsSkipped()) return;
        // Each test starts without a stored locale, so one that writes none gets the Russian
        // default whatever an earlier test left.
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kLocaleKey);
    }
};

TEST_F(Descriptions, SystemCodeInRussianWithoutAProductLocale) {
    EXPECT_EQ(Utf8(VyrBase::GetErrorDescription(1010)), "Неверный ключ реестра.");
    // 0x0419 is the language id of Russian (Russia); 0x0409 in the tests below is English (United
    // States).
    EXPECT_EQ(VyrBase::GetMessageLanguage(), 0x0419u);
}

TEST_F(Descriptions, SystemCodeInTheProductLocale) {
    SetLocale(RegValue::String(L"en-US", REG_SZ));
    EXPECT_EQ(Utf8(VyrBase::GetErrorDescription(1010)), "Invalid key.");
    EXPECT_EQ(VyrBase::GetMessageLanguage(), 0x0409u);
}

TEST_F(Descriptions, TheLocaleIsReadOncePerProcess) {
    SetLocale(RegValue::String(L"en-US", REG_SZ));
    EXPECT_EQ(Utf8(VyrBase::GetErrorDescription(5)), "Access denied.");
    // The first description has already fixed the language, so this change must have no effect
    // until another process starts.
    SetLocale(RegValue::String(L"ru-RU", REG_SZ));
    EXPECT_EQ(Utf8(VyrBase::GetErrorDescription(5)), "Access denied.");
    EXPECT_EQ(VyrBase::GetMessageLanguage(), 0x0409u);
}

TEST_F(Descriptions, UnknownLocaleNameFallsBackToRussian) {
    SetLocale(RegValue::String(L"xx-QQ", REG_SZ));
    EXPECT_EQ(VyrBase::GetMessageLanguage(), 0x0419u);
}

TEST_F(Descriptions, LocaleOfThreeCharactersFallsBackToRussian) {
    SetLocale(RegValue::String(L"enU", REG_SZ));
    EXPECT_EQ(VyrBase::GetMessageLanguage(), 0x0419u);
}

TEST_F(Descriptions, ANameEndingEarlyInItsSixCharactersIsUsed) {
    // Twelve raw bytes, the UTF-16 units e, n, 0, U, S, x. The size is that of a five-character
    // name with its terminator, but the string ends after "en", and that shorter name still
    // resolves to 0x0409.
    SetLocale(RegValue{true, REG_SZ, {'e', 0, 'n', 0, 0, 0, 'U', 0, 'S', 0, 'x', 0}});
    EXPECT_EQ(Utf8(VyrBase::GetErrorDescription(1010)), "Invalid key.");
    EXPECT_EQ(VyrBase::GetMessageLanguage(), 0x0409u);
}

TEST_F(Descriptions, LocaleAsDwordFallsBackToRussian) {
    // 0x409 is the very number of the English language, yet a value that is not a string is not
    // read as a locale.
    SetLocale(RegValue::Dword(0x409));
    EXPECT_EQ(VyrBase::GetMessageLanguage(), 0x0419u);
}

TEST_F(Descriptions, MinusOneDescribesTheLastError) {
    // 0xFFFFFFFF also has the bits of a product code, as the ProductAllBits case shows. Here it
    // must be replaced by the thread's last error first, or the product's table would be asked
    // instead of the system's.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(Utf8(VyrBase::GetErrorDescription(0xFFFFFFFF)), "Доступ запрещён.");
}

TEST_F(Descriptions, FallbackShowsHexAndSignedDecimal) {
    // The decimal is the same 32 bits read as signed: 0xC0030000 is 3221422080, less 4294967296
    // gives -1073545216. Codes below 0x80000000 stay positive.
    EXPECT_EQ(Utf8(VyrBase::GetErrorDescription(0xC0030000)), "0xC0030000 (-1073545216)");
    EXPECT_EQ(Utf8(VyrBase::GetErrorDescription(0x00001234)), "0x00001234 (4660)");
}

TEST_F(Descriptions, LoadedModuleWithoutTheMessageGivesTheFallback) {
    // Wine's ActiveDS.dll and NtDll.dll carry no message table for these.
    EXPECT_EQ(Utf8(VyrBase::GetErrorDescription(0x80005000)), "0x80005000 (-2147463168)");
    EXPECT_EQ(Utf8(VyrBase::GetErrorDescription(0xC0020001)), "0xC0020001 (-1073610751)");
}

TEST_F(Descriptions, ProductCodesInRussian) {
    EXPECT_EQ(Utf8(VyrBase::GetErrorDescription(0x06000001)), "Файл конфигурации не найден.");
    EXPECT_EQ(Utf8(VyrBase::GetErrorDescription(0x06000002)), "Служба продукта недоступна.");
    // The high bits do not matter for the family: 0xC6000004 contains 0x06000000 and so is a
    // product code. The odd wording is what remains when the inserts are cut out, since no
    // arguments are supplied for them.
    EXPECT_EQ(Utf8(VyrBase::GetErrorDescription(0xC6000004)), "Достигнута квота : элементов, 100");
}

TEST_F(Descriptions, ProductCodesInEnglish) {
    // REG_EXPAND_SZ is accepted for the locale just as REG_SZ is.
    SetLocale(RegValue::String(L"en-US", REG_EXPAND_SZ));
    EXPECT_EQ(Utf8(VyrBase::GetErrorDescription(0x06000001)), "The configuration file is missing.");
    EXPECT_EQ(Utf8(VyrBase::GetErrorDescription(0xC6000004)), "Quota of reached: items at 100");
}

TEST_F(Descriptions, EnglishOnlyCodeComesFromTheRetryWithLanguageZero) {
    // The first lookup asks for Russian and finds nothing; the second, with language 0, lets the
    // system pick a language the module has. The message language itself stays Russian.
    EXPECT_EQ(Utf8(VyrBase::GetErrorDescription(0x06000003)), "This message exists in English only.");
    EXPECT_EQ(VyrBase::GetMessageLanguage(), 0x0419u);
}

TEST_F(Descriptions, ProductCodeTheModuleLacksGivesTheFallbackNotTheSystemText) {
    // 0x06000005 is no message of VyrError.dll; its low word is error 5 to the system.
    EXPECT_EQ(Utf8(VyrBase::GetErrorDescription(0x06000005)), "0x06000005 (100663301)");
}

// Null until the test stores the original function here, right after installing the patch. No
// lookup may come between the two steps, as the hook would call through a null pointer.
decltype(&LoadLibraryExW) g_realLoad = nullptr;
HMODULE WINAPI NoProductModule(LPCWSTR name, HANDLE file, DWORD flags) {
    const size_t length = std::wcslen(name);
    // Compares the last 12 characters, the length of "VyrError.dll", without regard to case, so
    // the module is refused with or without a path before it. The length check keeps the pointer
    // from going before the start of shorter names.
    if (length >= 12 && lstrcmpiW(name + length - 12, L"VyrError.dll") == 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return g_realLoad(name, file, flags);
}

TEST_F(Descriptions, WithoutTheProductModuleTheSystemTableIsAsked) {
    // The patch applies to the imports of the test executable itself, which is where the lookup's
    // own call is made.
    vyrtest::ImportPatch patch(GetModuleHandleW(nullptr), "kernel32.dll", "LoadLibraryExW",
                               reinterpret_cast<const void*>(&NoProductModule));
    ASSERT_TRUE(patch.Installed());
    g_realLoad = patch.Original<decltype(&LoadLibraryExW)>();
    // With the module refused the lookup goes on to the system's table, which has no text for this
    // code either, so the number is the result.
    EXPECT_EQ(Utf8(VyrBase::GetErrorDescription(0x06000001)), "0x06000001 (100663297)");
}

// Every FormatMessageW call of the lookup, passed on to the real one.
struct FormatCall {
    DWORD flags;
    bool fromModule;
    DWORD id;
    DWORD language;
};
// Global because the hook must have the exact signature of FormatMessageW and has no parameter for
// a context.
std::vector<FormatCall> g_formatCalls;
decltype(&FormatMessageW) g_realFormat = nullptr;
DWORD WINAPI RecordingFormat(DWORD flags, LPCVOID source, DWORD id, DWORD language, LPWSTR buffer, DWORD size,
                             va_list* arguments) {
    // Only whether a source was given is kept: that tells a module's table from the system's, and
    // the handle's value is of no use to the test.
    g_formatCalls.push_back({flags, source != nullptr, id, language});
    return g_realFormat(flags, source, id, language, buffer, size, arguments);
}

struct SourceCase {
    const char* name;
    uint32_t code;
    bool fromModule;
    size_t calls;   // two when the message language has no text
};

// Derives from Descriptions for its SetUp, so each case runs in its own process without a stored
// locale.
class MessageSource : public Descriptions, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(MessageSource, AsksTheChosenTableAlone) {
    const SourceCase& c = GetParam();
    vyrtest::ImportPatch patch(GetModuleHandleW(nullptr), "kernel32.dll", "FormatMessageW",
                               reinterpret_cast<const void*>(&RecordingFormat));
    ASSERT_TRUE(patch.Installed());
    g_realFormat = patch.Original<decltype(&FormatMessageW)>();
    // Whatever was recorded before is dropped, so the count below is that of one description.
    g_formatCalls.clear();
    // Asked before the lookup, to have the value the first call must pass; the lookup then uses
    // the same one, as it is fixed for the process.
    const uint32_t language = VyrBase::GetMessageLanguage();
    VyrBase::GetErrorDescription(c.code);
    // Must stop the test on a mismatch: one call means the text was found at once, two mean the
    // first found none and the language 0 retry followed.
    ASSERT_EQ(g_formatCalls.size(), c.calls);
    // Allocate, ignore inserts, and the module's table or the system's.
    const DWORD flags = c.fromModule ? 0x0B00u : 0x1300u;
    for (size_t i = 0; i < g_formatCalls.size(); ++i) {
        SCOPED_TRACE(i);
        // The flags are 0x0100 (allocate) plus 0x0200 (ignore inserts), then 0x0800 for a module,
        // giving 0x0B00, or 0x1000 for the system, giving 0x1300. Both sources in one call would
        // let the system's text for an unrelated code answer for a product code.
        EXPECT_EQ(g_formatCalls[i].flags, flags) << "one source, never both";
        EXPECT_EQ(g_formatCalls[i].fromModule, c.fromModule);
        EXPECT_EQ(g_formatCalls[i].id, c.code);
        EXPECT_EQ(g_formatCalls[i].language, i == 0 ? language : 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageSource,
    ::testing::Values(SourceCase{"SystemCode", 1010, false, 1}, SourceCase{"SystemCodeWithoutText", 0xC0030000, false, 2},
                      SourceCase{"ProductCode", 0x06000001, true, 1},
                      SourceCase{"ProductCodeTheModuleLacks", 0x06000005, true, 2},
                      SourceCase{"ActiveDsCode", 0x80005000, true, 2}, SourceCase{"NtStatusCode", 0xC0020001, true, 2}),
    vyrtest::CaseName());

struct LocaleCase {
    const char* name;
    RegValue value;
    // Counted in wide characters, terminator included, and passed in and out by pointer.
    uint32_t capacity;
    // The Win32 error code expected: 0 for success, 2 not found, 13 invalid data, 122 buffer too
    // small, 234 more data than the read has room for.
    uint32_t result;
    const wchar_t* text;   // expected buffer on success
    // Tells the two absent cases apart: ValueMissing calls SetLocale with an absent value,
    // KeyMissing leaves the key deleted as SetUp left it. Both must give 2.
    bool keyWithoutValue = false;
};

// Builds the stored bytes exactly, low byte first, and adds no terminator of its own. The extra
// byte makes an odd size: six units are 12 bytes, or 13 with it.
RegValue Bytes(DWORD type, std::initializer_list<wchar_t> units, bool extraByte = false) {
    RegValue value{true, type, {}};
    for (wchar_t unit : units) {
        value.data.push_back(static_cast<BYTE>(unit & 0xFF));
        value.data.push_back(static_cast<BYTE>(unit >> 8));
    }
    if (extraByte) value.data.push_back(0);
    return value;
}

// The value of a new handle: the same again unless a handle was left open
// in between, since a freed slot is the next one handed out.
uintptr_t NextHandleValue() {
    // A leaked key handle would occupy the slot this probe got before, and the next probe would
    // get another value. The probe closes its own handle so that it does not disturb the
    // comparison.
    HANDLE probe = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const auto value = reinterpret_cast<uintptr_t>(probe);
    CloseHandle(probe);
    return value;
}

class ProductLocale : public Descriptions, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(ProductLocale, ReadsOnlyAFiveCharacterName) {
    const LocaleCase& c = GetParam();
    if (c.value.present || c.keyWithoutValue) SetLocale(c.value);
    wchar_t buffer[8];
    // Filled with a marker so that a write beyond the sixth character shows.
    std::wmemset(buffer, L'#', 8);
    uint32_t capacity = c.capacity;
    // Loads the module before the first probe, so that handles opened by the load are not taken
    // for a leak of GetProductLocale.
    ASSERT_NE(VyrBase::GetAdvapi32Module(), nullptr);
    const uintptr_t handleBefore = NextHandleValue();
    const uint32_t result = VyrBase::GetProductLocale(HKEY_LOCAL_MACHINE, buffer, &capacity);
    EXPECT_EQ(NextHandleValue(), handleBefore) << "the key is closed on every way out";
    EXPECT_EQ(result, c.result);
    if (c.result == 0) {
        EXPECT_STREQ(buffer, c.text);
        // On success the capacity is the fixed six units, not the length of the text: it is 6 for
        // "en" and for the empty string too.
        EXPECT_EQ(capacity, 6u);
    }
    EXPECT_EQ(buffer[6], L'#') << "nothing written past the six characters";
    EXPECT_EQ(buffer[7], L'#');
}

// Success needs a stored size of 12 or 13 bytes and a terminator within the first six units; where
// in those six does not matter, so one at the start yields an empty name. With 11, 14 or 32 bytes
// the result is 13 even if a terminator stands at index 5. The odd 13th byte does not count as a
// terminator. At 34 bytes, 16 letters and a terminator, the read itself reports 234.
INSTANTIATE_TEST_SUITE_P(
    Table, ProductLocale,
    ::testing::Values(
        LocaleCase{"Sz", RegValue::String(L"en-US", REG_SZ), 8, 0, L"en-US"},
        LocaleCase{"ExpandSz", RegValue::String(L"ru-RU", REG_EXPAND_SZ), 8, 0, L"ru-RU"},
        LocaleCase{"ThreeCharacters", RegValue::String(L"enU", REG_SZ), 8, 13, nullptr},
        LocaleCase{"Dword", RegValue::Dword(0x409), 8, 13, nullptr},
        LocaleCase{"TwelveBytesWithoutTerminator", Bytes(REG_SZ, {'e', 'n', '-', 'U', 'S', 'X'}), 8, 13, nullptr},
        LocaleCase{"ThirteenBytesWithTerminator", Bytes(REG_SZ, {'e', 'n', '-', 'U', 'S', 0}, true), 8, 0, L"en-US"},
        LocaleCase{"ThirteenBytesWithoutTerminator", Bytes(REG_SZ, {'e', 'n', '-', 'U', 'S', 'X'}, true), 8, 13, nullptr},
        LocaleCase{"TerminatorEarlierInTwelveBytes", Bytes(REG_SZ, {'e', 'n', 0, 'U', 'S', 'x'}), 8, 0, L"en"},
        LocaleCase{"TerminatorFirstInThirteenBytes", Bytes(REG_EXPAND_SZ, {0, 'n', '-', 'U', 'S', 'x'}, true), 8, 0, L""},
        LocaleCase{"FourteenBytesWithTerminatorAtFive", Bytes(REG_SZ, {'e', 'n', '-', 'U', 'S', 0, 0}), 8, 13, nullptr},
        LocaleCase{"ThirtyTwoBytesWithTerminatorAtFive",
                   Bytes(REG_SZ, {'e', 'n', '-', 'U', 'S', 0, 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 0}), 8, 13, nullptr},
        LocaleCase{"ElevenBytes", Bytes(REG_SZ, {'e', 'n', '-', 'U', 0}, true), 8, 13, nullptr},
        LocaleCase{"ThirtyFourBytes", RegValue::String(std::wstring(16, L'a'), REG_SZ), 8, 234, nullptr},
        LocaleCase{"KeyMissing", RegValue::Absent(), 8, 2, nullptr},
        LocaleCase{"ValueMissing", RegValue::Absent(), 8, 2, nullptr, true},
        LocaleCase{"CapacityBelowSix", RegValue::String(L"en-US", REG_SZ), 5, 122, nullptr},
        LocaleCase{"CapacitySix", RegValue::String(L"en-US", REG_SZ), 6, 0, L"en-US"}),
    vyrtest::CaseName());

TEST_F(Descriptions, ProductLocaleWithoutABufferIs87) {
    uint32_t capacity = 8;
    EXPECT_EQ(VyrBase::GetProductLocale(HKEY_LOCAL_MACHINE, nullptr, &capacity), 87u);
    EXPECT_NE(VyrBase::GetAdvapi32Module(), nullptr);
    // Repeated calls must give the same module handle.
    EXPECT_EQ(VyrBase::GetAdvapi32Module(), VyrBase::GetAdvapi32Module());
}

TEST_F(Descriptions, CapacityBelowSixReportsTheSizeNeeded) {
    SetLocale(RegValue::String(L"en-US", REG_SZ));
    wchar_t buffer[8] = {};
    // Too small on purpose: the call fails with 122 and replaces the 2 with 6, five characters and
    // the terminator, so a caller can allocate and ask again.
    uint32_t capacity = 2;
    EXPECT_EQ(VyrBase::GetProductLocale(HKEY_LOCAL_MACHINE, buffer, &capacity), 122u);
    EXPECT_EQ(capacity, 6u);
}

} // namespace
