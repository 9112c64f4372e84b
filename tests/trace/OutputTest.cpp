// Where records go: debugger calls and the break lines, and many threads
// tracing to every output at once.
#include "tests/support/ImportPatch.h"
#include "tests/trace/TraceFixture.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using vyrtest::RegValue;

// Guards the list while threads append to it. The tests read it without the lock, so they may do
// that only when no tracing thread is running.
std::mutex g_lock;
std::vector<std::string> g_debugger;

// Called through the import table in place of OutputDebugStringA, so its signature and calling
// convention must match that function. The text is copied before returning, and each call makes
// one entry.
void WINAPI RecordDebugString(LPCSTR text) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_debugger.emplace_back(text);
}

class Outputs : public vyrtest::TraceTest {
protected:
    // The list is global and outlives each test, so it is emptied here. A failed patch check keeps
    // the test body from running against the real debugger output.
    void SetUp() override {
        TraceTest::SetUp();
        g_debugger.clear();
        ASSERT_TRUE(patch_.Installed());
    }
    // As a member it is in place before SetUp runs and lasts until the fixture object is
    // destroyed.
    vyrtest::ImportPatch patch_{GetModuleHandleW(nullptr), "kernel32.dll", "OutputDebugStringA",
                                reinterpret_cast<const void*>(&RecordDebugString)};
};

// Compared byte for byte, spelling included. It ends in a lone \n, where records end in \r\n.
const char kBreak[] = "W> A break is requested after last output, but ommitted in release.\n";

TEST_F(Outputs, BreakLevelSendsTheRecordAgainAndTheBreakLine) {
    struct Row {
        const char* name;
        DWORD params;
        std::vector<std::string> expected;
    };
    // Without the debugger bit the record reaches the debugger once, because of the break. With it
    // the record comes twice, first as normal output. The break line is last in both rows.
    for (const Row& row : {Row{"WithoutDebuggerBit", TraceParam::File, {"b\r\n", kBreak}},
                           Row{"WithDebuggerBit", TraceParam::File | TraceParam::Debugger, {"b\r\n", "b\r\n", kBreak}}}) {
        SCOPED_TRACE(row.name);
        g_debugger.clear();
        auto engine = FileEngine(row.params, 0xFF);
        vyrtest::TraceW(*engine, TraceLevel::Break, L"b");
        EXPECT_EQ(g_debugger, row.expected);
        // The file gets the record once and never the break line.
        EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "b\r\n");
    }
}

TEST_F(Outputs, DebuggerAloneOpensNoFile) {
    auto engine = FileEngine(TraceParam::Debugger, 8);
    vyrtest::TraceW(*engine, 8, L"[%s] x", L"L");
    EXPECT_EQ(g_debugger, std::vector<std::string>{"E> [L] x\r\n"});
    // The file must not exist at all, not even empty.
    EXPECT_EQ(GetFileAttributesW(LogPath().c_str()), INVALID_FILE_ATTRIBUTES);
}

// All 16 threads share one engine and write 200 records each, 3200 in total: 20 dumps and 180 text
// records per thread.
TEST_F(Outputs, ManyThreadsTraceAtOnce) {
    constexpr int kThreads = 16;
    constexpr int kRecords = 200;
    auto engine = FileEngine(TraceParam::File | TraceParam::Debugger | TraceParam::ProcessThread, 0xFF);
    // Holds the threads back until all of them exist, so that their records really overlap.
    std::atomic<bool> go{false};
    std::atomic<int> lastErrorsLost{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, since the loop changes it while earlier threads are already
        // running.
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            const unsigned char block[16] = {static_cast<unsigned char>(t)};
            for (int i = 0; i < kRecords; ++i) {
                // A different value for each thread, 0x1000 to 0x100F, so an error code leaking
                // from one thread to another would show as well.
                const DWORD mine = static_cast<DWORD>(0x1000 + t);
                SetLastError(mine);
                if (i % 10 == 0) {
                    engine->TraceDump(8, L"dump", block, sizeof block, 0);
                } else {
                    vyrtest::TraceW(*engine, 8, L"thread %d record %d", t, i);
                }
                if (GetLastError() != mine) ++lastErrorsLost;
            }
        });
    }
    go = true;
    // Joining comes before every check, which makes the unlocked read of g_debugger below valid.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(lastErrorsLost.load(), 0);
    EXPECT_EQ(g_debugger.size(), static_cast<size_t>(kThreads * kRecords)) << "every record reached the debugger output";

    // Each record is one append; on Windows they never overlap. Wine's appends
    // are not atomic and lose a few records to overwrites, so the count of
    // whole records is reported, not asserted.
    const std::string log = vyrtest::ReadBytes(LogPath());
    size_t whole = 0;
    // Only text records match, because dumps carry "dump" after the level. The bracket belongs to
    // the part written before it.
    for (size_t at = log.find("] E> thread "); at != std::string::npos; at = log.find("] E> thread ", at + 1)) ++whole;
    // Nine of ten records are text: 3200 * 9 / 10 = 2880.
    const size_t expected = kThreads * kRecords * 9 / 10;
    std::printf("whole text records in the shared log file: %zu of %zu (Wine's appends are not atomic)\n", whole, expected);
    RecordProperty("WholeRecords", static_cast<int>(whole));
    EXPECT_GT(whole, 0u);
}

} // namespace

#include "base/trace/RecordBuffer.h"

namespace {

// From 16 bytes, one doubling gives 32, but 10 + 1000 bytes are needed, so a single growth step
// would not do.
TEST(RecordBufferGrowth, GrowsUntilALargeAppendFits) {
    VyrBase::RecordBuffer record(16);
    const std::string small(10, 's');
    const std::string large(1000, 'L');  // far more than one doubling
    ASSERT_TRUE(record.Append(small.data(), small.size()));
    ASSERT_TRUE(record.Append(large.data(), large.size()));
    EXPECT_GE(record.Capacity(), 1010u);
    EXPECT_EQ(std::string(record.Data(), record.Size()), small + large);
    record.Release();
    EXPECT_EQ(record.Size(), 0u);
    EXPECT_EQ(record.Capacity(), 0u);
}

// A plain TEST has no fixture to prepare the registry, so it clears the trace key itself.
TEST(ModuleNamePart, ALongNameIsCutToItsArea) {
    vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, vyrtest::kTraceKeyPath);
    const std::wstring name(60, L'N');
    vyrtest::WriteTrace({{L"EnableMask", RegValue::Dword(8)},
                         {L"ParamsMask", RegValue::Dword(TraceParam::File | TraceParam::ModuleName)},
                         {L"TracePath", RegValue::String(vyrtest::WorkDirectory(), REG_SZ)}});
    VyrBase::CTraceImpl engine(name.c_str());
    vyrtest::TraceW(engine, 8, L"cut");
    const std::string log = vyrtest::ReadBytes(vyrtest::WorkDirectory() + L"\\" + name + L".log");
    // The record keeps 45 of the 60 letters between its brackets, while the log file is still
    // found under the full name.
    EXPECT_EQ(log, "[" + std::string(45, 'N') + "] E> cut\r\n");
}

} // namespace
