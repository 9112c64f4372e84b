// Load: many threads at once calling both setters, tracing to the log file
// and the debugger output, and building error objects; and several
// processes appending to one shared log file.
#include "base/error/CVyrError.h"
#include "base/trace/CTraceImpl.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Isolation.h"
#include "tests/support/SetterFixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using vyrtest::RegValue;

const wchar_t kTraceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace";

// Ends the process with a message when the guarded work does not finish in time.
class Watchdog {
public:
    // The thread starts in the constructor body, when done_ already exists. The text is not
    // copied, so it must outlive the watchdog; the callers pass literals.
    Watchdog(const char* what, std::chrono::seconds limit) : what_(what) {
        thread_ = std::thread([this, limit] {
            // A signalled event ends the thread quietly. A limit of 120 seconds becomes a wait of
            // 120000 milliseconds.
            if (WaitForSingleObject(done_, static_cast<DWORD>(limit.count() * 1000)) != WAIT_OBJECT_0) {
                std::fprintf(stderr, "watchdog: %s did not finish within %lld s: deadlock or livelock\n", what_,
                             static_cast<long long>(limit.count()));
                std::fflush(stderr);
                // Ends the process at once without waiting for the stuck threads, which a normal
                // exit through the joins would do for ever. Buffered output would be lost, hence
                // the flush before it.
                TerminateProcess(GetCurrentProcess(), 99);
            }
        });
    }
    ~Watchdog() {
        // The order matters: the event wakes the thread, the join waits until it has left its
        // wait, and only then may the handle be closed.
        SetEvent(done_);
        thread_.join();
        CloseHandle(done_);
    }
    // The thread holds a pointer to this object and the handle must be closed once, so copies are
    // ruled out.
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    const char* what_;
    // Manual reset and not signalled at first, so a SetEvent that comes before the thread begins
    // to wait is still seen.
    HANDLE done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread thread_;
};

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The text searched for must not
// be empty, or the position would never advance.
size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

// Without the trace settings a test before this one in the process wrote.
class Load : public vyrtest::SetterTest {
protected:
    void SetUp() override {
        SetterTest::SetUp();
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kTraceKey);
    }
};

TEST_F(Load, ThirtyTwoThreadsOfSettersRecordsAndErrorObjects) {
    Seed(kTraceKey, {{L"EnableMask", RegValue::Dword(8)},
                     {L"ParamsMask", RegValue::Dword(0x0001 | 0x0008 | 0x0800)},
                     {L"TracePath", RegValue::String(vyrtest::WorkDirectory(), REG_SZ)}});
    auto engine = std::make_unique<VyrBase::CTraceImpl>(L"LoadEngine");

    constexpr int kThreads = 32;
    // One deadline for all threads. It is far below the watchdog's 120 seconds, so the watchdog
    // fires on a hang and not on a slow run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    std::vector<std::wstring> files;
    // The names differ in length, from one f to 32, so a value mixed from two writers' data and
    // sizes matches none of them. The list is complete before the threads start, because their
    // configs hold raw pointers into these strings.
    for (int t = 0; t < kThreads; ++t) files.push_back(L"D:\\load\\" + std::wstring(static_cast<size_t>(t + 1), L'f'));
    std::atomic<long> calls{0}, failures{0}, lostLastErrors{0};
    {
        Watchdog watchdog("the 32-thread load", std::chrono::seconds(120));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value since the loop goes on changing it. The rest is captured by
            // reference and outlives the threads, which are joined in this block.
            threads.emplace_back([&, t] {
                VyrDumps::Memory::Config memory{};
                memory.DumpFile = files[static_cast<size_t>(t)].c_str();
                memory.MiniDumps.Dir = L"D:\\load\\mini";
                memory.MinidumpsCount = static_cast<unsigned long>(t % 2);
                // Differs from the valid config in its empty DumpFile alone, so the rejection
                // expected in case 2 can be put down to that field.
                VyrDumps::Memory::Config invalid = memory;
                invalid.DumpFile = L"";
                const VyrDumps::UserApps::Config userApps{files[static_cast<size_t>(t)].c_str(), 0,
                                                         static_cast<unsigned long>(t)};
                for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
                    // Each thread walks through the five operations in turn, so setters, rejected
                    // calls, tracing and error objects overlap between threads.
                    switch (i % 5) {
                    case 0:
                        if (VyrDumps::Memory::Config::Set(memory) != 0) ++failures;
                        break;
                    case 1:
                        if (VyrDumps::UserApps::Config::Set(userApps) != 0) ++failures;
                        break;
                    case 2:
                        if (VyrDumps::Memory::Config::Set(invalid) != ERROR_INVALID_PARAMETER) ++failures;
                        break;
                    case 3: {
                        // Each thread has its own value, 0x100 to 0x11F, so both a cleared last
                        // error and one changed to another number are noticed after the trace
                        // call.
                        SetLastError(static_cast<DWORD>(0x100 + t));
                        // The format has no placeholders, so the empty argument list has nothing
                        // to supply.
                        va_list none{};
                        engine->TraceVW(8, L"thread record", none);
                        if (GetLastError() != static_cast<DWORD>(0x100 + t)) ++lostLastErrors;
                        break;
                    }
                    default: {
                        VyrBase::CVyrError error(VyrBase::ErrorCode(1010), L"load", t + 1, L"Load");
                        if (error.GetCode() != 1010 || std::wstring(error.GetDump()).find(L"Line: ") == std::wstring::npos)
                            ++failures;
                        break;
                    }
                    }
                    ++calls;
                }
            });
        }
        for (auto& thread : threads) thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(lostLastErrors.load(), 0);
    // More than 160 calls in total, an average of over one full round of five for each of the 32
    // threads.
    EXPECT_GT(calls.load(), kThreads * 5L);

    const RegValue stored = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, L"DumpFile");
    bool whole = false;
    // Which thread wrote last is not known, so the stored value may be any of the names but must
    // equal one of them completely, type included.
    for (const auto& file : files) whole = whole || stored == RegValue::String(file);
    EXPECT_TRUE(whole) << ::testing::PrintToString(stored);
    const RegValue folder = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps, L"DumpFolder");
    whole = false;
    for (const auto& file : files) whole = whole || folder == RegValue::String(file);
    EXPECT_TRUE(whole) << ::testing::PrintToString(folder);

    const std::string dllLog = vyrtest::ReadBytes(vyrtest::WorkDirectory() + L"\\VyrDumpConfigApi.log");
    std::printf("%ld calls; %zu whole validation records in the DLL's log file (Wine's appends are not atomic, so "
                "the count is reported, not asserted)\n",
                calls.load(), Count(dllLog, "E> [VyrDumps::Memory::Config::Set] Config.DumpFile: NULL or EMPTY\r\n"));
    // Searches for a shorter text than the count printed above, without prefix or line end, so a
    // partly overwritten record can still count.
    EXPECT_GT(Count(dllLog, "Config.DumpFile: NULL or EMPTY"), 0u);
}

TEST_F(Load, ProcessesAppendToOneSharedLogFile) {
    const std::wstring shared = vyrtest::WorkDirectory() + L"\\shared.log";
    Seed(kTraceKey, {{L"EnableMask", RegValue::Dword(8)}, {L"ParamsMask", RegValue::Dword(0x0001)}});
    // Directs the records to one common file through a subkey named after the module.
    Seed(std::wstring(kTraceKey) + L"\\VyrDumpConfigApi",
         {{L"CommonFileFlag", RegValue::Dword(1)}, {L"CommonFileName", RegValue::String(shared, REG_SZ)}});
    constexpr int kProcesses = 6;
    constexpr int kRecords = 200;
    // The executable and the registry root path are quoted because they may contain spaces. The
    // last argument ends in the number of records, here 200.
    const std::wstring command = L"\"" + vyrtest::BesideExecutable(L"setter_child.exe") + L"\" \"" +
                                 vyrtest::PrivateRootPath() + L"\" memory-empty-file-" + std::to_wstring(kRecords);
    {
        Watchdog watchdog("the shared-file processes", std::chrono::seconds(120));
        std::vector<std::thread> runners;
        std::atomic<int> bad{0};
        for (int p = 0; p < kProcesses; ++p)
            runners.emplace_back([&] {
                // RunChild gives back the exit code and so waits for its child; one thread per
                // child lets all six run at the same time. The expected code is the one the setter
                // returns for an empty DumpFile.
                if (vyrtest::RunChild(command).exitCode != ERROR_INVALID_PARAMETER) ++bad;
            });
        for (auto& runner : runners) runner.join();
        EXPECT_EQ(bad.load(), 0);
    }
    const std::string log = vyrtest::ReadBytes(shared);
    // Records in the shared file start with the module's name in brackets, which the module's own
    // log file does not have. Six processes with 200 records each would give 1200.
    const size_t whole = Count(log, "[VyrDumpConfigApi] E> [VyrDumps::Memory::Config::Set] Config.DumpFile: NULL or EMPTY\r\n");
    std::printf("whole records in the shared log file: %zu of %d; under Wine appends from several processes are not "
                "atomic and some records are overwritten; on Windows the append handle keeps every one\n",
                whole, kProcesses * kRecords);
    // Puts the count into the test report as well, since it is not compared with an exact number.
    RecordProperty("WholeRecords", static_cast<int>(whole));
    EXPECT_GT(whole, 0u);
    EXPECT_EQ(log.find("*****"), std::string::npos) << "a shared file gets no start separator";
}

} // namespace
