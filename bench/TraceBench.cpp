// The trace rows make a failing call through the DLL: VyrDumps::Memory::Config::Set
// with an empty DumpFile, refused before any key is opened, its one record
// the module trace's; with the trace off, building a record sent nowhere, to
// the log file or to the debugger.
#include "bench/Baselines.h"
#include "bench/Families.h"
#include "bench/Fixtures.h"
#include "base/trace/ITrace.h"
#include "base/trace/ModuleTrace.h"

namespace bench {

Measured TraceOff(const Context& context) {
    Dll dll(context);
    const auto call = dll.MemorySetCall;
    return Timed(Compare([&] { call(FailingConfig()); }, [] { InlineFailingSet(FailingConfig()); }, context.Iter(20000),
                         context.Rounds(21), context.Slices(4)),
                 "a failing call of the DLL, trace off, against its check and GetLastError/SetLastError");
}

// The module trace of the archive, no trace settings: the dispatch alone.
Measured TraceOffEngine(const Context& context) {
    return Timed(Compare([] { GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] RegCloseKey(), 0x%08X",
                                                      L"Registry::Key::Close", 6u); },
                         KeepLastError, context.Iter(20000), context.Rounds(21), context.Slices(4)),
                 "TraceW on a module trace that is off, against GetLastError/SetLastError");
}

Measured TraceFile(const Context& context) {
    Dll dll(context, 0xFFFF & ~(0x0010u | 0x0100u | 0x0008u));
    const auto call = dll.MemorySetCall;
    const std::wstring baselinePath = context.InWork(L"bench-file-baseline.log");
    return Timed(Compare([&] { call(FailingConfig()); },
                         [&] {
                             InlineFailingSet(FailingConfig());
                             const std::string record = FullHeaderRecord(kFailingRecord);
                             AppendToCheckedFile(baselinePath, record.data(), static_cast<DWORD>(record.size()));
                         },
                         context.Iter(20), context.Rounds(21), context.Slices(10)),
                 "a failing call of the DLL; baseline formats the same header with snprintf, opens and checks as the trace does");
}

// What the checks of the handle add to a record's open, write and close.
Measured TraceFileChecks(const Context& context) {
    const std::string record = FullHeaderRecord(kFailingRecord);
    const std::wstring checkedPath = context.InWork(L"bench-file-baseline.log");
    const std::wstring plainPath = context.InWork(L"bench-file-plain.log");
    return Timed(Compare([&] { AppendToCheckedFile(checkedPath, record.data(), static_cast<DWORD>(record.size())); },
                         [&] { AppendToFile(plainPath, record.data(), static_cast<DWORD>(record.size())); },
                         context.Iter(20), context.Rounds(21), context.Slices(10)),
                 "open, checks, write and close against open, write and close");
}

// A record built and sent nowhere (output bit 0x02 selects no target).
Measured TraceBuild(const Context& context) {
    Dll dll(context, 0x0002);
    const auto call = dll.MemorySetCall;
    return Timed(Compare([&] { call(FailingConfig()); }, [] { InlineFailingSet(FailingConfig()); }, context.Iter(2000),
                         context.Rounds(21), context.Slices(4)),
                 "a failing call of the DLL building a record sent nowhere, against its check");
}

Measured TraceDebugger(const Context& context) {
    Dll dll(context, 0x0008);
    const auto call = dll.MemorySetCall;
    const std::string record = std::string("E> ") + kFailingRecord + "\r\n";
    return Timed(Compare([&] { call(FailingConfig()); }, [&] { OutputDebugStringA(record.c_str()); }, context.Iter(200),
                         context.Rounds(21), context.Slices(4)),
                 "a failing call of the DLL");
}

} // namespace bench
