// Many threads calling both operations at once: every call succeeds and
// every stored value is one whole value that some thread wrote.
#include "tests/support/SetterFixture.h"

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

using vyrtest::RegValue;

// Thread numbers double as the stored CrashDumpEnabled and DumpType values. The final check reads
// one byte of CrashDumpEnabled, so the count must stay small enough for every number to fit in a
// byte.
constexpr int kThreads = 16;
constexpr int kRounds = 150;

// Strings of different lengths, so a torn value could not pass for a whole one.
std::wstring PathOf(int thread, const wchar_t* kind) {
    // Thread 3 with L"dump" gives D:\dump\, then 3 * 7 + 1 = 22 times the letter d, then \3.
    // Thread 0 still gets one letter, so the middle folder is never empty.
    return std::wstring(L"D:\\") + kind + L"\\" + std::wstring(static_cast<size_t>(thread * 7 + 1), static_cast<wchar_t>(L'a' + thread % 26)) +
           L"\\" + std::to_wstring(thread);
}

class Concurrency : public vyrtest::SetterTest {};

TEST_F(Concurrency, ConcurrentCallsAllSucceedAndLeaveWholeValues) {
    // The configs hold bare pointers into these strings, so the vectors are filled before the
    // first thread starts and outlive the joins.
    std::vector<std::wstring> dumpFiles, miniDirs, folders;
    for (int t = 0; t < kThreads; ++t) {
        dumpFiles.push_back(PathOf(t, L"dump"));
        miniDirs.push_back(PathOf(t, L"mini"));
        folders.push_back(PathOf(t, L"folder"));
    }

    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing it; everything
        // else is shared by reference.
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            VyrDumps::Memory::Config memory{};
            memory.DumpFile = dumpFiles[static_cast<size_t>(t)].c_str();
            memory.MiniDumps.Dir = miniDirs[static_cast<size_t>(t)].c_str();
            memory.CrashDumpEnabled = static_cast<unsigned long>(t);
            // Threads 0, 3, 6 and so on ask for a deletion while the others write 1 or 2, so
            // deletes and writes of one value compete.
            memory.MinidumpsCount = static_cast<unsigned long>(t % 3);  // 0 deletes
            memory.AutoReboot = (t % 2) == 0;
            // Even threads pass a count of 0, odd ones a count of 1, so both kinds of call run
            // against each other.
            const VyrDumps::UserApps::Config userApps{folders[static_cast<size_t>(t)].c_str(),
                                                     static_cast<unsigned long>(t % 2), static_cast<unsigned long>(t)};
            for (int round = 0; round < kRounds; ++round) {
                if (VyrDumps::Memory::Config::Set(memory) != 0) ++failures;
                if (VyrDumps::UserApps::Config::Set(userApps) != 0) ++failures;
            }
        });
    }
    // Opening the gate only after all threads exist makes their calls overlap instead of running
    // one after another.
    go = true;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);

    // Which thread wrote last is unknown, so a value passes if it equals any one of the candidate
    // texts.
    const auto expectOneOf = [](const std::wstring& key, const wchar_t* name, const std::vector<std::wstring>& texts) {
        const RegValue stored = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, key, name);
        bool whole = false;
        for (const auto& text : texts) whole = whole || stored == RegValue::String(text);
        EXPECT_TRUE(whole) << ::testing::PrintToString(stored);
    };
    expectOneOf(vyrtest::kCrashControl, L"DumpFile", dumpFiles);
    expectOneOf(vyrtest::kCrashControl, L"MinidumpDir", miniDirs);
    expectOneOf(vyrtest::kLocalDumps, L"DumpFolder", folders);

    const RegValue enabled = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, L"CrashDumpEnabled");
    ASSERT_TRUE(enabled.present);
    EXPECT_EQ(enabled.type, static_cast<DWORD>(REG_DWORD));
    // Both assertions guard the index below: an absent or short value ends the test before data[0]
    // is read.
    ASSERT_EQ(enabled.data.size(), 4u);
    EXPECT_LT(enabled.data[0], kThreads);
    const RegValue count = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, L"MinidumpsCount");
    // An absent count is valid too, since the last call to touch it may have been a deleting one.
    EXPECT_TRUE(!count.present || count == RegValue::Dword(1) || count == RegValue::Dword(2));
}

} // namespace
