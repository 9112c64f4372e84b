// Platform failure sweep over the setters: every registry call they make is
// failed in turn, with each realistic code, through the DLL's import table.
#include "tests/support/ImportPatch.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/SetterFixture.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace {

using vyrtest::ImportPatch;

// The kind of registry call that was failed; Run derives the expected result from it.
enum class Call { Create, Set, Delete, Close };

// Shared by the four replacements and Run: the real functions to forward to, the position and code
// of the failure to inject, and the handles still open. Unlike Faults, it selects a call by its
// number, not by value name.
struct Sweep {
    decltype(&RegCreateKeyExW) create = nullptr;
    decltype(&RegSetValueExW) set = nullptr;
    decltype(&RegDeleteValueW) remove = nullptr;
    decltype(&RegCloseKey) close = nullptr;
    int calls = 0;          // registry calls so far in this run
    int failAt = 0;         // 1-based call to fail; 0 fails none
    LSTATUS code = 0;
    // Written only when a failure is injected, so it means nothing after a run with failAt 0.
    Call failed = Call::Create;
    // A multiset, so that the same handle value opened twice counts as two open keys.
    std::multiset<HKEY> open;
};
Sweep g_sweep;

// Each replacement must call this exactly once, before anything else, or the numbering shifts.
// With failAt 3, the first two calls pass, the third fails and the fourth passes again. Counting
// starts at 1, so 0 never matches.
bool Fails(Call call) {
    if (++g_sweep.calls != g_sweep.failAt) return false;
    g_sweep.failed = call;
    return true;
}

LSTATUS WINAPI SweepCreate(HKEY root, LPCWSTR name, DWORD reserved, LPWSTR cls, DWORD options, REGSAM sam,
                           LPSECURITY_ATTRIBUTES sa, PHKEY result, LPDWORD disposition) {
    if (Fails(Call::Create)) return g_sweep.code;
    const LSTATUS status = g_sweep.create(root, name, reserved, cls, options, sam, sa, result, disposition);
    // A create that was failed on purpose adds nothing here, so no close is expected for it.
    if (status == ERROR_SUCCESS) g_sweep.open.insert(*result);
    return status;
}
LSTATUS WINAPI SweepSet(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    if (Fails(Call::Set)) return g_sweep.code;
    return g_sweep.set(key, name, reserved, type, data, size);
}
LSTATUS WINAPI SweepDelete(HKEY key, LPCWSTR name) {
    if (Fails(Call::Delete)) return g_sweep.code;
    return g_sweep.remove(key, name);
}
LSTATUS WINAPI SweepClose(HKEY key) {
    // Decided first to keep the call count right, but applied only to the returned status.
    const bool fail = Fails(Call::Close);
    // Closed for real either way, so that a failing close leaks nothing here.
    const auto found = g_sweep.open.find(key);
    // Erasing by iterator removes one entry; erasing by value would drop all equal handles and
    // hide a missing close.
    if (found != g_sweep.open.end()) g_sweep.open.erase(found);
    const LSTATUS status = g_sweep.close(key);
    return fail ? g_sweep.code : status;
}

// Holds the four patches and the sweep loop. Tests describe an operation as a callable, and Run
// finds out by itself how many registry calls there are to fail.
class FailureSweep : public vyrtest::SetterTest {
protected:
    void SetUp() override {
        SetterTest::SetUp();
        HMODULE dll = vyrtest::ProductModule();
        patches_.push_back(std::make_unique<ImportPatch>(dll, "advapi32.dll", "RegCreateKeyExW", reinterpret_cast<const void*>(&SweepCreate)));
        patches_.push_back(std::make_unique<ImportPatch>(dll, "advapi32.dll", "RegSetValueExW", reinterpret_cast<const void*>(&SweepSet)));
        patches_.push_back(std::make_unique<ImportPatch>(dll, "advapi32.dll", "RegDeleteValueW", reinterpret_cast<const void*>(&SweepDelete)));
        patches_.push_back(std::make_unique<ImportPatch>(dll, "advapi32.dll", "RegCloseKey", reinterpret_cast<const void*>(&SweepClose)));
        for (const auto& patch : patches_) ASSERT_TRUE(patch->Installed());
        // The reset clears the function pointers as well, so it must come before they are filled
        // in.
        g_sweep = Sweep{};
        g_sweep.create = patches_[0]->Original<decltype(&RegCreateKeyExW)>();
        g_sweep.set = patches_[1]->Original<decltype(&RegSetValueExW)>();
        g_sweep.remove = patches_[2]->Original<decltype(&RegDeleteValueW)>();
        g_sweep.close = patches_[3]->Original<decltype(&RegCloseKey)>();
    }
    void TearDown() override { patches_.clear(); }

    // Runs the operation once per call it makes and code, failing that call.
    void Run(const char* name, const std::function<unsigned long()>& operation) {
        // A first run without failures counts the calls. With 5 calls, the loops below make 5 * 4
        // = 20 further runs. The operation must therefore make the same calls each time.
        g_sweep.calls = 0;
        g_sweep.failAt = 0;
        ASSERT_EQ(operation(), 0u);
        const int total = g_sweep.calls;
        // Even the shortest useful run creates a key, writes a value and closes the key. Fewer
        // calls would mean that the patches do not see them.
        ASSERT_GT(total, 2);
        int points = 0, survived = 0;
        for (int at = 1; at <= total; ++at) {
            for (LSTATUS code : {ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY, ERROR_NO_SYSTEM_RESOURCES, ERROR_KEY_DELETED}) {
                ++points;
                g_sweep.calls = 0;
                g_sweep.failAt = at;
                g_sweep.code = code;
                // Forgets handles leaked by the previous point, so that one leak is not reported
                // again at every later point.
                g_sweep.open.clear();
                // A marker that equals none of the four codes, so finding the code afterwards
                // proves that the operation set it.
                SetLastError(0x5555);
                const unsigned long result = operation();
                // Read straight after the call, before anything else can overwrite it.
                const DWORD lastError = GetLastError();
                // Deletion and close failures leave the result alone; the others are the result.
                const bool decides = g_sweep.failed == Call::Create || g_sweep.failed == Call::Set;
                const unsigned long expected = decides ? static_cast<unsigned long>(code) : 0;
                // Combines the expectations below into one flag for the tally; a new expectation
                // belongs in both places.
                const bool ok = result == expected && (!decides || lastError == static_cast<DWORD>(code)) &&
                                g_sweep.open.empty();
                EXPECT_EQ(result, expected) << name << ": call " << at << " failed with " << code;
                EXPECT_TRUE(g_sweep.open.empty()) << name << ": a key left open at call " << at;
                if (decides) {
                    EXPECT_EQ(lastError, static_cast<DWORD>(code)) << name << ": call " << at;
                }
                if (ok) ++survived;
            }
        }
        std::printf("%s: survived %d of %d failure points (%d registry calls x 4 codes)\n", name, survived, points, total);
        RecordProperty(std::string(name) + "Survived", survived);
    }

    std::vector<std::unique_ptr<ImportPatch>> patches_;
};

// Covers both outcomes of the count: 0 leads to a deletion, 3 to a write. The lambdas capture
// memory by reference, so the second run sees the changed count.
TEST_F(FailureSweep, EveryRegistryCallOfBothSettersFailsInTurn) {
    VyrDumps::Memory::Config memory{};
    memory.DumpFile = L"D:\\sweep.dmp";
    memory.MiniDumps.Dir = L"D:\\sweep";
    memory.MinidumpsCount = 0;   // the deletion is one of the calls
    Run("VyrDumps::Memory::Config::Set", [&] { return VyrDumps::Memory::Config::Set(memory); });
    memory.MinidumpsCount = 3;
    Run("VyrDumps::Memory::Config::Set with a count", [&] { return VyrDumps::Memory::Config::Set(memory); });
    const VyrDumps::UserApps::Config userApps{L"D:\\sweep", 0, 2};
    Run("VyrDumps::UserApps::Config::Set", [&] { return VyrDumps::UserApps::Config::Set(userApps); });
}

// The heap counterpart of Sweep: the number of the current allocation, the one to refuse (0
// refuses none) and the blocks handed out but not yet freed.
int g_heapCalls = 0;
int g_heapFailAt = 0;
long g_heapLive = 0;
decltype(&HeapAlloc) g_realHeapAlloc = nullptr;
decltype(&HeapFree) g_realHeapFree = nullptr;

// A refused allocation is counted as a call but not as a live block, so the balance covers only
// memory that was really given.
LPVOID WINAPI CountedHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    if (++g_heapCalls == g_heapFailAt) return nullptr;
    void* block = g_realHeapAlloc(heap, flags, size);
    if (block != nullptr) ++g_heapLive;
    return block;
}

BOOL WINAPI CountedHeapFree(HANDLE heap, DWORD flags, LPVOID block) {
    // Freeing null releases nothing, so it must not lower the balance.
    if (block != nullptr) --g_heapLive;
    return g_realHeapFree(heap, flags, block);
}

class HeapSweep : public vyrtest::SetterTest {
protected:
    void SetUp() override {
        vyrtest::RunInAProcessOfItsOwn();
        if (IsSkipped()) return;
        SetterTest::SetUp();
    }
};

TEST_F(HeapSweep, EveryHeapAllocationOfAReportedFailureFailsInTurn) {
    // The DLL's module trace writes the validation record to a file; each of
    // its heap blocks is refused in turn: the caller still gets 87 and keeps
    // its last error, and every block that was given is freed again.
    Seed(L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace",
         {{L"EnableMask", vyrtest::RegValue::Dword(8)},
          {L"ParamsMask", vyrtest::RegValue::Dword(0x0001 | 0x2000 | 0x1000 | 0x8000)},
          {L"TracePath", vyrtest::RegValue::String(L"C:\\windows\\temp\\vyr-heap-sweep", REG_SZ)}});
    HMODULE dll = vyrtest::ProductModule();
    ImportPatch alloc(dll, "kernel32.dll", "HeapAlloc", reinterpret_cast<const void*>(&CountedHeapAlloc));
    ImportPatch free(dll, "kernel32.dll", "HeapFree", reinterpret_cast<const void*>(&CountedHeapFree));
    ASSERT_TRUE(alloc.Installed() && free.Installed());
    // Both pointers must be set before the first call into the DLL, since the replacements forward
    // through them at once.
    g_realHeapAlloc = alloc.Original<decltype(&HeapAlloc)>();
    g_realHeapFree = free.Original<decltype(&HeapFree)>();

    VyrDumps::Memory::Config invalid{};
    invalid.DumpFile = L"";
    invalid.MiniDumps.Dir = L"D:\\x";
    g_heapCalls = 0;
    g_heapFailAt = 0;
    // This first call also makes the allocations that happen only once. Leaving them out keeps the
    // count repeatable and keeps long-lived blocks out of the balance.
    ASSERT_EQ(VyrDumps::Memory::Config::Set(invalid), 87u);  // builds the module trace
    g_heapCalls = 0;
    g_heapLive = 0;
    // The second call, with the counters at zero, sets the number of allocations to sweep.
    ASSERT_EQ(VyrDumps::Memory::Config::Set(invalid), 87u);
    const int total = g_heapCalls;
    // With no allocations the loop would not run and the test would pass without checking
    // anything.
    ASSERT_GT(total, 0);
    int survived = 0;
    for (int at = 1; at <= total; ++at) {
        g_heapCalls = 0;
        g_heapFailAt = at;
        g_heapLive = 0;
        // Here the marker must survive the call, the reverse of Run, where the injected code has
        // to replace it.
        SetLastError(0x4444);
        const unsigned long result = VyrDumps::Memory::Config::Set(invalid);
        const DWORD lastError = GetLastError();
        EXPECT_EQ(result, 87u);
        EXPECT_EQ(lastError, 0x4444u);
        EXPECT_EQ(g_heapLive, 0) << "heap block " << at;
        if (result == 87u && lastError == 0x4444u && g_heapLive == 0) ++survived;
    }
    // Turns refusal off again, so that later allocations by the DLL are not affected.
    g_heapFailAt = 0;
    std::printf("reported failure: survived %d of %d heap allocation failures\n", survived, total);
}

} // namespace
