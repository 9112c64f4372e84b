// Records of every length class and content, built as the engine builds them
// now (a long message in its record's own block, narrowed in place), held
// byte for byte to the records of the first builder; and one heap block per
// record, whatever its length.
#include "tests/support/CaseName.h"
#include "tests/support/ImportPatch.h"
#include "tests/trace/ReferenceRecord.h"
#include "base/trace/TraceDump.h"
#include "tests/trace/TraceFixture.h"
#include "tests/trace/WindowsConversion.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

using vyrtest::RegValue;

constexpr size_t kWideBound = size_t{1} << 19;   // units
constexpr size_t kNarrowBound = size_t{1} << 20; // bytes

// Unit i of a message of the given length.
using Content = std::function<wchar_t(size_t i, size_t length)>;

wchar_t Ascii(size_t i, size_t) { return static_cast<wchar_t>(L'a' + i % 26); }
wchar_t Cyrillic(size_t i, size_t) { return static_cast<wchar_t>(0x0410 + i % 64); }
// Characters 1251 lacks (the default character), best-fit ones (é, the
// ligature ﬁ) and its own non-Cyrillic ones (en dash, euro sign).
wchar_t Mixed(size_t i, size_t) {
    static const wchar_t kUnits[] = {L'x', 0x4E2D, 0x00E9, 0xFB01, 0x2013, 0x20AC, 0x0451, L' '};
    return kUnits[i % 8];
}
// ASCII first, the first other character late: the straight copy ends there.
Content AsciiThen(size_t from) {
    return [from](size_t i, size_t) { return i < from ? Ascii(i, 0) : Cyrillic(i, 0); };
}
// Nothing but the first unit past ASCII: no other bit set beside it to tell
// the straight copy where to stop.
wchar_t PastAscii(size_t, size_t) { return wchar_t(0x80); }
// Surrogate pairs from the first unit on: every piece boundary of the
// conversion falls on some pair, once between its halves.
wchar_t Pairs(size_t i, size_t) { return i % 2 == 0 ? wchar_t(0xD83D) : wchar_t(0xDE00); }
// Pairs shifted by one unit behind an ASCII or a Cyrillic letter (the
// conversion's pieces then begin at the letter or behind it), and lone
// halves of either kind.
wchar_t ShiftedPairs(size_t i, size_t) { return i == 0 ? L'a' : Pairs(i - 1, 0); }
wchar_t CyrillicThenPairs(size_t i, size_t) { return i == 0 ? wchar_t(0x0416) : Pairs(i - 1, 0); }
wchar_t LoneHalves(size_t i, size_t) {
    static const wchar_t kUnits[] = {0xD800, L'a', 0xDC00, 0xDBFF, 0xDBFF, L'b', 0xDFFF};
    return kUnits[i % 7];
}
// A pair whose halves sit on both sides of the conversion's last unit.
wchar_t PairAtTheEnd(size_t i, size_t length) {
    if (i + 2 == length) return 0xD83D;
    if (i + 1 == length) return 0xDE00;
    return Cyrillic(i, 0);
}

struct WideCase {
    const char* name;
    size_t length;
    Content content;
};

std::wstring Make(const WideCase& c) {
    std::wstring text(c.length, L'\0');
    for (size_t i = 0; i < c.length; ++i) text[i] = c.content(i, c.length);
    return text;
}

// The header of every record: module name, session, process and thread, and a prefix.
constexpr DWORD kHeaderParams = TraceParam::ModuleName | TraceParam::SessionId | TraceParam::ProcessThread;

std::string Header(const char* prefix) {
    char text[128];
    std::snprintf(text, sizeof text, "[VyrDumpConfigApi] [00000001] [%lX:%lX] %s", GetCurrentProcessId(),
                  GetCurrentThreadId(), prefix);
    return text;
}

class RecordDifferential : public vyrtest::TraceTest {};

class WideRecords : public RecordDifferential, public ::testing::WithParamInterface<WideCase> {};

void ExpectAsTheFirstBuilder(const std::wstring& text, const std::wstring& logPath, VyrBase::CTraceImpl& engine) {
    vyrtest::TraceW(engine, 8, L"%s", text.c_str());
    vyrtest::TraceW(engine, 4, L"<%s|%S>", text.c_str(), "narrow");
    const std::string expected =
        vyrtest::ReferenceRecordW(Header("E> "), L"%s", text.c_str()) +
        vyrtest::ReferenceRecordW(Header("W> "), L"<%s|%S>", text.c_str(), "narrow");
    const std::string log = vyrtest::ReadBytes(logPath);
    ASSERT_EQ(log.size(), expected.size());
    EXPECT_TRUE(log == expected) << "first difference at byte "
                                 << std::mismatch(log.begin(), log.end(), expected.begin()).first - log.begin();
}

TEST_P(WideRecords, MatchTheFirstBuilder) {
    auto engine = FileEngine(kHeaderParams | TraceParam::File);
    ExpectAsTheFirstBuilder(Make(GetParam()), LogPath(), *engine);
}

// With a surrogate pair converted to one byte, as Windows converts it, a pair
// cut in two by the conversion's pieces would show as two bytes.
TEST_P(WideRecords, MatchTheFirstBuilderWhenAPairIsOneByte) {
    vyrtest::ImportPatch patch(GetModuleHandleW(nullptr), "kernel32.dll", "WideCharToMultiByte",
                               reinterpret_cast<const void*>(&vyrtest::PairAsOneByte));
    ASSERT_TRUE(patch.Installed());
    vyrtest::RealToMultiByte() = patch.Original<decltype(&WideCharToMultiByte)>();
    auto engine = FileEngine(kHeaderParams | TraceParam::File);
    ExpectAsTheFirstBuilder(Make(GetParam()), LogPath(), *engine);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WideRecords,
    ::testing::Values(
        WideCase{"Empty", 0, Ascii}, WideCase{"One", 1, Cyrillic}, WideCase{"AsciiRunLess1", 15, Ascii},
        WideCase{"AsciiRun", 16, Ascii}, WideCase{"AsciiRunMore1", 17, Ascii},
        WideCase{"FirstBuffer", 252, Ascii}, WideCase{"FirstBufferMore1", 253, Cyrillic},
        WideCase{"Ascii300", 300, Ascii}, WideCase{"Ascii70000", 70000, Ascii},
        WideCase{"Cyrillic70000", 70000, Cyrillic}, WideCase{"Mixed5000", 5000, Mixed},
        WideCase{"AsciiThenCyrillicAt17", 3000, AsciiThen(17)},
        WideCase{"AsciiThenCyrillicAt255", 600, AsciiThen(255)}, WideCase{"AsciiThenCyrillicAt256", 600, AsciiThen(256)},
        WideCase{"PastAscii", 600, PastAscii},
        WideCase{"AsciiThenCyrillicAt2047", 9000, AsciiThen(2047)},
        WideCase{"AsciiThenCyrillicAt69999", 70000, AsciiThen(69999)},
        WideCase{"Pairs", 10000, Pairs}, WideCase{"ShiftedPairs", 10001, ShiftedPairs},
        WideCase{"CyrillicThenPairs", 10001, CyrillicThenPairs},
        WideCase{"LoneHalves", 7000, LoneHalves}, WideCase{"PairAtTheEnd", 4098, PairAtTheEnd},
        WideCase{"ShortPairs", 40, Pairs},
        // The bound: the formatted text (the message and 10 units around it
        // in the second record) is cut at 2^19 units.
        WideCase{"BoundLess11", kWideBound - 11, Cyrillic}, WideCase{"BoundLess10", kWideBound - 10, Ascii},
        WideCase{"Bound", kWideBound, Mixed}, WideCase{"BoundMore1", kWideBound + 1, AsciiThen(kWideBound - 5)},
        WideCase{"BoundMore1000", kWideBound + 1000, Pairs}),
    vyrtest::CaseName());

struct NarrowCase {
    const char* name;
    size_t length;
    bool cyrillicArgument;  // a wide %ls argument the locale converts, else %s
};

class NarrowRecords : public RecordDifferential, public ::testing::WithParamInterface<NarrowCase> {};

TEST_P(NarrowRecords, MatchTheFirstBuilder) {
    const NarrowCase& c = GetParam();
    auto engine = FileEngine(kHeaderParams | TraceParam::File);
    std::string expected;
    if (c.cyrillicArgument) {
        std::wstring wide(c.length, L'\0');
        for (size_t i = 0; i < c.length; ++i) wide[i] = Cyrillic(i, 0);
        vyrtest::TraceA(*engine, 8, "[%ls]", wide.c_str());
        expected = vyrtest::ReferenceRecordA(Header("E> "), "[%ls]", wide.c_str());
    } else {
        std::string text(c.length, '\0');
        for (size_t i = 0; i < c.length; ++i) text[i] = static_cast<char>('a' + i % 26);
        vyrtest::TraceA(*engine, 8, "[%s]", text.c_str());
        expected = vyrtest::ReferenceRecordA(Header("E> "), "[%s]", text.c_str());
    }
    const std::string log = vyrtest::ReadBytes(LogPath());
    ASSERT_EQ(log.size(), expected.size());
    EXPECT_TRUE(log == expected) << "first difference at byte "
                                 << std::mismatch(log.begin(), log.end(), expected.begin()).first - log.begin();
}

INSTANTIATE_TEST_SUITE_P(Cases, NarrowRecords,
                         ::testing::Values(NarrowCase{"Short", 10, false}, NarrowCase{"FirstBuffer", 254, false},
                                           NarrowCase{"FirstBufferMore1", 255, false}, NarrowCase{"Long", 70000, false},
                                           NarrowCase{"CyrillicArgument", 3000, true},
                                           NarrowCase{"BoundLess2", kNarrowBound - 2, false},
                                           NarrowCase{"BoundLess1", kNarrowBound - 1, false},
                                           NarrowCase{"BoundMore10", kNarrowBound + 10, false}),
                         vyrtest::CaseName());

// A NUL the formatting itself produces (a %c of 0) stays in the record like
// any other unit: at each edge of the first attempt (256 units or bytes) and
// of the blocks behind it (the one its bound sizes, the cut at the bound).
struct NulCase {
    const char* name;
    long before;     // units before the NUL; from the cut when atTheCut
    size_t after;    // units after it
    bool atTheCut = false;
};

size_t Before(const NulCase& c, size_t cut) {
    return c.atTheCut ? static_cast<size_t>(static_cast<long>(cut) + c.before) : static_cast<size_t>(c.before);
}

class NulInTheMessage : public RecordDifferential, public ::testing::WithParamInterface<NulCase> {};

TEST_P(NulInTheMessage, StaysInTheWideRecord) {
    const NulCase& c = GetParam();
    auto engine = FileEngine(kHeaderParams | TraceParam::File);
    const std::wstring before(Before(c, kWideBound), L'w');
    const std::wstring after(c.after, L'w');
    vyrtest::TraceW(*engine, 8, L"%s%c%s", before.c_str(), L'\0', after.c_str());
    const std::string expected = vyrtest::ReferenceRecordW(Header("E> "), L"%s%c%s", before.c_str(), L'\0', after.c_str());
    const std::string log = vyrtest::ReadBytes(LogPath());
    ASSERT_EQ(log.size(), expected.size());
    EXPECT_TRUE(log == expected) << "first difference at byte "
                                 << std::mismatch(log.begin(), log.end(), expected.begin()).first - log.begin();
}

TEST_P(NulInTheMessage, StaysInTheNarrowRecord) {
    const NulCase& c = GetParam();
    auto engine = FileEngine(kHeaderParams | TraceParam::File);
    const std::string before(Before(c, kNarrowBound), 'n');
    const std::string after(c.after, 'n');
    vyrtest::TraceA(*engine, 8, "%s%c%s", before.c_str(), '\0', after.c_str());
    const std::string expected = vyrtest::ReferenceRecordA(Header("E> "), "%s%c%s", before.c_str(), '\0', after.c_str());
    const std::string log = vyrtest::ReadBytes(LogPath());
    ASSERT_EQ(log.size(), expected.size());
    EXPECT_TRUE(log == expected) << "first difference at byte "
                                 << std::mismatch(log.begin(), log.end(), expected.begin()).first - log.begin();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NulInTheMessage,
    ::testing::Values(NulCase{"First", 0, 300}, NulCase{"Alone", 0, 0},
                      NulCase{"BeforeTheFirstAttemptsLast", 254, 303}, NulCase{"LastOfTheFirstAttempt", 255, 302},
                      NulCase{"FirstBehindTheFirstAttempt", 256, 301}, NulCase{"LastOfAFullFirstAttempt", 255, 0},
                      NulCase{"LastOfTheBoundsBlock", 599, 0}, NulCase{"BeforeTheLastOfTheBoundsBlock", 598, 1},
                      // The cut at the bound: the last unit kept, the one before it, the first one cut off.
                      NulCase{"LastBeforeTheCut", -1, 10, true}, NulCase{"BeforeTheLastBeforeTheCut", -2, 11, true},
                      NulCase{"FirstCutOff", 0, 9, true}),
    vyrtest::CaseName());

// Heap blocks the trace takes from the process heap during one record.
struct HeapCount {
    decltype(&HeapAlloc) alloc = nullptr;
    decltype(&HeapFree) free = nullptr;
    int allocations = 0;
    int frees = 0;
    SIZE_T largest = 0;
};
HeapCount g_heap;

LPVOID WINAPI CountedAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    ++g_heap.allocations;
    if (size > g_heap.largest) g_heap.largest = size;
    return g_heap.alloc(heap, flags, size);
}
BOOL WINAPI CountedFree(HANDLE heap, DWORD flags, LPVOID block) {
    if (block != nullptr) ++g_heap.frees;
    return g_heap.free(heap, flags, block);
}

TEST_F(RecordDifferential, EveryRecordIsOneHeapBlock) {
    auto engine = FileEngine(kHeaderParams | TraceParam::File);
    vyrtest::ImportPatch alloc(GetModuleHandleW(nullptr), "kernel32.dll", "HeapAlloc", reinterpret_cast<const void*>(&CountedAlloc));
    vyrtest::ImportPatch free(GetModuleHandleW(nullptr), "kernel32.dll", "HeapFree", reinterpret_cast<const void*>(&CountedFree));
    ASSERT_TRUE(alloc.Installed() && free.Installed());
    g_heap = HeapCount{alloc.Original<decltype(&HeapAlloc)>(), free.Original<decltype(&HeapFree)>()};
    const std::wstring wide(70000, L'w');
    const std::string narrow(70000, 'n');
    const unsigned char block[4096] = {7};
    struct Row {
        const char* name;
        std::function<void()> record;
        SIZE_T atMost;  // bytes of the block
    };
    const Row rows[] = {
        {"short wide", [&] { vyrtest::TraceW(*engine, 8, L"short %d", 1); }, 256 + 7},
        {"long wide", [&] { vyrtest::TraceW(*engine, 8, L"%s", wide.c_str()); }, 128 + 2 * 70001 + 3},
        {"short narrow", [&] { vyrtest::TraceA(*engine, 8, "short %d", 1); }, 256 + 7},
        {"long narrow", [&] { vyrtest::TraceA(*engine, 8, "%s", narrow.c_str()); }, 128 + 70001 + 3},
        {"dump", [&] { engine->TraceDump(8, L"dump", block, sizeof block, 0); },
         VyrBase::DumpText(L"dump", sizeof block, 0).Length() + 256},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_heap.allocations = g_heap.frees = 0;
        g_heap.largest = 0;
        row.record();
        EXPECT_EQ(g_heap.allocations, 1);
        EXPECT_EQ(g_heap.frees, 1);
        EXPECT_LE(g_heap.largest, row.atMost);
    }
    EXPECT_NE(vyrtest::ReadBytes(LogPath()).find(narrow), std::string::npos);
}

} // namespace
