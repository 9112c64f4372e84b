// The dump checker over dumps whose every byte the test chooses, and over
// dumps dbghelp writes of this process.
#include "tools/dumpcfg/crashtest/DumpCheck.h"

#include "tests/support/Isolation.h"
#include "tests/support/WaitingProcess.h"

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

// The file names in the cases below carry 4242 and the expected fault texts quote both numbers, so
// a change here must be made there too.
constexpr DWORD kPid = 4242, kThread = 77;

// Cuts each wide character to a char, which is right for ASCII only; it serves the failure
// messages.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

struct Module {
    std::wstring name;
    ULONG64 base;
    ULONG32 size;
};

constexpr ULONG64 kImageBase = 0x140000000, kStackBase = 0x210000;
// The stack size must stay below the 0x10000 between two threads' stacks, or they would overlap.
// Thread 77 has its stack at 0x210000 + 77 * 0x10000 = 0x6E0000, up to 0x6E3000.
constexpr ULONG32 kImageSize = 0x20000, kStackSize = 0x3000;

// Each thread's stack, apart from the others'.
constexpr ULONG64 StackOf(ULONG32 threadId) { return kStackBase + ULONG64(threadId) * 0x10000; }

// Writes the value's raw bytes at any offset, growing the buffer with zero bytes when it is too
// short and never shrinking it. Copying with memcpy matters because offsets such as 4 are not
// aligned for 8-byte fields.
template <typename T>
void Put(std::vector<BYTE>& bytes, size_t at, const T& value) {
    if (bytes.size() < at + sizeof value) bytes.resize(at + sizeof value);
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// A minidump of a header, a directory and the streams asked for, laid out as
// dbghelp lays them out; each field can be spoilt before the bytes are made.
struct Fixture {
    ULONG32 signature = 0x504D444D;
    // Only the low 16 bits are the format's version; the high ones are the writer's own. They are
    // set here so that a check comparing all 32 bits would fail the sound case.
    ULONG32 version = MINIDUMP_VERSION | (0x1234u << 16);
    ULONG64 flags = MiniDumpNormal;
    bool exception = true;
    // 168 is the whole stream. A smaller number cuts its tail and the directory entry gives the
    // smaller size, so the stream lies within the file and is only too short for its type.
    ULONG32 exceptionSize = 168;  // bytes of the exception stream written
    ULONG32 exceptionThread = kThread;
    ULONG32 exceptionCode = EXCEPTION_ACCESS_VIOLATION;
    ULONG64 exceptionAddress = kImageBase + 0x1234;
    bool misc = true;
    ULONG32 miscFlags = MINIDUMP_MISC1_PROCESS_ID;
    ULONG32 pid = kPid;
    std::vector<ULONG32> threads{11, kThread};
    // The bytes stay in the file and only the size in the directory shrinks, so the last thread's
    // entry no longer fits in its stream.
    ULONG32 threadListShort = 0;  // taken off the thread list's size
    bool moduleList = true;
    std::vector<Module> modules{{L"C:\\Temp\\w\\dumpcfg-canary-1.exe", kImageBase, kImageSize},
                                {L"C:\\windows\\system32\\ntdll.dll", 0x7FF000000000, 0x100000}};
    ULONG32 moduleCountExtra = 0;  // modules the list claims beyond those written
    bool memory64 = false;
    // Used only when memory64 is set. By default they cover exactly what a full dump is checked
    // for: the crashing thread's stack and the canary's image.
    std::vector<std::pair<ULONG64, ULONG64>> ranges{{StackOf(kThread), kStackSize}, {kImageBase, kImageSize}};
    ULONG64 memoryShort = 0;      // bytes of the ranges' memory not written
    std::vector<ULONG32> onlyStreams;   // other streams by type alone, of 8 zero bytes
    ULONG32 extraStreams = 0;     // directory entries claimed beyond those written
    ULONG32 streamOverrun = 0;    // added to the last stream's size
    size_t cut = 0;               // bytes taken off the end

    struct Stream {
        ULONG32 type;
        std::vector<BYTE> bytes;
        std::vector<size_t> rvaFields;   // offsets of RVAs that count from the stream's start
        ULONG32 sizeShort = 0;
    };

    // Builds the streams with offsets relative to each one; Bytes places them in the file. The
    // order is fixed, and tests rely on it: with the defaults the misc stream is number 3, counted
    // from 0, which is the one the overrun case names.
    std::vector<Stream> Streams() const {
        std::vector<Stream> streams;
        // No threads means no thread list stream at all, not a list that counts zero.
        if (!threads.empty()) {
            Stream list{ThreadListStream, {}, {}, threadListShort};
            Put(list.bytes, 0, static_cast<ULONG32>(threads.size()));
            for (size_t i = 0; i < threads.size(); ++i) {
                MINIDUMP_THREAD thread{};
                thread.ThreadId = threads[i];
                thread.Stack.StartOfMemoryRange = StackOf(threads[i]);
                thread.Stack.Memory.DataSize = kStackSize;
                // The list is a 4-byte count followed by entries of 48 bytes, so the default
                // second thread, 77, is at 4 + 48 = 52.
                Put(list.bytes, 4 + i * 48, thread);
            }
            streams.push_back(list);
        }
        if (moduleList) {
            Stream list{ModuleListStream, {}, {}, 0};
            // With one module too many claimed, the third entry still falls inside the stream,
            // over the names from offset 220. The RVA of its name, at 240, is then read from the
            // text "w\" of the first path as 0x5C0077, far past the end of the file.
            Put(list.bytes, 0, static_cast<ULONG32>(modules.size()) + moduleCountExtra);
            // The names follow the 108-byte entries: for two modules the first starts at 4 + 2 *
            // 108 = 220.
            size_t names = 4 + modules.size() * 108;
            for (size_t i = 0; i < modules.size(); ++i) {
                const size_t at = 4 + i * 108;
                Put(list.bytes, at, modules[i].base);
                Put(list.bytes, at + 8, modules[i].size);
                Put(list.bytes, at + 20, static_cast<ULONG32>(names));
                list.rvaFields.push_back(at + 20);
                // A minidump string counts its length in bytes, without the terminator. The first
                // path has 30 characters, so the length is 60.
                const ULONG32 length = static_cast<ULONG32>(modules[i].name.size() * sizeof(WCHAR));
                Put(list.bytes, names, length);
                // Room for the length, the text and two zero bytes as terminator. The first name
                // takes 4 + 60 + 2 = 66 bytes, which puts the second at 286.
                list.bytes.resize(names + 4 + length + 2);
                std::memcpy(list.bytes.data() + names + 4, modules[i].name.data(), length);
                names = list.bytes.size();
            }
            list.bytes.resize(std::max<size_t>(list.bytes.size(), 4 + modules.size() * 108));
            streams.push_back(list);
        }
        if (exception) {
            MINIDUMP_EXCEPTION_STREAM stream{};
            stream.ThreadId = exceptionThread;
            stream.ExceptionRecord.ExceptionCode = exceptionCode;
            stream.ExceptionRecord.ExceptionAddress = exceptionAddress;
            std::vector<BYTE> bytes(sizeof stream);
            std::memcpy(bytes.data(), &stream, sizeof stream);
            // Cuts from the end, so even at 12 bytes the thread id at the start and the exception
            // code are present; the case expects a cut stream to be reported as such all the same.
            bytes.resize(exceptionSize);
            streams.push_back({ExceptionStream, bytes, {}, 0});
        }
        if (misc) {
            MINIDUMP_MISC_INFO info{};
            info.SizeOfInfo = sizeof info;
            info.Flags1 = miscFlags;
            info.ProcessId = pid;
            std::vector<BYTE> bytes(sizeof info);
            std::memcpy(bytes.data(), &info, sizeof info);
            streams.push_back({MiscInfoStream, bytes, {}, 0});
        }
        if (memory64) {
            Stream list{Memory64ListStream, {}, {}, 0};
            // A 64-bit count, the 64-bit file offset of the memory, then 16 bytes for each range:
            // its start and its size. The ranges' bytes lie one after another in the file, in the
            // list's order, with no offset of their own.
            Put(list.bytes, 0, static_cast<ULONG64>(ranges.size()));
            // A placeholder: the offset is known only once all streams are placed, and Bytes fills
            // it in.
            Put(list.bytes, 8, ULONG64(0));
            for (size_t i = 0; i < ranges.size(); ++i) {
                Put(list.bytes, 16 + i * 16, ranges[i].first);
                Put(list.bytes, 24 + i * 16, ranges[i].second);
            }
            streams.push_back(list);
        }
        for (const ULONG32 type : onlyStreams) streams.push_back({type, std::vector<BYTE>(8), {}, 0});
        return streams;
    }

    // Lays out the header, the directory, the streams and then the ranges' memory. The fixture
    // itself is not changed, so a test can alter a field and call this again for a fresh dump.
    std::vector<BYTE> Bytes() const {
        std::vector<Stream> streams = Streams();
        MINIDUMP_HEADER header{};
        header.Signature = signature;
        header.Version = version;
        // The directory is still written for the real streams alone. With 0xFFFFFFF0 extra the
        // default four give 0xFFFFFFF4, which fits the field, but that count times the 12 bytes of
        // an entry no longer fits 32 bits.
        header.NumberOfStreams = static_cast<ULONG32>(streams.size()) + extraStreams;
        header.StreamDirectoryRva = sizeof header;
        header.Flags = flags;
        // Space for the header and directory is set aside first, so that the end of the buffer is
        // each stream's final RVA. With four streams the first one is at 32 + 4 * 12 = 80.
        std::vector<BYTE> out(sizeof header + streams.size() * sizeof(MINIDUMP_DIRECTORY));
        std::vector<MINIDUMP_DIRECTORY> directory;
        for (Stream& stream : streams) {
            MINIDUMP_DIRECTORY entry{};
            entry.StreamType = stream.type;
            entry.Location.Rva = static_cast<RVA>(out.size());
            entry.Location.DataSize = static_cast<ULONG32>(stream.bytes.size()) - stream.sizeShort;
            // Turns offsets within the stream into RVAs of the file, and must do so before the
            // bytes are copied out. By default the module list is at 180, after a thread list of
            // 100 bytes, so its first name moves from 220 to 400.
            for (const size_t field : stream.rvaFields) {
                ULONG32 rva = 0;
                std::memcpy(&rva, stream.bytes.data() + field, sizeof rva);
                Put(stream.bytes, field, rva + entry.Location.Rva);
            }
            directory.push_back(entry);
            out.insert(out.end(), stream.bytes.begin(), stream.bytes.end());
        }
        // The last stream ends where the default file ends, so one byte more is enough to pass the
        // end.
        if (!directory.empty()) directory.back().Location.DataSize += streamOverrun;
        // The ranges' memory after the streams, as the list's base says.
        for (const MINIDUMP_DIRECTORY& entry : directory) {
            if (entry.StreamType != Memory64ListStream) continue;
            ULONG64 total = 0;
            for (const auto& range : ranges) total += range.second;
            // The end of the file so far becomes the list's base, which sits 8 bytes into the
            // stream. It must be taken before the resize below adds the memory.
            Put(out, entry.Location.Rva + 8, static_cast<ULONG64>(out.size()));
            // The memory is zero bytes; only its length matters. The smaller of the two is taken
            // off so that a shortfall greater than the total leaves none instead of wrapping
            // round.
            out.resize(out.size() + static_cast<size_t>(total - std::min(memoryShort, total)));
        }
        // Written last, when the directory's sizes and RVAs are final and the buffer has stopped
        // growing.
        std::memcpy(out.data(), &header, sizeof header);
        if (!directory.empty())
            std::memcpy(out.data() + sizeof header, directory.data(), directory.size() * sizeof(MINIDUMP_DIRECTORY));
        // Cuts after everything is in place, so the header can be lost too. The default dump is
        // 722 bytes, and the 10000 of the short-file case therefore leaves an empty one.
        out.resize(out.size() - std::min(cut, out.size()));
        return out;
    }
};

// In a DumpKind the first number is the dump type, where 0 is custom, 1 mini and 2 full; the
// second holds the flags, which count for the custom type only.
const DumpExpectation kExpected{L"dumpcfg-canary-1.exe", kPid, kThread, DumpKind{1, 0}};

struct ReadCase {
    const char* name;
    Fixture fixture;
    const wchar_t* fileName;
    std::vector<std::wstring> faults;   // each the start of one fault, in order
    DumpKind asked = {1, 0};
};

// Starts from a sound dump, so that the faults a case lists come from its own change. The plain
// function pointer takes only lambdas that capture nothing.
Fixture With(void (*change)(Fixture&)) {
    Fixture f;
    change(f);
    return f;
}

class DumpRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DumpRead, EachFaultOfTheFileIsNamed) {
    const ReadCase& c = GetParam();
    const DumpFacts facts = ReadDumpFacts(c.fixture.Bytes());
    DumpExpectation expected = kExpected;
    expected.kind = c.asked;
    const auto verdict = CheckDump(c.fileName, facts, expected);
    std::string said;
    for (const std::wstring& fault : verdict.faults) said += Narrow(fault) + "\n";
    // Must stop the test when the counts differ, since the loop below indexes both lists. It also
    // catches a fault the case did not expect.
    ASSERT_EQ(verdict.faults.size(), c.faults.size()) << said;
    // rfind from position 0 can match only at the start, so this tests the prefix; a case may
    // leave out the rest of a long message.
    for (size_t i = 0; i < c.faults.size(); ++i) EXPECT_EQ(verdict.faults[i].rfind(c.faults[i], 0), 0u) << said;
}

// Where the header, the directory or a stream's bounds are broken, that one fault is expected
// alone, without a list of all the streams that could not be read. The other faults add up, in the
// checker's order.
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
    {"DirectoryPastTheEnd", With([](Fixture& f) { f.extraStreams = 100000; }), L"dumpcfg-canary-1.exe.4242.dmp",
     {L"the stream directory runs past"}},
    // A count no file of this size can hold is refused before anything is made for it.
    {"DirectoryOfFourBillionStreams", With([](Fixture& f) { f.extraStreams = 0xFFFFFFF0u; }),
     L"dumpcfg-canary-1.exe.4242.dmp", {L"the stream directory runs past"}},
    {"StreamPastTheEnd", With([](Fixture& f) { f.streamOverrun = 1; }), L"dumpcfg-canary-1.exe.4242.dmp",
     {L"stream 3 runs past the end"}},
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
         // Four values are wrong, yet five faults are expected: thread 2 is also missing from the
         // listed 11 and 77. The exception's address is left inside the image and adds none.
         f.pid = 1;
         f.exceptionThread = 2;
         f.exceptionCode = 3;
     }),
     L"x.dmp",
     {L"named x.dmp", L"exception 0x3", L"the exception is on thread 2", L"process 1,",
      L"the thread list lacks the exception's thread 2"}},
    // The streams the checker reads must hold what it looks for.
    {"ExceptionStreamOf12Bytes", With([](Fixture& f) { f.exceptionSize = 12; }), L"dumpcfg-canary-1.exe.4242.dmp",
     {L"the exception stream is cut short (12 bytes of 168)"}},
    {"ExceptionStreamOneByteShort", With([](Fixture& f) { f.exceptionSize = 167; }), L"dumpcfg-canary-1.exe.4242.dmp",
     {L"the exception stream is cut short (167 bytes of 168)"}},
    {"NoThreadList", With([](Fixture& f) { f.threads.clear(); }), L"dumpcfg-canary-1.exe.4242.dmp",
     {L"no thread list"}},
    {"ThreadNotListed", With([](Fixture& f) { f.threads = {11, 12}; }), L"dumpcfg-canary-1.exe.4242.dmp",
     {L"the thread list lacks the exception's thread 77"}},
    {"ThreadListedLast", With([](Fixture& f) { f.threads = {11, 12, 13, kThread}; }), L"dumpcfg-canary-1.exe.4242.dmp",
     {}},
    {"ThreadListOneByteShort", With([](Fixture& f) { f.threadListShort = 1; }), L"dumpcfg-canary-1.exe.4242.dmp",
     {L"the thread list is cut short"}},
    {"NoModuleList", With([](Fixture& f) { f.moduleList = false; }), L"dumpcfg-canary-1.exe.4242.dmp",
     {L"no module list"}},
    {"ModuleListClaimsMore", With([](Fixture& f) { f.moduleCountExtra = 1; }), L"dumpcfg-canary-1.exe.4242.dmp",
     {L"the module list is cut short"}},
    {"CanaryNotAmongTheModules", With([](Fixture& f) { f.modules.erase(f.modules.begin()); }),
     L"dumpcfg-canary-1.exe.4242.dmp", {L"the module list lacks the canary's image dumpcfg-canary-1.exe"}},
    {"ASameNamedFolderIsNoImage",
     With([](Fixture& f) { f.modules[0].name = L"C:\\dumpcfg-canary-1.exe\\other.exe"; }),
     L"dumpcfg-canary-1.exe.4242.dmp", {L"the module list lacks the canary's image"}},
    {"AddressInAnotherModule", With([](Fixture& f) { f.exceptionAddress = 0x7FF000000100; }),
     L"dumpcfg-canary-1.exe.4242.dmp", {L"the exception's address 0x7FF000000100 is outside the canary's image"}},
    {"AddressJustPastTheImage", With([](Fixture& f) { f.exceptionAddress = kImageBase + kImageSize; }),
     L"dumpcfg-canary-1.exe.4242.dmp", {L"the exception's address 0x140020000 is outside"}},
    // A header that says full, and nothing but an exception and a process id.
    {"HeaderOnlyFull",
     With([](Fixture& f) {
         // Each absent list is named once. The checks that would need its contents, such as the
         // thread's entry or the image that holds the address, add no faults of their own.
         f.flags = 0x1826;
         f.threads.clear();
         f.moduleList = false;
     }),
     L"dumpcfg-canary-1.exe.4242.dmp",
     {L"no thread list", L"no module list", L"full memory asked, but no memory-64 list"}, {2, 0}},
    {"FullWithItsMemory", With([](Fixture& f) {
         f.flags = MiniDumpWithFullMemory;
         f.memory64 = true;
     }),
     L"dumpcfg-canary-1.exe.4242.dmp", {}, {2, 0}},
    // The list says where the memory is: it must be in the file.
    {"FullWithItsMemoryOneByteShort", With([](Fixture& f) {
         f.flags = MiniDumpWithFullMemory;
         f.memory64 = true;
         // The list itself is whole and its ranges cover all that is needed; only its base plus
         // the 0x23000 bytes they add up to goes one byte past the end of the file.
         f.memoryShort = 1;
     }),
     L"dumpcfg-canary-1.exe.4242.dmp", {L"the memory-64 list's memory runs past the end of the file"}, {2, 0}},
    {"FullImageInAdjoiningRanges", With([](Fixture& f) {
         f.flags = MiniDumpWithFullMemory;
         f.memory64 = true;
         // The image comes in two parts that meet at 0x140001000, the upper one first and the
         // stack between them. Coverage has to be judged over all ranges together, whatever their
         // order.
         f.ranges = {{kImageBase + 0x1000, kImageSize - 0x1000}, {StackOf(kThread), kStackSize}, {kImageBase, 0x1000}};
     }),
     L"dumpcfg-canary-1.exe.4242.dmp", {}, {2, 0}},
    {"FullWithoutTheStack", With([](Fixture& f) {
         f.flags = MiniDumpWithFullMemory;
         f.memory64 = true;
         // The stack needs 0x6E0000 to 0x6E3000 and the range stops one byte earlier.
         f.ranges = {{StackOf(kThread), kStackSize - 1}, {kImageBase, kImageSize}};
     }),
     L"dumpcfg-canary-1.exe.4242.dmp", {L"the memory-64 list lacks the crashing thread's stack 0x"}, {2, 0}},
    {"FullWithAHoleInTheImage", With([](Fixture& f) {
         f.flags = MiniDumpWithFullMemory;
         f.memory64 = true;
         // Leaves out 0x140001000 to 0x140002000, so both ends of the image are there and only its
         // middle is not.
         f.ranges = {{StackOf(kThread), kStackSize}, {kImageBase, 0x1000}, {kImageBase + 0x2000, kImageSize - 0x2000}};
     }),
     L"dumpcfg-canary-1.exe.4242.dmp", {L"the memory-64 list lacks the canary's image 0x140000000..0x140020000"}, {2, 0}},
    {"CustomFullMemoryWithoutTheList", With([](Fixture& f) { f.flags = MiniDumpWithFullMemory; }),
     L"dumpcfg-canary-1.exe.4242.dmp", {L"full memory asked, but no memory-64 list"}, {0, MiniDumpWithFullMemory}},
    // A mini dump asked for needs no memory of the process.
    {"MiniNeedsNoMemoryList", With([](Fixture& f) { f.flags = MiniDumpWithFullMemory; }),
     L"dumpcfg-canary-1.exe.4242.dmp", {}},
};

INSTANTIATE_TEST_SUITE_P(Table, DumpRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DumpRead, FactsAreTheBytesOfTheStreams) {
    Fixture f;
    f.flags = 0x1826;
    const DumpFacts facts = ReadDumpFacts(f.Bytes());
    EXPECT_TRUE(facts.fault.empty());
    EXPECT_EQ(facts.flags, 0x1826u);
    // Thread list, module list, exception and misc: the streams a default fixture writes.
    EXPECT_EQ(facts.streams, 4u);
    EXPECT_TRUE(facts.hasException);
    EXPECT_EQ(facts.exceptionThread, kThread);
    EXPECT_EQ(facts.exceptionCode, static_cast<uint32_t>(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_EQ(facts.processId, kPid);
    EXPECT_EQ(facts.exceptionAddress, kImageBase + 0x1234);
    EXPECT_TRUE(facts.threadListed);
    EXPECT_EQ(facts.exceptionStack.start, StackOf(kThread));
    EXPECT_EQ(facts.exceptionStack.size, kStackSize);
    ASSERT_EQ(facts.modules.size(), 2u);
    EXPECT_EQ(facts.modules[0].name, L"C:\\Temp\\w\\dumpcfg-canary-1.exe");
    EXPECT_EQ(facts.modules[0].image.start, kImageBase);
    EXPECT_EQ(facts.modules[0].image.size, kImageSize);
    EXPECT_EQ(facts.modules[1].name, L"C:\\windows\\system32\\ntdll.dll");
    // The exception still names thread 77, which the new list no longer has.
    f.threads = {11, 12};
    EXPECT_FALSE(ReadDumpFacts(f.Bytes()).threadListed);
}

// Streams the header's flags ask for but the writer left out are told apart
// from faults: Wine's dbghelp writes no handle, unloaded-module, memory-info
// or thread-info stream.
TEST(DumpRead, FlagsWhoseStreamIsAbsentAreToldNotHeldAgainstTheDump) {
    Fixture f;
    f.flags = 0x1826;
    f.memory64 = true;
    // Its 8 zero bytes are enough, because a flag counts as answered when a stream of the matching
    // type is present.
    f.onlyStreams = {HandleDataStream};
    const auto verdict = CheckDump(L"dumpcfg-canary-1.exe.4242.dmp", ReadDumpFacts(f.Bytes()), {kExpected.image, kPid, kThread, {2, 0}});
    EXPECT_TRUE(verdict.Sound());
    EXPECT_TRUE(verdict.kind.matches);
    // Handle data has its stream and full memory has the memory-64 list, which leaves these three.
    // The dump is still sound and of the kind asked.
    EXPECT_EQ(verdict.flagsWithoutStream, uint64_t(MiniDumpWithUnloadedModules | MiniDumpWithFullMemoryInfo | MiniDumpWithThreadInfo));
    f.onlyStreams = {HandleDataStream, UnloadedModuleListStream, MemoryInfoListStream, ThreadInfoListStream};
    // Only the flags are looked at here: kExpected asks for a mini dump, which a header with full
    // memory does not match.
    EXPECT_EQ(CheckDump(L"dumpcfg-canary-1.exe.4242.dmp", ReadDumpFacts(f.Bytes()), kExpected).flagsWithoutStream, 0u);
}

struct HoldsCase {
    const char* name;
    std::vector<dumpcfg::AddressRange> ranges;
    dumpcfg::AddressRange range;
    bool holds;
};

class RangesHold : public ::testing::TestWithParam<HoldsCase> {};

// The range is held only if each of its bytes lies in some range of the list; one range need not
// hold it alone.
TEST_P(RangesHold, EveryAddressOfTheRange) {
    EXPECT_EQ(dumpcfg::Holds(GetParam().ranges, GetParam().range), GetParam().holds);
}

// Ranges are a start and a size. In the case out of order, 0x1800 to 0x2800 crosses from one range
// into the next at 0x2000; in the one with a hole, the single byte at 0x2000 is missing. In the
// last, 0xFFFFFFFFFFFFF800 + 0x1000 wraps to 0x800, and a range that runs past the top must be
// refused, not taken for a short one.
const HoldsCase kHoldsCases[] = {
    {"Inside", {{0x1000, 0x3000}}, {0x2000, 0x1000}, true},
    {"Exactly", {{0x1000, 0x1000}}, {0x1000, 0x1000}, true},
    {"OneByteShort", {{0x1000, 0xFFF}}, {0x1000, 0x1000}, false},
    {"StartsBefore", {{0x1001, 0x1000}}, {0x1000, 0x100}, false},
    {"AdjoiningOutOfOrder", {{0x2000, 0x1000}, {0x1000, 0x1000}}, {0x1800, 0x1000}, true},
    {"Overlapping", {{0x1000, 0x1800}, {0x1400, 0x2000}}, {0x1000, 0x2400}, true},
    {"AHole", {{0x1000, 0x1000}, {0x2001, 0x1000}}, {0x1000, 0x1800}, false},
    {"NoRanges", {}, {0x1000, 1}, false},
    {"PastTheTopOfTheAddresses", {{0xFFFFFFFFFFFFF000, 0x1000}}, {0xFFFFFFFFFFFFF800, 0x1000}, false},
};

INSTANTIATE_TEST_SUITE_P(Table, RangesHold, ::testing::ValuesIn(kHoldsCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct KindCase {
    const char* name;
    DumpKind asked;
    uint64_t headerFlags;
    bool matches;
    // Missing holds flags asked for but not in the header. Extra holds those beyond what was
    // asked, which for a mini dump means full memory alone.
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

// More flags than asked do not spoil a custom dump: 0x7 for 0x6 matches with 0x1 extra, while 0x2
// lacks 0x4 and fails. A full dump needs only full memory. A type that is not 0, 1 or 2 is judged
// as mini.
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
    // An unknown type is shown by its number, although CheckKind judges such types as mini.
    EXPECT_EQ(dumpcfg::KindName({7, 0}), L"DumpType 7");
}

// Gives no bytes when the file cannot be opened. The reader then reports a file shorter than a
// header, so the failure shows up in the facts.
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
    HANDLE writeEnd = nullptr;
    PROCESS_INFORMATION helper{};
    ASSERT_TRUE(vyrtest::StartWaitingCmd(helper, writeEnd)) << GetLastError();
    Sleep(200);   // past its start-up, waiting for a line
    const MINIDUMP_TYPE kinds[] = {MiniDumpNormal,
                                   static_cast<MINIDUMP_TYPE>(MiniDumpWithHandleData | MiniDumpWithUnloadedModules),
                                   MiniDumpWithFullMemory};
    for (const MINIDUMP_TYPE kind : kinds) {
        // Built from the helper's real process id, because the checker compares the name with the
        // image and id it is told to expect.
        const std::wstring name = L"cmd.exe." + std::to_wstring(helper.dwProcessId) + L".dmp";
        const std::wstring path = vyrtest::WorkDirectory() + L"\\" + name;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const BOOL written =
            MiniDumpWriteDump(helper.hProcess, helper.dwProcessId, file, kind, nullptr, nullptr, nullptr);
        // The file was opened without sharing, so ReadAll could not open it while this handle is
        // held.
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
        EXPECT_EQ(facts.threadList, dumpcfg::ListState::Whole);
        EXPECT_EQ(facts.moduleList, dumpcfg::ListState::Whole);
        EXPECT_EQ(facts.memory64, kind == MiniDumpWithFullMemory ? dumpcfg::ListState::Whole : dumpcfg::ListState::Absent);
        // The custom type with the very flags written lets one check serve all three kinds. Thread
        // 1 is arbitrary: with no exception stream there is no thread to compare, and the single
        // fault expected below confirms it.
        const auto verdict = CheckDump(name, facts, {L"cmd.exe", helper.dwProcessId, 1, {0, kind}});
        ASSERT_EQ(verdict.faults.size(), 1u);
        EXPECT_EQ(verdict.faults[0], L"no exception stream");
        EXPECT_TRUE(verdict.kind.matches);
    }
    // Must wait until all dumps are written, since cmd ends once its input is closed. The wait
    // below allows it ten seconds.
    CloseHandle(writeEnd);   // the line it waits for ends
    EXPECT_EQ(WaitForSingleObject(helper.hProcess, 10000), WAIT_OBJECT_0);
    CloseHandle(helper.hThread);
    CloseHandle(helper.hProcess);
}

} // namespace
