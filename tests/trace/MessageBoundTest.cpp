// The bound a long message is sized by: never below what the formatting
// produces, exact for plain strings, 0 where a conversion is unknown.
#include "base/trace/MessageBound.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>
#include <wchar.h>

namespace {

// A va_list can be walked only once, so this and the three helpers below each start their own from
// the same arguments.
size_t Bound(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const size_t bound = VyrBase::MessageBound(format, args);
    va_end(args);
    return bound;
}

size_t BoundA(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const size_t bound = VyrBase::MessageBound(format, args);
    va_end(args);
    return bound;
}

// The reference value: the runtime's own count of characters, without the terminator, or a
// negative number when it cannot format.
int Produced(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int units = _vscwprintf(format, args);
    va_end(args);
    return units;
}

int ProducedA(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int units = _vscprintf(format, args);
    va_end(args);
    return units;
}

// The arguments are evaluated twice, once for each helper, so they must have no side effects. The
// check for a negative count comes first, because cast to size_t it would turn into a huge number
// and fail the comparison misleadingly.
#define EXPECT_BOUND_HOLDS(format, ...)                                                   \
    do {                                                                                   \
        const int produced = Produced(format, __VA_ARGS__);                                \
        ASSERT_GE(produced, 0);                                                            \
        EXPECT_GE(Bound(format, __VA_ARGS__), static_cast<size_t>(produced)) << #format;   \
    } while (0)

#define EXPECT_BOUND_HOLDS_A(format, ...)                                                  \
    do {                                                                                   \
        const int produced = ProducedA(format, __VA_ARGS__);                               \
        ASSERT_GE(produced, 0);                                                            \
        EXPECT_GE(BoundA(format, __VA_ARGS__), static_cast<size_t>(produced)) << #format;  \
    } while (0)

TEST(MessageBound, IsNeverBelowWhatTheFormattingProduces) {
    const std::wstring wide(3000, L'w');
    const std::string narrow(3000, 'n');
    // Extreme values give the longest output: the smallest int takes 11 characters with its sign.
    // It is written as a subtraction because 2147483648 does not fit an int.
    EXPECT_BOUND_HOLDS(L"%s and %d, %u, %x, %X, %o", wide.c_str(), -2147483647 - 1, 4294967295u, 0xABCDu, 0xFFFFFFFFu, 0777u);
    EXPECT_BOUND_HOLDS(L"%#llx %I64d %Id %I32u %hd %ld", 0xFFFFFFFFFFFFFFFFull, -9223372036854775807ll - 1, static_cast<size_t>(-1), 7u, 1, 2l);
    // Wine's msvcrt overruns with an integer precision past about 30: kept below.
    EXPECT_BOUND_HOLDS(L"%.15d|%-30d|%030x|%+d|% d", 5, 6, 7u, 8, 9);
    // A width larger than the content decides the length: 50, 60 and 80 plus two bars are 192
    // characters, although the precision takes only 5 from the string.
    EXPECT_BOUND_HOLDS(L"%50d|%-60d|%80.5s", 1, 2, wide.c_str());
    // In fixed notation 1e308 alone takes 309 digits before the point and 6 after it.
    EXPECT_BOUND_HOLDS(L"%f %e %g %.100f %E %G %a", 1e308, -1e-308, 1e100, 3.14, 2.5, 1e-5, 1.0);
    EXPECT_BOUND_HOLDS(L"%c%C%lc%hc%wc %p %%", L'a', 'b', L'c', 'd', L'e', static_cast<void*>(nullptr));
    // In a wide format %S and %hs read narrow strings, while %s, %ls and %ws read wide ones. The
    // null pointer is printed by the runtime as "(null)".
    EXPECT_BOUND_HOLDS(L"%S %hs %ls %ws %s", narrow.c_str(), narrow.c_str(), wide.c_str(), wide.c_str(), static_cast<const wchar_t*>(nullptr));
    EXPECT_BOUND_HOLDS(L"%.10s|%.0s|%20.5ls", wide.c_str(), wide.c_str(), wide.c_str());
    // In a narrow format the plain forms swap: %s reads a narrow string and %S a wide one.
    EXPECT_BOUND_HOLDS_A("%s %S %ls %hs %d %f %c %C %p", narrow.c_str(), wide.c_str(), wide.c_str(), narrow.c_str(), 1, 2.0, 'x', L'y', static_cast<void*>(nullptr));
    EXPECT_BOUND_HOLDS_A("%.10s|%-40s|%90s", narrow.c_str(), "abc", "d");
}

TEST(MessageBound, IsExactForStringsAndPlainText) {
    const std::wstring wide(70000, L'w');
    EXPECT_EQ(Bound(L"%s", wide.c_str()), 70000u);
    // The 11 are the opening bracket, the six characters of "] and ", the three of "abc" and the
    // full stop.
    EXPECT_EQ(Bound(L"[%s] and %ls.", wide.c_str(), L"abc"), 70000u + 11);
    const std::string narrow(70000, 'n');
    EXPECT_EQ(BoundA("%s", narrow.c_str()), 70000u);
    EXPECT_EQ(Bound(L"no conversion at all"), 20u);
    // A string's length at every alignment and around the 16-byte blocks.
    std::vector<wchar_t> units(80, L'x');
    std::vector<char> bytes(80, 'x');
    // The furthest terminator sits at 15 + 39 = 54, inside the 80 units, and everything behind it
    // is 'x', so a scan that runs past it gives a wrong length.
    for (size_t start = 0; start < 16; ++start) {
        for (size_t length = 0; length < 40; ++length) {
            // Refilling removes the previous terminator. Left at index 5, it would make the next
            // string, of length 6, read as 5.
            units.assign(80, L'x');
            units[start + length] = L'\0';
            bytes.assign(80, 'x');
            bytes[start + length] = '\0';
            EXPECT_EQ(Bound(L"%s", units.data() + start), length) << start << " " << length;
            EXPECT_EQ(BoundA("%s", bytes.data() + start), length) << start << " " << length;
        }
    }
}

// A character takes its argument: the string behind it is the next one,
// counted whole (a character's few units at most beside it).
TEST(MessageBound, ACharacterConsumesItsArgument) {
    const std::wstring wide(70000, L'w');
    const std::string narrow(70000, 'n');
    for (const size_t bound : {Bound(L"%c%s", L'a', wide.c_str()), BoundA("%c%s", 'a', narrow.c_str()),
                               Bound(L"%c%c%s", L'a', L'b', wide.c_str()) - 4}) {
        EXPECT_GE(bound, 70001u);
        EXPECT_LE(bound, 70004u);
    }
}

// Two pages, the second without access: text placed to end right before it.
class GuardedPages {
public:
    GuardedPages() {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        base_ = static_cast<BYTE*>(VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        guarded_ = base_ != nullptr && VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
    }
    ~GuardedPages() {
        if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
    }
    GuardedPages(const GuardedPages&) = delete;
    GuardedPages& operator=(const GuardedPages&) = delete;
    bool Ready() const { return guarded_; }
    // units of c without a terminator, the last one right before the page without access.
    template <typename Unit>
    const Unit* Unterminated(size_t units, Unit c) {
        auto* text = reinterpret_cast<Unit*>(base_ + page_) - units;
        for (size_t i = 0; i < units; ++i) text[i] = c;
        return text;
    }

private:
    DWORD page_ = 0;
    BYTE* base_ = nullptr;
    bool guarded_ = false;
};

// A precision reads no more units of its string than it names, whatever
// alignment the text has.
TEST(MessageBound, APrecisionReadsNoMoreThanItsUnits) {
    GuardedPages pages;
    ASSERT_TRUE(pages.Ready());
    for (size_t units : {1u, 5u, 16u, 17u, 40u}) {
        SCOPED_TRACE(units);
        EXPECT_EQ(Bound(L"%.5s|", pages.Unterminated(5, L'w')), 6u);
        const wchar_t* wide = pages.Unterminated(units, L'w');
        EXPECT_EQ(Bound((L"%." + std::to_wstring(units) + L"s").c_str(), wide), units);
        EXPECT_EQ(Bound((L"%." + std::to_wstring(units) + L"ls").c_str(), wide), units);
        const char* narrow = pages.Unterminated(units, 'n');
        EXPECT_EQ(BoundA(("%." + std::to_string(units) + "s").c_str(), narrow), units);
        EXPECT_EQ(BoundA(("%." + std::to_string(units) + "hs").c_str(), narrow), units);
    }
}

TEST(MessageBound, IsZeroForAConversionItDoesNotKnow) {
    int count = 0;
    // Every format gets the same two arguments whether they fit it or not. That works because only
    // the bound is asked for and Produced is not called.
    for (const wchar_t* format : {L"%Lf", L"%zu", L"%n", L"%Z", L"%F", L"%q", L"%*d", L"%.*s"}) {
        EXPECT_EQ(Bound(format, 1.0, &count), 0u) << format;
    }
    // A precision alone, as in %.10s, and a string of the other width alone, as in %S, both get a
    // bound above. Only the two together give 0.
    EXPECT_EQ(Bound(L"%.5S", "abcdef"), 0u) << "a precision across widths";
    EXPECT_EQ(BoundA("%.5S", L"abcdef"), 0u) << "a precision across widths";
}

} // namespace
