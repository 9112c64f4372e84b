// Records as they land in the log file: header fields, prefixes, the
// message in code page 1251, lengths around the first buffer size.
#include "tests/support/CaseName.h"
#include "tests/support/ImportPatch.h"
#include "tests/trace/TraceFixture.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using vyrtest::RegValue;

// Shares the fixture that supplies FileEngine and LogPath; a suite name of its own keeps these
// tests apart from other users of that fixture.
class Records : public vyrtest::TraceTest {};

// One set of header bits and the exact record it must yield. params leaves out the File bit, which
// the test adds itself.
struct HeaderCase {
    const char* name;
    DWORD params;
    uint32_t level;
    std::string expected;   // with {pid} and {tid} standing for the identifiers
};

// Upper-case digits with neither padding nor 0x, the form expected of process and thread
// identifiers: 6700 gives 1A2C.
std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "%lX", value);
    return text;
}

std::string Expand(std::string text) {
    const auto replace = [&](const std::string& from, const std::string& to) {
        // The search restarts at the beginning after each replacement. It ends because the
        // replacements are hex digits and can't contain a placeholder; a replacement that held its
        // own placeholder would loop forever.
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from)) text.replace(at, from.size(), to);
    };
    replace("{pid}", Hex(GetCurrentProcessId()));
    replace("{tid}", Hex(GetCurrentThreadId()));
    return text;
}

class RecordHeaders : public Records, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(RecordHeaders, ExactBytes) {
    const HeaderCase& c = GetParam();
    auto engine = FileEngine(c.params | TraceParam::File);
    vyrtest::TraceW(*engine, c.level, L"[%s] RegCloseKey(), 0x%08X", L"Registry::Key::Close", 6u);
    // The whole file is compared, so a stray byte or a second record fails the test as surely as a
    // wrong header.
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), Expand(c.expected));
}

// What the format and arguments in ExactBytes expand to, %08X padding 6 to eight digits. Change
// the two together.
const std::string kMessage = "[Registry::Key::Close] RegCloseKey(), 0x00000006";

// A prefix belongs to an exact level, not to a bit in it: 8 gives E> and 4 gives W>, but 12, which
// is both, gives none. Msec alone adds nothing, since milliseconds only extend a time. The last
// row fixes the order of the bracketed fields. The session is a literal 1 here, while the process
// and thread are filled in at run time.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordHeaders,
    ::testing::Values(
        HeaderCase{"NoHeader", 0, TraceLevel::Error, "E> " + kMessage + "\r\n"},
        HeaderCase{"Warning", 0, TraceLevel::Warning, "W> " + kMessage + "\r\n"},
        HeaderCase{"CombinedLevelHasNoPrefix", 0, 12, kMessage + "\r\n"},
        HeaderCase{"BreakHasNoPrefix", 0, TraceLevel::Break, kMessage + "\r\n"},
        HeaderCase{"OtherLevel", 0, 1, kMessage + "\r\n"},
        HeaderCase{"ModuleName", TraceParam::ModuleName, 8, "[VyrDumpConfigApi] E> " + kMessage + "\r\n"},
        HeaderCase{"ProcessThread", TraceParam::ProcessThread, 8, "[{pid}:{tid}] E> " + kMessage + "\r\n"},
        HeaderCase{"SessionOfThisProcess", TraceParam::SessionId, 8, "[00000001] E> " + kMessage + "\r\n"},
        HeaderCase{"MsecWithoutTime", TraceParam::Msec, 8, "E> " + kMessage + "\r\n"},
        HeaderCase{"AllButTime", TraceParam::ModuleName | TraceParam::SessionId | TraceParam::ProcessThread, 8,
                   "[VyrDumpConfigApi] [00000001] [{pid}:{tid}] E> " + kMessage + "\r\n"}),
    vyrtest::CaseName());

// The date ends in a space, but nothing follows the time, because milliseconds or the next header
// field begin right behind it: "05.03.2024 07:08:09".
std::string DateTime(const SYSTEMTIME& t, bool date, bool time, bool msec) {
    char text[64] = {};
    int at = 0;
    // snprintf returns the characters written, so at moves to the end of the date: the time starts
    // at index 11 with a date and at 0 without one.
    if (date) at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), "%02u.%02u.%04u ", t.wDay, t.wMonth, t.wYear);
    if (time) at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), "%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
    if (time && msec) std::snprintf(text + at, sizeof text - static_cast<size_t>(at), ".%03u", t.wMilliseconds);
    return text;
}

// The moment the engine stamps a record can't be known from outside, so the clock is read on both
// sides of the call and either reading may match. This holds as long as the call crosses no more
// than one change of second.
TEST_F(Records, DateTimeAndMillisecondsComeFromTheLocalTime) {
    struct Row {
        DWORD params;
        bool date, time, msec;
    };
    for (const Row& row : {Row{TraceParam::Date, true, false, false}, Row{TraceParam::Time, false, true, false},
                           Row{TraceParam::Time | TraceParam::Msec, false, true, true},
                           Row{0xFEEF, true, true, true}}) {
        SCOPED_TRACE(row.params);
        auto engine = FileEngine(row.params | TraceParam::File);
        SYSTEMTIME before, after;
        GetLocalTime(&before);
        vyrtest::TraceW(*engine, 8, L"x");
        GetLocalTime(&after);
        const std::string record = vyrtest::ReadBytes(LogPath());
        // Milliseconds are left out of both readings because they can't be predicted; only their
        // shape, a point and three digits, is checked below.
        const std::string headerBefore = DateTime(before, row.date, row.time, false);
        const std::string headerAfter = DateTime(after, row.date, row.time, false);
        // Both candidates have the same length, every field being of fixed width, so the size of
        // one serves to cut the record for either.
        const std::string head = record.substr(0, headerBefore.size());
        EXPECT_TRUE(head == headerBefore || head == headerAfter) << record;
        size_t rest = headerBefore.size();
        if (row.msec) {
            // Guards the indexing below, which reaches record[rest + 3].
            ASSERT_GE(record.size(), rest + 4);
            EXPECT_EQ(record[rest], '.');
            for (size_t i = 1; i < 4; ++i) EXPECT_TRUE(isdigit(static_cast<unsigned char>(record[rest + i]))) << record;
            rest += 4;
        }
        // The 0xFEEF row also turns on the module, session and process fields, which must come
        // after the time; the other rows go straight from the time or date to the prefix.
        const std::string tail = row.params == 0xFEEF
                                     ? Expand("[VyrDumpConfigApi] [00000001] [{pid}:{tid}] E> x\r\n")
                                     : std::string("E> x\r\n");
        EXPECT_EQ(record.substr(rest), tail);
    }
}

// The parameters ask for File alone, yet the record must carry the module name, and it must land
// in VyrTrace.log in the work directory, not in LogPath().
TEST_F(Records, CommonFileFlagForcesTheModuleName) {
    vyrtest::WriteTrace({{L"CommonFileFlag", RegValue::Dword(1)}});
    auto engine = FileEngine(TraceParam::File);
    vyrtest::TraceW(*engine, 8, L"shared");
    EXPECT_EQ(vyrtest::ReadBytes(vyrtest::WorkDirectory() + L"\\VyrTrace.log"), "[VyrDumpConfigApi] E> shared\r\n");
}

struct MessageCase {
    const char* name;
    bool wide;
    size_t length;
};

class MessageLengths : public Records, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MessageLengths, AreWrittenWhole) {
    const MessageCase& c = GetParam();
    auto engine = FileEngine(TraceParam::File);
    const std::string text(c.length, 'm');
    if (c.wide) {
        // Widens char by char, which is right only because the text is ASCII; the expected bytes
        // are then the same for both widths.
        const std::wstring wide(text.begin(), text.end());
        vyrtest::TraceW(*engine, 4, L"%s", wide.c_str());
    } else {
        vyrtest::TraceA(*engine, 4, "%s", text.c_str());
    }
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "W> " + text + "\r\n");
}

// Lengths 255 to 257 lie on both sides of the 256-unit first buffer, where an error of one in the
// room for the terminator or the CR LF would show.
INSTANTIATE_TEST_SUITE_P(Cases, MessageLengths,
                         ::testing::Values(MessageCase{"Narrow255", false, 255}, MessageCase{"Narrow256", false, 256},
                                           MessageCase{"Narrow257", false, 257}, MessageCase{"Narrow300", false, 300},
                                           MessageCase{"Narrow70000", false, 70000}, MessageCase{"Wide255", true, 255},
                                           MessageCase{"Wide256", true, 256}, MessageCase{"Wide257", true, 257},
                                           MessageCase{"Wide300", true, 300}, MessageCase{"Wide32767", true, 32767}),
                         vyrtest::CaseName());

// The bound applies to the message alone: 1048576 bytes are kept, the ten beyond are dropped, and
// CR LF still follows the cut.
TEST_F(Records, MessagesOverTheBoundAreCutThere) {
    auto engine = FileEngine(TraceParam::File);
    const std::string text((size_t{1} << 20) + 10, 'z');
    vyrtest::TraceA(*engine, 1, "%s", text.c_str());
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), text.substr(0, size_t{1} << 20) + "\r\n");
}

// The wide bound is counted in units, 524288 of them, which fill the same number of bytes as the
// narrow bound because a unit takes two.
TEST_F(Records, WideMessagesOverTheBoundAreCutThere) {
    auto engine = FileEngine(TraceParam::File);
    const std::wstring text((size_t{1} << 19) + 10, L'z');
    vyrtest::TraceW(*engine, 1, L"%s", text.c_str());
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), std::string(size_t{1} << 19, 'z') + "\r\n");
}

// The formatting functions of the run time, counted on their way from the
// trace to msvcrt.
struct FormatCalls {
    decltype(&_vsnwprintf_l) wide = nullptr;
    decltype(&_vscwprintf_l) wideCount = nullptr;
    decltype(&_vsnprintf_l) narrow = nullptr;
    decltype(&_vscprintf_l) narrowCount = nullptr;
    // Calls that write text count in formats, calls that only return a length in counts.
    int formats = 0;
    int counts = 0;
};
// Global because the replacements must have the plain C signatures of the functions they stand in
// for and so can't carry state of their own.
FormatCalls g_calls;

// Counts, then passes everything on with args unread, since a va_list that was walked here would
// be spent for the real function. The calling convention must match the import as well.
int __cdecl CountedWide(wchar_t* text, size_t units, const wchar_t* format, _locale_t locale, va_list args) {
    ++g_calls.formats;
    return g_calls.wide(text, units, format, locale, args);
}
int __cdecl CountedWideCount(const wchar_t* format, _locale_t locale, va_list args) {
    ++g_calls.counts;
    return g_calls.wideCount(format, locale, args);
}
int __cdecl CountedNarrow(char* text, size_t units, const char* format, _locale_t locale, va_list args) {
    ++g_calls.formats;
    return g_calls.narrow(text, units, format, locale, args);
}
int __cdecl CountedNarrowCount(const char* format, _locale_t locale, va_list args) {
    ++g_calls.counts;
    return g_calls.narrowCount(format, locale, args);
}

// A message longer than the first buffer costs one measure and one more
// formatting, whatever its length; up to the bound, where it is cut.
// A message too long for the first attempt is sized once, by the bound its
// format and arguments give or, for a conversion that bound does not know, by
// measuring it, and formatted once more into its record's block.
TEST_F(Records, LongMessagesAreSizedOnceAndFormattedOnce) {
    // Holding each patch by pointer keeps its address fixed while the vector grows, so the
    // pointers the lambda returns stay valid.
    std::vector<std::unique_ptr<vyrtest::ImportPatch>> patches;
    const auto patch = [&](const char* name, const void* fake) {
        patches.push_back(std::make_unique<vyrtest::ImportPatch>(GetModuleHandleW(nullptr), "msvcrt.dll", name, fake));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda must
        // return one.
        EXPECT_TRUE(patches.back()->Installed()) << name;
        return patches.back().get();
    };
    g_calls = FormatCalls{};
    // The originals must be in g_calls before the first trace, or a counting function would call
    // through a null pointer.
    g_calls.wide = patch("_vsnwprintf_l", reinterpret_cast<const void*>(&CountedWide))->Original<decltype(&_vsnwprintf_l)>();
    g_calls.wideCount = patch("_vscwprintf_l", reinterpret_cast<const void*>(&CountedWideCount))->Original<decltype(&_vscwprintf_l)>();
    g_calls.narrow = patch("_vsnprintf_l", reinterpret_cast<const void*>(&CountedNarrow))->Original<decltype(&_vsnprintf_l)>();
    g_calls.narrowCount = patch("_vscprintf_l", reinterpret_cast<const void*>(&CountedNarrowCount))->Original<decltype(&_vscprintf_l)>();
    ASSERT_TRUE(g_calls.wide && g_calls.wideCount && g_calls.narrow && g_calls.narrowCount);

    auto engine = FileEngine(TraceParam::File);
    struct Row {
        bool wide;
        size_t length;
        int formats, counts;
        size_t written;
    };
    // Expected per row: formatting calls, measuring calls, bytes kept. Ten units fit the first
    // attempt, so one formatting is enough; 257 do not, and a second follows. No %s row measures,
    // because the argument's length already gives the bound, even where the message is then cut.
    for (const Row& row : {Row{true, 10, 1, 0, 10}, Row{true, 257, 2, 0, 257}, Row{true, 70000, 2, 0, 70000},
                           Row{false, 256, 1, 0, 256}, Row{false, 70000, 2, 0, 70000},
                           Row{true, (size_t{1} << 19) + 1, 2, 0, size_t{1} << 19},
                           Row{false, (size_t{1} << 20) + 1, 2, 0, size_t{1} << 20}}) {
        SCOPED_TRACE(::testing::Message() << (row.wide ? "wide " : "narrow ") << row.length);
        // One engine serves all rows, so the log is removed to leave only this row's record for
        // the comparison.
        DeleteFileW(LogPath().c_str());
        g_calls.formats = g_calls.counts = 0;
        if (row.wide) {
            vyrtest::TraceW(*engine, 1, L"%s", std::wstring(row.length, L'w').c_str());
        } else {
            vyrtest::TraceA(*engine, 1, "%s", std::string(row.length, 'n').c_str());
        }
        EXPECT_EQ(g_calls.formats, row.formats);
        EXPECT_EQ(g_calls.counts, row.counts);
        EXPECT_EQ(vyrtest::ReadBytes(LogPath()), std::string(row.written, row.wide ? 'w' : 'n') + "\r\n");
    }
    // %Lf is no conversion the bound knows: the message is measured.
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide %Lf" : "narrow %Lf");
        DeleteFileW(LogPath().c_str());
        g_calls.formats = g_calls.counts = 0;
        if (wide) {
            // The 300 letters push the message past the first buffer; a short one would fit at
            // once and never need its size.
            vyrtest::TraceW(*engine, 1, L"%s%Lf", std::wstring(300, L'w').c_str(), 1.5);
        } else {
            vyrtest::TraceA(*engine, 1, "%s%Lf", std::string(300, 'w').c_str(), 1.5);
        }
        EXPECT_EQ(g_calls.formats, 2);
        EXPECT_EQ(g_calls.counts, 1);
        // The trace's locale gives the decimal separator.
        const std::string bytes = vyrtest::ReadBytes(LogPath());
        // Letters fill indexes 0 to 299, the digit 1 is at 300 and the separator at 301, which is
        // skipped here; the six decimals %Lf prints by default start at 302.
        EXPECT_EQ(bytes.substr(0, 301), std::string(300, 'w') + "1") << bytes;
        EXPECT_EQ(bytes.substr(302), "500000\r\n") << bytes;
    }
}

TEST_F(Records, ArgumentsOfBothWidthsInBothFormats) {
    auto engine = FileEngine(TraceParam::File);
    // The letter case of %s and %S follows the format: in a wide format %s takes a wide string and
    // %S a narrow one, in a narrow format the reverse, while %ls is wide in both.
    vyrtest::TraceW(*engine, 1, L"%s|%S|%d|%.2f", L"wide", "narrow", -7, 1.25);
    vyrtest::TraceA(*engine, 1, "%s|%ls|%S|%u|%.1f", "narrow", L"wide", L"wide", 7u, 2.5);
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "wide|narrow|-7|1,25\r\nnarrow|wide|wide|7|2,5\r\n")
        << "the Russian locale writes a decimal comma";
}

// In code page 1251 the letters from U+0410 on lie in one run from 0xC0, so U+041E becomes 0xC0 +
// 0x0E = 0xCE.
TEST_F(Records, CyrillicBecomesCodePage1251AndOtherCharactersItsDefault) {
    auto engine = FileEngine(TraceParam::File);
    vyrtest::TraceW(*engine, 1, L"\x041E\x0448\x0438\x0431\x043A\x0430");
    // The literal is split because b is a hex digit and would otherwise be read as part of the \x
    // escape.
    vyrtest::TraceW(*engine, 1, L"a\x4E2D" L"b");
    vyrtest::TraceA(*engine, 1, "%ls", L"\x043F\x0440\x0438");
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "\xCE\xF8\xE8\xE1\xEA\xE0\r\na?b\r\n\xEF\xF0\xE8\r\n");
}

TEST_F(Records, UnpairedAndPairedSurrogatesYieldOnlyConvertedBytes) {
    auto engine = FileEngine(TraceParam::File);
    vyrtest::TraceW(*engine, 1, L"<\xD83D\xDE00>");
    vyrtest::TraceW(*engine, 1, L"<\xD800>");
    const std::string log = vyrtest::ReadBytes(LogPath());
    // Wine turns a pair into two default characters, Windows into one.
    EXPECT_TRUE(log.rfind("<?" "?>\r\n", 0) == 0 || log.rfind("<?>\r\n", 0) == 0) << log;
    // Searching from index 4 passes over the first record, which starts at 0, so only the second,
    // at 5 or 6, can match.
    EXPECT_NE(log.find("<?>\r\n", 4), std::string::npos) << log;
}

// U+4E2D has no place in code page 1251, so formatting fails midway. An absent record or one that
// starts with the text before the argument is accepted, and the next record must be intact.
TEST_F(Records, ANarrowArgumentThatWillNotConvertEndsInADefinedRecord) {
    auto engine = FileEngine(TraceParam::File);
    vyrtest::TraceA(*engine, 1, "before %ls after", L"\x4E2D");
    vyrtest::TraceA(*engine, 1, "next");
    const std::string log = vyrtest::ReadBytes(LogPath());
    EXPECT_EQ(log.substr(log.size() - 6), "next\r\n") << log;
    const std::string first = log.substr(0, log.size() - 6);
    EXPECT_TRUE(first.empty() || first.rfind("before ", 0) == 0) << log;
    // A NUL would mean that unwritten buffer space had been put into the record.
    EXPECT_EQ(first.find('\0'), std::string::npos);
}

// The same failure past the first buffer: the measure fails too, and the
// record still holds what was produced before the argument, nothing else.
TEST_F(Records, AnArgumentThatWillNotConvertPastTheFirstBufferEndsInADefinedRecord) {
    auto engine = FileEngine(TraceParam::File);
    const std::string before(1000, 'b');
    vyrtest::TraceA(*engine, 1, "%s %ls after", before.c_str(), L"\x4E2D");
    vyrtest::TraceA(*engine, 1, "next");
    const std::string log = vyrtest::ReadBytes(LogPath());
    // Without this, size() - 6 would wrap around for a shorter log.
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log.substr(log.size() - 6), "next\r\n") << log.size();
    const std::string first = log.substr(0, log.size() - 6);
    EXPECT_TRUE(first.empty() || first.rfind(before, 0) == 0) << first.size();
    EXPECT_EQ(first.find('\0'), std::string::npos);
}

TEST_F(Records, EmptyFormatWritesNothingButAnEmptyResultIsARecord) {
    auto engine = FileEngine(TraceParam::File);
    // A marker value, set after the engine is built and read back before the log is opened, so
    // that only the three trace calls in between could have changed it.
    SetLastError(0x77);
    vyrtest::TraceW(*engine, 8, L"");
    vyrtest::TraceA(*engine, 8, "");
    vyrtest::TraceW(*engine, 8, nullptr);
    EXPECT_EQ(GetLastError(), 0x77u);
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "");
    // The format is not empty here, only its result, so prefix and line end are written.
    vyrtest::TraceW(*engine, 8, L"%s", L"");
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "E> \r\n");
}

TEST_F(Records, GatesDropRecords) {
    struct Row {
        const char* name;
        DWORD enable, params;
        uint32_t level;
    };
    // Each row closes one gate: level 4 shares no bit with the enabled 8, level 0 has no bits,
    // date and time shape the header but name no output, and nothing is enabled.
    for (const Row& row : {Row{"LevelNotEnabled", 8, TraceParam::File, 4}, Row{"LevelZero", 8, TraceParam::File, 0},
                           Row{"NoOutputBits", 8, TraceParam::Date | TraceParam::Time, 8},
                           Row{"EnableZero", 0, TraceParam::File, 8}}) {
        SCOPED_TRACE(row.name);
        // File is not added here as in the other tests, since one row depends on its absence.
        auto engine = FileEngine(row.params, row.enable);
        vyrtest::TraceW(*engine, row.level, L"dropped");
        EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "");
    }
}

} // namespace
