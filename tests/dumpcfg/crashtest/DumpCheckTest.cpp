// The dump checker over dumps whose every byte the test chooses, and over
// dumps dbghelp writes of this process.
#include "crashtest/DumpCheck.h"

#include "Isolation.h"

#include <windows.h>
#include <dbghelp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using dumpcfg::CheckDump;
using dumpcfg::CheckKind;
using dumpcfg::DumpExpectation;
using dumpcfg::DumpFacts;
using dumpcfg::DumpKind;
using dumpcfg::ReadDumpFacts;

constexpr DWORD kPid = 4242, kThread = 77;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A minidump of a header, a directory and the streams asked for, laid out as
// dbghelp lays them out; each field can be spoilt before the bytes are made.
struct Fixture {
    ULONG32 signature = 0x504D444D;
    // Only the low 16 bits hold the format's version; the high ones belong to the writer of the
    // dump. The 0x1234 there makes the sound dump fail if the checker compares the whole field.
    ULONG32 version = MINIDUMP_VERSION | (0x1234u << 16);
    ULONG64 flags = MiniDumpNormal;
    bool exception = true;
    ULONG32 exceptionThread = kThread;
    ULONG32 exceptionCode = EXCEPTION_ACCESS_VIOLATION;
    bool misc = true;
    // Says which fields of the misc stream are valid. Without this bit ProcessId has to be ignored
    // even though it is filled in.
    ULONG32 miscFlags = MINIDUMP_MISC1_PROCESS_ID;
    ULONG32 pid = kPid;
    // Thread 11 is there so that the exception can be put on a listed but wrong thread. An empty
    // list leaves the whole stream out.
    std::vector<ULONG32> threads{11, kThread};
    ULONG32 extraStreams = 0;     // directory entries claimed beyond those written
    ULONG32 streamOverrun = 0;    // added to the last stream's size
    size_t cut = 0;               // bytes taken off the end

    // Builds the bodies of the streams first, then reserves room for header and directory, appends
    // the bodies while noting their offsets, and finally copies header and directory into the
    // reserved room. The order is fixed: thread list, exception, misc, so with all three present
    // the misc stream is number 2.
    std::vector<BYTE> Bytes() const {
        std::vector<std::pair<ULONG32, std::vector<BYTE>>> streams;
        if (!threads.empty()) {
            // The count is followed directly by the entries, without padding: two threads take 4 +
            // 2 * 48 = 100 bytes.
            std::vector<BYTE> list(sizeof(ULONG32) + threads.size() * sizeof(MINIDUMP_THREAD));
            const ULONG32 count = static_cast<ULONG32>(threads.size());
            std::memcpy(list.data(), &count, sizeof count);
            for (size_t i = 0; i < threads.size(); ++i) {
                MINIDUMP_THREAD thread{};
                thread.ThreadId = threads[i];
                std::memcpy(list.data() + sizeof count + i * sizeof thread, &thread, sizeof thread);
            }
            streams.push_back({ThreadListStream, list});
        }
        if (exception) {
            MINIDUMP_EXCEPTION_STREAM stream{};
            stream.ThreadId = exceptionThread;
            stream.ExceptionRecord.ExceptionCode = exceptionCode;
            std::vector<BYTE> bytes(sizeof stream);
            std::memcpy(bytes.data(), &stream, sizeof stream);
            streams.push_back({ExceptionStream, bytes});
        }
        if (misc) {
            MINIDUMP_MISC_INFO info{};
            info.SizeOfInfo = sizeof info;
            info.Flags1 = miscFlags;
            info.ProcessId = pid;
            std::vector<BYTE> bytes(sizeof info);
            std::memcpy(bytes.data(), &info, sizeof info);
            streams.push_back({MiscInfoStream, bytes});
        }
        MINIDUMP_HEADER header{};
        header.Signature = signature;
        header.Version = version;
        // With 50 extra the header claims 53 entries of 12 bytes after its own 32, so the
        // directory would end at 668 in a file of 360 bytes. A small excess would not do, because
        // the entries would still fall within the bodies of the streams.
        header.NumberOfStreams = static_cast<ULONG32>(streams.size()) + extraStreams;
        header.StreamDirectoryRva = sizeof header;
        header.Flags = flags;
        std::vector<BYTE> out(sizeof header + streams.size() * sizeof(MINIDUMP_DIRECTORY));
        std::vector<MINIDUMP_DIRECTORY> directory;
        for (auto& [type, bytes] : streams) {
            MINIDUMP_DIRECTORY entry{};
            entry.StreamType = type;
            // The body goes to the present end of the buffer. With three streams the first one
            // starts at 32 + 3 * 12 = 68.
            entry.Location.Rva = static_cast<RVA>(out.size());
            entry.Location.DataSize = static_cast<ULONG32>(bytes.size());
            directory.push_back(entry);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        // The last body ends exactly at the end of the file, so an overrun of a single byte
        // already points outside it.
        if (!directory.empty()) directory.back().Location.DataSize += streamOverrun;
        // Copied only now because the directory's offsets are not known until the bodies are in
        // place, and because appending may have moved the buffer.
        std::memcpy(out.data(), &header, sizeof header);
        if (!directory.empty())
            std::memcpy(out.data() + sizeof header, directory.data(), directory.size() * sizeof(MINIDUMP_DIRECTORY));
        // The limit keeps the unsigned subtraction from wrapping: a cut of 10000 gives an empty
        // file.
        out.resize(out.size() - std::min(cut, out.size()));
        return out;
    }
};

// Fits an unchanged Fixture: same process, same thread, and a mini dump for flags of
// MiniDumpNormal. Each row therefore shows only the faults it brings in itself.
const DumpExpectation kExpected{L"dumpcfg-canary-1.exe", kPid, kThread, DumpKind{1, 0}};

struct ReadCase {
    const char* name;
    Fixture fixture;
    const wchar_t* fileName;
    std::vector<std::wstring> faults;   // each the start of one fault, in order
};

// Takes a plain function pointer, to which a lambda without captures converts, so that a row can
// state its one change in place.
Fixture With(void (*change)(Fixture&)) {
    Fixture f;
    change(f);
    return f;
}

class DumpRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DumpRead, EachFaultOfTheFileIsNamed) {
    const ReadCase& c = GetParam();
    const DumpFacts facts = ReadDumpFacts(c.fixture.Bytes());
    const auto verdict = CheckDump(c.fileName, facts, kExpected);
    std::string said;
    for (const std::wstring& fault : verdict.faults) said += Narrow(fault) + "\n";
    // Stops on a different count, so the loop below cannot index past the faults that were found.
    ASSERT_EQ(verdict.faults.size(), c.faults.size()) << said;
    for (size_t i = 0; i < c.faults.size(); ++i) EXPECT_EQ(verdict.faults[i].rfind(c.faults[i], 0), 0u) << said;
}

// A file that cannot be read as a dump yields that one fault and no further ones about missing
// streams. In a readable file the checker goes on after a fault, and the last row fixes the order:
// name, exception code, thread, process. File names are compared without regard to case.
const ReadCase kReadCases[] = {
    {"Sound", Fixture{}, L"dumpcfg-canary-1.exe.4242.dmp", {}},
    {"NameInAnotherCase", Fixture{}, L"DUMPCFG-CANARY-1.EXE.4242.DMP", {}},
    {"NamedForAnotherProcess", Fixture{}, L"dumpcfg-canary-1.exe.4243.dmp", {L"named dumpcfg-canary-1.exe.4243.dmp"}},
    {"NamedWithoutThePid", Fixture{}, L"dumpcfg-canary-1.exe.dmp", {L"named "}},
    {"NoSignature", With([](Fixture& f) { f.signature = 0x504D444Eu; }), L"dumpcfg-canary-1.exe.4242.dmp",
     {L"no minidump signature (0x504D444E"}},
    {"OtherVersion", With([](Fixture& f) { f.version = MINIDUMP_VERSION + 1; }), L"dumpcfg-canary-1.exe.4242.dmp",
     {L"minidump version 0xA794"}},
    {"ShorterThanAHeader", With([](Fixture& f) { f.cut = 10000; }), L"dumpcfg-canary-1.exe.4242.dmp",
     {L"shorter than a minidump header"}},
    {"DirectoryPastTheEnd", With([](Fixture& f) { f.extraStreams = 50; }), L"dumpcfg-canary-1.exe.4242.dmp",
     {L"the stream directory runs past"}},
    {"StreamPastTheEnd", With([](Fixture& f) { f.streamOverrun = 1; }), L"dumpcfg-canary-1.exe.4242.dmp",
     {L"stream 2 runs past the end"}},
    {"NoExceptionStream", With([](Fixture& f) { f.exception = false; }), L"dumpcfg-canary-1.exe.4242.dmp",
     {L"no exception stream"}},
    {"ABreakpointNotTheFault", With([](Fixture& f) { f.exceptionCode = EXCEPTION_BREAKPOINT; }),
     L"dumpcfg-canary-1.exe.4242.dmp", {L"exception 0x80000003, not the access violation"}},
    {"AnotherThread", With([](Fixture& f) { f.exceptionThread = 11; }), L"dumpcfg-canary-1.exe.4242.dmp",
     {L"the exception is on thread 11, not the canary's thread 77"}},
    {"NoProcessId", With([](Fixture& f) { f.miscFlags = MINIDUMP_MISC1_PROCESS_TIMES; }),
     L"dumpcfg-canary-1.exe.4242.dmp", {L"no process id"}},
    {"NoMiscStream", With([](Fixture& f) { f.misc = false; }), L"dumpcfg-canary-1.exe.4242.dmp", {L"no process id"}},
    {"AnotherProcess", With([](Fixture& f) { f.pid = 4243; }), L"dumpcfg-canary-1.exe.4242.dmp",
     {L"process 4243, not the canary's 4242"}},
    {"EverythingWrongAtOnce",
     With([](Fixture& f) {
         // The comma in the expected "process 1," ends the number; without it the prefix would fit
         // process 10 as well.
         f.pid = 1;
         f.exceptionThread = 2;
         f.exceptionCode = 3;
     }),
     L"x.dmp", {L"named x.dmp", L"exception 0x3", L"the exception is on thread 2", L"process 1,"}},
};

INSTANTIATE_TEST_SUITE_P(Table, DumpRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DumpRead, FactsAreTheBytesOfTheStreams) {
    Fixture f;
    f.flags = 0x1826;
    const DumpFacts facts = ReadDumpFacts(f.Bytes());
    EXPECT_TRUE(facts.fault.empty());
    EXPECT_EQ(facts.flags, 0x1826u);
    EXPECT_EQ(facts.streams, 3u);
    EXPECT_TRUE(facts.hasException);
    EXPECT_EQ(facts.exceptionThread, kThread);
    EXPECT_EQ(facts.exceptionCode, static_cast<uint32_t>(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_EQ(facts.processId, kPid);
    EXPECT_TRUE(facts.threadListed);
    f.threads = {11, 12};
    // The exception is still on thread 77, but the list now holds only 11 and 12.
    EXPECT_FALSE(ReadDumpFacts(f.Bytes()).threadListed);
}

// Here missing and extra are the two differences between the flags asked for and those in the
// header, and matches is the judgement drawn from them.
struct KindCase {
    const char* name;
    DumpKind asked;
    uint64_t headerFlags;
    bool matches;
    uint64_t missing, extra;
};

class DumpKindTable : public ::testing::TestWithParam<KindCase> {};

TEST_P(DumpKindTable, FlagsAgainstWhatTheSettingsAsk) {
    const KindCase& c = GetParam();
    const auto check = CheckKind(c.asked, c.headerFlags);
    EXPECT_EQ(check.matches, c.matches);
    EXPECT_EQ(check.missing, c.missing);
    EXPECT_EQ(check.extra, c.extra);
}

// A mini dump may carry any flags but full memory, and a full one needs only that flag. A custom
// set needs every flag asked for: 0x6 against 0x2 lacks 0x4 and fails, while 0x6 against 0x7
// reports 0x1 as extra and still matches. CustomDumpFlags count only for type 0, and an unknown
// type such as 5 is judged as mini.
const KindCase kKindCases[] = {
    {"MiniNormal", {1, 0}, MiniDumpNormal, true, 0, 0},
    {"MiniWithDataSegs", {1, 0}, MiniDumpWithDataSegs | MiniDumpWithHandleData, true, 0, 0},
    {"MiniButFullMemory", {1, 0}, 0x1826, false, 0, MiniDumpWithFullMemory},
    {"FullAsWindowsWritesIt", {2, 0}, 0x1826, true, 0, 0},
    {"FullMemoryAlone", {2, 0}, MiniDumpWithFullMemory, true, 0, 0},
    {"FullButMini", {2, 0}, MiniDumpWithHandleData, false, MiniDumpWithFullMemory, 0},
    {"CustomExact", {0, 0x6}, 0x6, true, 0, 0},
    {"CustomWithMore", {0, 0x6}, 0x7, true, 0, 0x1},
    {"CustomLackingOne", {0, 0x6}, 0x2, false, 0x4, 0},
    {"CustomDefaultFlags", {0, 0x121}, 0x121, true, 0, 0},
    {"CustomNormalWritten", {0, 0x121}, 0, false, 0x121, 0},
    {"CustomFlagsIgnoredForMini", {1, 0x6}, 0, true, 0, 0},
    {"UndocumentedTypeIsMini", {5, 0}, MiniDumpWithFullMemory, false, 0, MiniDumpWithFullMemory},
};

INSTANTIATE_TEST_SUITE_P(Table, DumpKindTable, ::testing::ValuesIn(kKindCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DumpName, AsWindowsErrorReportingNamesIt) {
    EXPECT_EQ(dumpcfg::LocalDumpName(L"MyAgent.exe", 1234), L"MyAgent.exe.1234.dmp");
    EXPECT_EQ(dumpcfg::KindName({0, 0}), L"custom");
    EXPECT_EQ(dumpcfg::KindName({2, 0}), L"full");
    // An unknown type is shown by its number, although CheckKind judges type 5 as mini.
    EXPECT_EQ(dumpcfg::KindName({7, 0}), L"DumpType 7");
}

// Reads until a call fails or returns no bytes, which marks the end of the file. A file that
// cannot be opened gives no bytes, and the checker then finds it shorter than a header.
std::vector<BYTE> ReadAll(const std::wstring& path) {
    std::vector<BYTE> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    BYTE chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    CloseHandle(file);
    return bytes;
}

// What dbghelp writes is read as the checker expects: the helper's process
// id and the type it was written with. The helper is another process (a
// dump of the process itself is not reliable): cmd waiting on a pipe that
// this test holds. Without exception information the dump has no exception
// stream, and the checker says so.
TEST(DumpRead, DbghelpDumpsOfAHelperProcess) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    // The pipe was created with both ends inheritable. If cmd inherited the write end too, it
    // would hold its own input open and never see it end when the test closes its handle.
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    wchar_t system[MAX_PATH];
    ASSERT_NE(GetSystemDirectoryW(system, MAX_PATH), 0u);
    // Held in a std::wstring and passed as a writable buffer because CreateProcessW may modify the
    // command line.
    std::wstring commandLine = L"\"" + std::wstring(system) + L"\\cmd.exe\" /c set /p waiting=";
    PROCESS_INFORMATION helper{};
    ASSERT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &helper))
        << GetLastError();
    // The helper has its own inherited copy of the read end, so the test no longer needs this one.
    CloseHandle(readEnd);
    Sleep(200);   // past its start-up, waiting for a line
    const MINIDUMP_TYPE kinds[] = {MiniDumpNormal,
                                   static_cast<MINIDUMP_TYPE>(MiniDumpWithHandleData | MiniDumpWithUnloadedModules)};
    for (const MINIDUMP_TYPE kind : kinds) {
        const std::wstring name = L"cmd.exe." + std::to_wstring(helper.dwProcessId) + L".dmp";
        const std::wstring path = vyrtest::WorkDirectory() + L"\\" + name;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const BOOL written =
            MiniDumpWriteDump(helper.hProcess, helper.dwProcessId, file, kind, nullptr, nullptr, nullptr);
        // The file was opened without sharing, so it has to be closed before ReadAll can open it.
        CloseHandle(file);
        EXPECT_TRUE(written) << GetLastError();
        const DumpFacts facts = ReadDumpFacts(ReadAll(path));
        DeleteFileW(path.c_str());
        EXPECT_TRUE(facts.fault.empty()) << Narrow(facts.fault);
        EXPECT_EQ(facts.flags, static_cast<uint64_t>(kind));
        EXPECT_GT(facts.streams, 0u);
        EXPECT_TRUE(facts.hasProcessId);
        EXPECT_EQ(facts.processId, helper.dwProcessId);
        EXPECT_FALSE(facts.hasException);
        // The flags are asked for as a custom set equal to those written, so the kind matches.
        // Thread 1 is a made-up id; it raises no fault of its own because there is no exception
        // stream to compare it with.
        const auto verdict = CheckDump(name, facts, {L"cmd.exe", helper.dwProcessId, 1, {0, kind}});
        ASSERT_EQ(verdict.faults.size(), 1u);
        EXPECT_EQ(verdict.faults[0], L"no exception stream");
        EXPECT_TRUE(verdict.kind.matches);
    }
    CloseHandle(writeEnd);   // the line it waits for ends
    // Works only after the write end is closed: until then cmd waits for its line and this would
    // run into the 10 second limit.
    EXPECT_EQ(WaitForSingleObject(helper.hProcess, 10000), WAIT_OBJECT_0);
    CloseHandle(helper.hThread);
    CloseHandle(helper.hProcess);
}

} // namespace
