// Platform failure sweep over the trace operations with every output on:
// each platform call a record makes fails in turn; the caller sees nothing,
// keeps its last error, and no handle or heap block is left behind.
#include "tests/support/ImportPatch.h"
#include "tests/trace/TraceFixture.h"

#include <cstdio>
#include <memory>
#include <set>
#include <vector>

namespace {

using vyrtest::ImportPatch;
using vyrtest::RegValue;

// Makes one chosen platform call fail while trace records are written, then checks that the
// caller's last error is unchanged and that no file handle or heap block remains. The fixture
// redirects nine kernel32 imports of the test executable to fakes, which share one global state
// and forward to the saved originals. A first run without failures counts the calls a record
// makes, and the test then repeats the record for each call number with three file error codes.
// Counting and tracking happen only while the state is active, so the test's own setup stays out
// of the figures.
struct Sweep {
    decltype(&CreateFileW) createFile = nullptr;
    decltype(&WriteFile) writeFile = nullptr;
    decltype(&CloseHandle) closeHandle = nullptr;
    decltype(&CreateDirectoryW) createDirectory = nullptr;
    decltype(&HeapAlloc) heapAlloc = nullptr;
    decltype(&HeapFree) heapFree = nullptr;
    decltype(&WriteConsoleA) writeConsole = nullptr;
    decltype(&WideCharToMultiByte) toMultiByte = nullptr;
    decltype(&ProcessIdToSessionId) sessionId = nullptr;
    bool active = false;
    int calls = 0;
    int failAt = 0;
    // Used by the CreateFileW fake alone; the other fakes that set an error use a fixed one.
    DWORD fileCode = ERROR_ACCESS_DENIED;
    // Handles opened while active and not yet passed to CloseHandle.
    std::set<HANDLE> files;
    // Allocations minus frees while active. It is signed, so freeing a block allocated before the
    // run shows up as a negative balance.
    long heapBlocks = 0;
};
// Global because the fakes must have the exact signatures of the platform functions, which leaves
// no parameter for a context.
Sweep g;

// The count moves only while active, as the && stops first otherwise. With failAt 3, calls 1 and 2
// pass, call 3 fails and call 4 passes again. A failAt of 0 never matches, because the first call
// already counts as 1.
bool Fails() { return g.active && ++g.calls == g.failAt; }

HANDLE WINAPI FakeCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                             DWORD flags, HANDLE templ) {
    if (Fails()) {
        SetLastError(g.fileCode);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = g.createFile(path, access, share, sa, disposition, flags, templ);
    if (g.active && file != INVALID_HANDLE_VALUE) g.files.insert(file);
    return file;
}
BOOL WINAPI FakeWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    // On an injected failure nothing reaches the file, and the caller's written count is left as
    // it was.
    if (Fails()) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return g.writeFile(file, data, size, written, overlapped);
}
BOOL WINAPI FakeCloseHandle(HANDLE handle) {
    // The failure is decided first but reported last: the handle is really closed either way, so
    // an injected failure leaks nothing itself. The error is set after the real close, which could
    // otherwise overwrite it.
    const bool fail = Fails();
    g.files.erase(handle);
    const BOOL closed = g.closeHandle(handle);
    if (fail) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return closed;
}
BOOL WINAPI FakeCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES sa) {
    if (Fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return g.createDirectory(path, sa);
}
LPVOID WINAPI FakeHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    // No last error is set here, since HeapAlloc does not set one when it fails.
    if (Fails()) return nullptr;
    void* block = g.heapAlloc(heap, flags, size);
    if (g.active && block != nullptr) ++g.heapBlocks;
    return block;
}
BOOL WINAPI FakeHeapFree(HANDLE heap, DWORD flags, LPVOID block) {
    // Frees adjust the balance but are not failure points, so they take no call number. Freeing
    // null changes nothing.
    if (g.active && block != nullptr) --g.heapBlocks;
    return g.heapFree(heap, flags, block);
}
BOOL WINAPI FakeWriteConsole(HANDLE console, const VOID* data, DWORD size, LPDWORD written, LPVOID reserved) {
    if (Fails()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return g.writeConsole(console, data, size, written, reserved);
}
int WINAPI FakeToMultiByte(UINT page, DWORD flags, LPCWCH text, int length, LPSTR out, int size, LPCCH fallback,
                           LPBOOL used) {
    // Every call takes a number of its own, so a size query and the conversion after it are two
    // separate failure points.
    if (Fails()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return g.toMultiByte(page, flags, text, length, out, size, fallback, used);
}
BOOL WINAPI FakeSessionId(DWORD process, DWORD* session) {
    if (Fails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return g.sessionId(process, session);
}

class TraceFailureSweep : public vyrtest::TraceTest {
protected:
    void SetUp() override {
        TraceTest::SetUp();
        // Must come before the patches: resetting later would wipe the original pointers that the
        // fakes forward to.
        g = Sweep{};
        HMODULE self = GetModuleHandleW(nullptr);
        const auto patch = [&](const char* name, const void* fake) {
            patches_.push_back(std::make_unique<ImportPatch>(self, "kernel32.dll", name, fake));
            EXPECT_TRUE(patches_.back()->Installed()) << name;
            // The pointer stays valid while the vector grows, because the vector moves the owning
            // unique_ptr and not the patch itself.
            return patches_.back().get();
        };
        g.createFile = patch("CreateFileW", reinterpret_cast<const void*>(&FakeCreateFile))->Original<decltype(&CreateFileW)>();
        g.writeFile = patch("WriteFile", reinterpret_cast<const void*>(&FakeWriteFile))->Original<decltype(&WriteFile)>();
        g.closeHandle = patch("CloseHandle", reinterpret_cast<const void*>(&FakeCloseHandle))->Original<decltype(&CloseHandle)>();
        g.createDirectory = patch("CreateDirectoryW", reinterpret_cast<const void*>(&FakeCreateDirectory))->Original<decltype(&CreateDirectoryW)>();
        g.heapAlloc = patch("HeapAlloc", reinterpret_cast<const void*>(&FakeHeapAlloc))->Original<decltype(&HeapAlloc)>();
        g.heapFree = patch("HeapFree", reinterpret_cast<const void*>(&FakeHeapFree))->Original<decltype(&HeapFree)>();
        g.writeConsole = patch("WriteConsoleA", reinterpret_cast<const void*>(&FakeWriteConsole))->Original<decltype(&WriteConsoleA)>();
        g.toMultiByte = patch("WideCharToMultiByte", reinterpret_cast<const void*>(&FakeToMultiByte))->Original<decltype(&WideCharToMultiByte)>();
        g.sessionId = patch("ProcessIdToSessionId", reinterpret_cast<const void*>(&FakeSessionId))->Original<decltype(&ProcessIdToSessionId)>();
    }
    void TearDown() override {
        patches_.clear();
        FreeConsole();
    }
    std::vector<std::unique_ptr<ImportPatch>> patches_;
};

TEST_F(TraceFailureSweep, EveryPlatformCallOfARecordFailsInTurn) {
    // Every output and header field; the folder is missing, so the directory
    // walk is part of the record too.
    vyrtest::WriteTrace({{L"EnableMask", RegValue::Dword(0xFF)},
                         {L"ParamsMask", RegValue::Dword(0xFFFF & ~TraceParam::KeepFile)},
                         {L"TracePath", RegValue::String(vyrtest::WorkDirectory() + L"\\sweep\\logs", REG_SZ)}});
    FreeConsole();
    VyrBase::CTraceImpl engine(L"VyrDumpConfigApi");
    const unsigned char block[40] = {1, 2, 3};
    // One record of each kind: wide text with a narrow argument, narrow text with a wide non-ASCII
    // argument, and a binary dump. The levels 16, 8 and 4 all lie within the enable mask 0xFF.
    const auto record = [&] {
        vyrtest::TraceW(engine, 16, L"[%s] %S 0x%08X", L"wide", "narrow", 5u);
        vyrtest::TraceA(engine, 8, "[%s] %ls", "narrow", L"\x0416");
        engine.TraceDump(4, L"dump", block, sizeof block, 0x40);
    };

    const auto run = [&](int failAt, DWORD fileCode) {
        RemoveDirectoryW((vyrtest::WorkDirectory() + L"\\sweep\\logs").c_str());
        RemoveDirectoryW((vyrtest::WorkDirectory() + L"\\sweep").c_str());
        g.calls = 0;
        g.failAt = failAt;
        g.fileCode = fileCode;
        g.files.clear();
        g.heapBlocks = 0;
        // Switched on only after the folder removal and the resets, so that none of those is
        // counted.
        g.active = true;
        // A marker that differs from all the injected codes, so a leaked error cannot pass for the
        // caller's own value. It is set last, as earlier calls may change the last error.
        SetLastError(0x7777);
        record();
        // Read straight after the record, before anything else can change it.
        const DWORD lastError = GetLastError();
        g.active = false;
        return lastError;
    };

    // No call fails in this run; its count sets the range of the sweep.
    run(0, 0);
    const int total = g.calls;
    // Without this, a count of 0 would skip the loop and the test would pass having checked
    // nothing.
    ASSERT_GT(total, 10);
    int points = 0, survived = 0;
    for (int at = 1; at <= total; ++at) {
        // The code matters only where the failing call is CreateFileW; elsewhere the three runs
        // inject the same failure. With 20 calls this gives 60 points.
        for (DWORD code : {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_SHARING_VIOLATION}, DWORD{ERROR_DISK_FULL}}) {
            ++points;
            const DWORD lastError = run(at, code);
            // Worked out apart from the EXPECT checks, which report a failure but let the sweep go
            // on, so the summary can count the points that held.
            const bool ok = lastError == 0x7777 && g.files.empty() && g.heapBlocks == 0;
            EXPECT_EQ(lastError, 0x7777u) << "call " << at;
            EXPECT_TRUE(g.files.empty()) << "a file handle left open at call " << at;
            EXPECT_EQ(g.heapBlocks, 0) << "heap blocks left at call " << at;
            if (ok) ++survived;
        }
    }
    std::printf("trace records with every output: survived %d of %d failure points (%d platform calls x 3 codes)\n",
                survived, points, total);
}

} // namespace
