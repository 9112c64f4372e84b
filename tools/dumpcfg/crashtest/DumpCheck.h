#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dumpcfg {

// Reads size bytes at offset into out; false when the source holds fewer.
using DumpReader = std::function<bool(uint64_t offset, uint32_t size, std::vector<BYTE>& out)>;

// Addresses [start, start + size) of the dumped process.
struct AddressRange {
    uint64_t start = 0;
    uint64_t size = 0;
};

struct DumpModule {
    std::wstring name;   // as the module list gives it, usually a full path
    AddressRange image;
};

// A list stream as read: absent, present but cut short (its count runs past
// its own size or the file), or whole.
enum class ListState { Absent, CutShort, Whole };

// What a minidump says about itself, read from its header and streams.
struct DumpFacts {
    std::wstring fault;   // empty when the header and the stream directory are sound
    uint32_t version = 0;
    uint32_t streams = 0;
    uint64_t flags = 0;   // the MINIDUMP_TYPE it was written with
    std::vector<uint32_t> streamTypes;   // as the directory lists them
    bool hasException = false;           // a whole exception stream
    uint32_t exceptionStreamSize = 0;    // its size as the directory gives it, whole or not
    uint32_t exceptionThread = 0;
    uint32_t exceptionCode = 0;
    uint64_t exceptionAddress = 0;
    bool hasProcessId = false;
    uint32_t processId = 0;
    ListState threadList = ListState::Absent;
    bool threadListed = false;           // the exception's thread is in the thread list
    AddressRange exceptionStack;         // that thread's stack, as the list gives it
    ListState moduleList = ListState::Absent;
    std::vector<DumpModule> modules;
    ListState memory64 = ListState::Absent;
    std::vector<AddressRange> memory64Ranges;
};

DumpFacts ReadDumpFacts(const DumpReader& read);
DumpFacts ReadDumpFacts(const std::vector<BYTE>& bytes);

// "IMAGE.PID.dmp", as Windows Error Reporting names a local dump.
std::wstring LocalDumpName(const std::wstring& image, unsigned long processId);

// The kind of dump the settings ask for: DumpType 1 a mini dump (no full
// memory), 2 a full one (MiniDumpWithFullMemory), 0 the CustomDumpFlags.
struct DumpKind {
    unsigned long dumpType = 1;
    unsigned long customFlags = 0;
};

// "mini", "full" or "custom", and for another number "DumpType N".
std::wstring KindName(const DumpKind& kind);

struct KindCheck {
    bool matches = false;
    uint64_t missing = 0;   // flags the settings ask for that the dump lacks
    uint64_t extra = 0;     // flags the dump has that the settings exclude (mini: full memory) or do not name (custom)
};

// A custom set matches when every flag it names is there; flags beyond it
// are reported, not held against the dump.
KindCheck CheckKind(const DumpKind& asked, uint64_t headerFlags);

// What the dump should show: the canary's process, the thread it named,
// an access violation inside the canary's image (image names that file).
struct DumpExpectation {
    std::wstring image;
    unsigned long processId = 0;
    unsigned long threadId = 0;
    DumpKind kind;
};

struct DumpVerdict {
    std::vector<std::wstring> faults;   // the file is no dump of this crash, each why
    KindCheck kind;
    // Flags the dump was written with whose own stream it lacks: the writer
    // decides which streams it writes, so they are told, not held against it.
    uint64_t flagsWithoutStream = 0;
    bool Sound() const { return faults.empty(); }
};

// True when the ranges together hold every address of range.
bool Holds(const std::vector<AddressRange>& ranges, const AddressRange& range);

DumpVerdict CheckDump(const std::wstring& fileName, const DumpFacts& facts, const DumpExpectation& expected);

} // namespace dumpcfg
