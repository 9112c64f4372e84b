// What a record holds when the platform answers otherwise than it does here:
// a session that cannot be determined, and a conversion that writes fewer
// bytes than the text has units (Windows maps a surrogate pair to one byte of
// code page 1251; Wine maps it to two). Both through this executable's
// import table, the record read back from the log file.
#include "tests/support/CaseName.h"
#include "tests/support/ImportPatch.h"
#include "tests/trace/TraceFixture.h"
#include "tests/trace/WindowsConversion.h"

#include <functional>
#include <string>

namespace {

BOOL WINAPI NoSession(DWORD, DWORD* session) {
    // What the failing call leaves behind must not show in the record.
    if (session != nullptr) *session = 0;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

class PlatformAnswers : public vyrtest::TraceTest {};

TEST_F(PlatformAnswers, ASessionThatCannotBeDeterminedReadsAsEightFs) {
    vyrtest::ImportPatch patch(GetModuleHandleW(nullptr), "kernel32.dll", "ProcessIdToSessionId",
                               reinterpret_cast<const void*>(&NoSession));
    ASSERT_TRUE(patch.Installed());
    auto engine = FileEngine(TraceParam::File | TraceParam::SessionId, 8);
    SetLastError(0x2468);
    vyrtest::TraceW(*engine, 8, L"[%s] lost", L"session");
    EXPECT_EQ(GetLastError(), 0x2468u);
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "[FFFFFFFF] E> [session] lost\r\n");
}

// A caption, or a message, with a surrogate pair between Cyrillic letters:
// one byte fewer than units, and the record holds exactly the bytes the
// conversion wrote.
struct ShortCase {
    const char* name;
    std::function<void(VyrBase::CTraceImpl&)> trace;
    std::string expected;
};

const std::wstring kText = L"\x0414\x0430\xD83D\xDE00\x043C\x043F";  // Да😀мп
const std::string kBytes = "\xC4\xE0?\xEC\xEF";
const unsigned char kBlock[4] = {0x10, 0x20, 0x30, 0x40};

class ShortConversion : public PlatformAnswers, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortConversion, TheRecordAdvancesByTheBytesWritten) {
    vyrtest::ImportPatch patch(GetModuleHandleW(nullptr), "kernel32.dll", "WideCharToMultiByte",
                               reinterpret_cast<const void*>(&vyrtest::PairAsOneByte));
    ASSERT_TRUE(patch.Installed());
    vyrtest::RealToMultiByte() = patch.Original<decltype(&WideCharToMultiByte)>();
    auto engine = FileEngine(TraceParam::File, 0xFF);
    GetParam().trace(*engine);
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortConversion,
    ::testing::Values(
        ShortCase{"DumpCaption",
                  [](VyrBase::CTraceImpl& engine) { engine.TraceDump(2, kText.c_str(), kBlock, sizeof kBlock, 0); },
                  kBytes + "\r\n 00: 10 20 30 40\r\n\r\n"},
        ShortCase{"WideMessage", [](VyrBase::CTraceImpl& engine) { vyrtest::TraceW(engine, 8, L"%s", kText.c_str()); },
                  "E> " + kBytes + "\r\n"}),
    vyrtest::CaseName());

} // namespace
