// What a process pays once or keeps: the first failure in a fresh process,
// the load of the DLL, and the memory and handles that stay behind.
#include "bench/Baselines.h"
#include "tests/support/ChildProcess.h"
#include "bench/Families.h"
#include "bench/Fixtures.h"
#include "base/error/CVyrError.h"

#include <cstdio>
#include <string>

namespace bench {
namespace {

// Fresh processes (vyr_bench_child.exe, the machine's own registry, where
// the bench writes nothing, so no trace key), two a round: one whose first
// registry call is the DLL's first failure, one whose first is the failed
// open of the trace key itself. Made once for the rows that read them.
struct FreshProcesses {
    std::vector<double> firstFailure;  // the first failing call
    std::vector<double> firstOpen;     // the process's first RegOpenKeyExW of the trace key
    std::vector<double> later;         // a later failing call and one failed open of the trace key
    std::vector<double> laterCall;     // a later failing call alone
    std::vector<double> laterOfOpen;   // later, in the process that opened first
    bool keyPresent = false;
};

// A fresh process's first registry call takes one of two times under Wine
// (about 15 or about 50 us), so one round's ratio lands in one of four
// places: 41 rounds put the median now in one, now in another (1.04, 1.19,
// 0.98 in three runs). Three hundred rounds hold it to a few hundredths,
// about 55 s of processes.
constexpr int kFreshRounds = 301;

const FreshProcesses& Fresh(const Context& context) {
    static FreshProcesses runs;
    static bool made = false;
    if (made) return runs;
    made = true;
    const std::wstring child = L"\"" + context.bin + L"\\vyr_bench_child.exe\"";
    struct Figures {
        double first = 0, later = 0, laterCall = 0;
        bool ok = false;
    };
    const auto run = [&](const std::wstring& commandLine) {
        const vyrtest::ChildResult result = vyrtest::RunChild(commandLine, 60000);
        Figures f;
        int present = 0;
        if (result.exitCode != 0 ||
            std::sscanf(result.out.c_str(), "%lf %lf %lf %d", &f.first, &f.later, &f.laterCall, &present) != 4) {
            std::fprintf(stderr, "child failed: %lu %s\n", result.exitCode, result.out.c_str());
            return f;
        }
        runs.keyPresent = runs.keyPresent || present != 0;
        f.ok = true;
        return f;
    };
    for (int round = 0; round < context.Rounds(kFreshRounds); ++round) {
        const Figures failure = run(child);
        const Figures open = run(child + L" open");
        if (!failure.ok || !open.ok) continue;
        runs.firstFailure.push_back(failure.first);
        runs.later.push_back(failure.later);
        runs.laterCall.push_back(failure.laterCall);
        runs.firstOpen.push_back(open.first);
        runs.laterOfOpen.push_back(open.later);
    }
    return runs;
}

const char* KeyNote(const FreshProcesses& runs, const char* note) {
    return runs.keyPresent ? "THE TRACE KEY WAS PRESENT" : note;
}

struct Usage {
    size_t privateBytes = 0;
    DWORD handles = 0;
};

// Committed private memory, summed over the address space (Wine reports no
// PrivateUsage), and the handle count; where the platform does not count
// handles, the value of a new handle stands in: it grows only while handles leak.
Usage Measure() {
    Usage usage;
    MEMORY_BASIC_INFORMATION region;
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) usage.privateBytes += region.RegionSize;
        if (region.RegionSize == 0) break;
    }
    GetProcessHandleCount(GetCurrentProcess(), &usage.handles);
    if (usage.handles == 0) {
        HANDLE probe = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        usage.handles = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(probe) / 4);
        CloseHandle(probe);
    }
    return usage;
}

// Both DLLs as an install leaves them, stripped with the toolchain's strip
// into bench-dlls (the GCC build); the build tree's copies keep their debug
// information. advapi32 is loaded: this program imports it.
Measured LoadAgainst(const std::wstring& ours, const std::wstring& yardstick, int rounds, int slices,
                     const Context& context, const char* note) {
    if (!Exists(ours) || !Exists(yardstick)) return {"-", "-", 0, 0, 0, "copies missing in bench-dlls", false};
    return Timed(Compare([&] { LoadAndFree(ours); }, [&] { LoadAndFree(yardstick); }, context.Iter(5),
                         context.Rounds(rounds), context.Slices(slices)),
                 note);
}

std::wstring Stripped(const Context& context, const wchar_t* name) {
    return context.bin + L"\\..\\bench-dlls\\" + name;
}

} // namespace

// The first failure pays the process's first registry call, which any
// implementation pays: the baseline is that call in a process of its own,
// and a later failing call.
Measured FirstFailureOff(const Context& context) {
    const FreshProcesses& runs = Fresh(context);
    std::vector<double> baseline;
    for (size_t i = 0; i < runs.firstOpen.size(); ++i) baseline.push_back(runs.firstOpen[i] + runs.laterCall[i]);
    return Timed(FromRounds(runs.firstFailure, baseline),
                 KeyNote(runs, "fresh process, trace key absent; baseline a fresh process's first RegOpenKeyExW, the "
                               "failed open of the trace key, and a later failing call"));
}

Measured FirstFailureLater(const Context& context) {
    const FreshProcesses& runs = Fresh(context);
    return Timed(FromRounds(runs.firstFailure, runs.later),
                 KeyNote(runs, "the same against a later failing call and one failed RegOpenKeyExW"));
}

Measured FirstOpen(const Context& context) {
    const FreshProcesses& runs = Fresh(context);
    return Timed(FromRounds(runs.firstOpen, runs.laterOfOpen),
                 KeyNote(runs, "a fresh process's first RegOpenKeyExW of the trace key against a later failing call "
                               "and one failed RegOpenKeyExW"));
}

Measured Load(const Context& context) {
    return LoadAgainst(Stripped(context, L"VyrDumpConfigApi.dll"), Stripped(context, L"VyrBenchRuntime.dll"), 21, 4,
                       context,
                       "LoadLibrary and FreeLibrary, stripped, against a DLL of the same toolchain linking the same "
                       "static runtime (a mutex, a throw and catch)");
}

Measured LoadBare(const Context& context) {
    return LoadAgainst(Stripped(context, L"VyrDumpConfigApi.dll"), Stripped(context, L"VyrBenchMinimal.dll"), 21, 4,
                       context, "the same against a minimal DLL of the same toolchain, no runtime linked in");
}

Measured LoadUnstripped(const Context& context) {
    return LoadAgainst(context.bin + L"\\VyrDumpConfigApi.dll", context.bin + L"\\VyrBenchMinimal.dll", 11, 2, context,
                       "the same with the build tree's copies, debug information included");
}

// Many calls of every kind after a first few: no memory and no handle may stay behind.
Measured Leak(const Context& context) {
    Dll dll(context);
    auto engine = Engine(context, 0x0001, L"bench-leak");
    const auto& block = context.block;
    const auto work = [&](int setters, int records, int errors) {
        for (int i = 0; i < setters; ++i) {
            dll.MemorySetCall(MemoryConfig());
            dll.UserAppsSetCall(kUserApps);
            dll.MemorySetCall(FailingConfig());
        }
        for (int i = 0; i < records; ++i) {
            TraceW(*engine, 8, L"record %d", i);
            engine->TraceDump(8, L"dump", block.data(), 64, 0);
        }
        for (int i = 0; i < errors; ++i) {
            VyrBase::CVyrError error(VyrBase::ErrorCode(1010), L"f", 1, L"g");
            error.GetDump();
        }
    };
    work(100, 100, 100);  // settle the heap and the process-wide state first
    const Usage before = Measure();
    work(context.Iter(10000), context.Iter(20000), context.Iter(100000));
    const Usage after = Measure();
    char note[128];
    std::snprintf(note, sizeof note, "private bytes %+.0f, handles %+ld",
                  static_cast<double>(after.privateBytes) - static_cast<double>(before.privateBytes),
                  static_cast<long>(after.handles) - static_cast<long>(before.handles));
    return {std::to_string(after.privateBytes) + " B, " + std::to_string(after.handles) + " handles",
            std::to_string(before.privateBytes) + " B, " + std::to_string(before.handles) + " handles",
            before.privateBytes != 0 ? static_cast<double>(after.privateBytes) / static_cast<double>(before.privateBytes) : 1.0,
            0,
            0,
            note,
            after.privateBytes <= before.privateBytes && after.handles <= before.handles};
}

} // namespace bench
