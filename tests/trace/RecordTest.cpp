// Records as they land in the log file: header fields, prefixes, the
// message in code page 1251, lengths around the first buffer size.
#include "CaseName.h"
#include "TraceFixture.h"

#include <cstdio>

namespace {

using vyrtest::RegValue;

class Records : public vyrtest::TraceTest {};

struct HeaderCase {
    const char* name;
    DWORD params;
    uint32_t level;
    std::string expected;   // with {pid} and {tid} standing for the identifiers
};

std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "%lX", value);
    return text;
}

std::string Expand(std::string text) {
    const auto replace = [&](const std::string& from, const std::string& to) {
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
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), Expand(c.expected));
}

const std::string kMessage = "[Registry::Key::Close] RegCloseKey(), 0x00000006";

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

std::string DateTime(const SYSTEMTIME& t, bool date, bool time, bool msec) {
    char text[64] = {};
    int at = 0;
    if (date) at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), "%02u.%02u.%04u ", t.wDay, t.wMonth, t.wYear);
    if (time) at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), "%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
    if (time && msec) std::snprintf(text + at, sizeof text - static_cast<size_t>(at), ".%03u", t.wMilliseconds);
    return text;
}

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
        const std::string headerBefore = DateTime(before, row.date, row.time, false);
        const std::string headerAfter = DateTime(after, row.date, row.time, false);
        const std::string head = record.substr(0, headerBefore.size());
        EXPECT_TRUE(head == headerBefore || head == headerAfter) << record;
        size_t rest = headerBefore.size();
        if (row.msec) {
            ASSERT_GE(record.size(), rest + 4);
            EXPECT_EQ(record[rest], '.');
            for (size_t i = 1; i < 4; ++i) EXPECT_TRUE(isdigit(static_cast<unsigned char>(record[rest + i]))) << record;
            rest += 4;
        }
        const std::string tail = row.params == 0xFEEF
                                     ? Expand("[VyrDumpConfigApi] [00000001] [{pid}:{tid}] E> x\r\n")
                                     : std::string("E> x\r\n");
        EXPECT_EQ(record.substr(rest), tail);
    }
}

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
        const std::wstring wide(text.begin(), text.end());
        vyrtest::TraceW(*engine, 4, L"%s", wide.c_str());
    } else {
        vyrtest::TraceA(*engine, 4, "%s", text.c_str());
    }
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "W> " + text + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, MessageLengths,
                         ::testing::Values(MessageCase{"Narrow255", false, 255}, MessageCase{"Narrow256", false, 256},
                                           MessageCase{"Narrow257", false, 257}, MessageCase{"Narrow300", false, 300},
                                           MessageCase{"Narrow70000", false, 70000}, MessageCase{"Wide255", true, 255},
                                           MessageCase{"Wide256", true, 256}, MessageCase{"Wide257", true, 257},
                                           MessageCase{"Wide300", true, 300}, MessageCase{"Wide32767", true, 32767}),
                         vyrtest::CaseName());

TEST_F(Records, MessagesOverTheBoundAreCutThere) {
    auto engine = FileEngine(TraceParam::File);
    const std::string text((size_t{1} << 20) + 10, 'z');
    vyrtest::TraceA(*engine, 1, "%s", text.c_str());
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), text.substr(0, size_t{1} << 20) + "\r\n");
}

TEST_F(Records, ArgumentsOfBothWidthsInBothFormats) {
    auto engine = FileEngine(TraceParam::File);
    vyrtest::TraceW(*engine, 1, L"%s|%S|%d|%.2f", L"wide", "narrow", -7, 1.25);
    vyrtest::TraceA(*engine, 1, "%s|%ls|%S|%u|%.1f", "narrow", L"wide", L"wide", 7u, 2.5);
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "wide|narrow|-7|1,25\r\nnarrow|wide|wide|7|2,5\r\n")
        << "the Russian locale writes a decimal comma";
}

TEST_F(Records, CyrillicBecomesCodePage1251AndOtherCharactersItsDefault) {
    auto engine = FileEngine(TraceParam::File);
    vyrtest::TraceW(*engine, 1, L"\x041E\x0448\x0438\x0431\x043A\x0430");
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
    EXPECT_NE(log.find("<?>\r\n", 4), std::string::npos) << log;
}

TEST_F(Records, ANarrowArgumentThatWillNotConvertEndsInADefinedRecord) {
    auto engine = FileEngine(TraceParam::File);
    vyrtest::TraceA(*engine, 1, "before %ls after", L"\x4E2D");
    vyrtest::TraceA(*engine, 1, "next");
    const std::string log = vyrtest::ReadBytes(LogPath());
    EXPECT_EQ(log.substr(log.size() - 6), "next\r\n") << log;
    const std::string first = log.substr(0, log.size() - 6);
    EXPECT_TRUE(first.empty() || first.rfind("before ", 0) == 0) << log;
    EXPECT_EQ(first.find('\0'), std::string::npos);
}

TEST_F(Records, EmptyFormatWritesNothingButAnEmptyResultIsARecord) {
    auto engine = FileEngine(TraceParam::File);
    SetLastError(0x77);
    vyrtest::TraceW(*engine, 8, L"");
    vyrtest::TraceA(*engine, 8, "");
    vyrtest::TraceW(*engine, 8, nullptr);
    EXPECT_EQ(GetLastError(), 0x77u);
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "");
    vyrtest::TraceW(*engine, 8, L"%s", L"");
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "E> \r\n");
}

TEST_F(Records, GatesDropRecords) {
    struct Row {
        const char* name;
        DWORD enable, params;
        uint32_t level;
    };
    for (const Row& row : {Row{"LevelNotEnabled", 8, TraceParam::File, 4}, Row{"LevelZero", 8, TraceParam::File, 0},
                           Row{"NoOutputBits", 8, TraceParam::Date | TraceParam::Time, 8},
                           Row{"EnableZero", 0, TraceParam::File, 8}}) {
        SCOPED_TRACE(row.name);
        auto engine = FileEngine(row.params, row.enable);
        vyrtest::TraceW(*engine, row.level, L"dropped");
        EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "");
    }
}

} // namespace
