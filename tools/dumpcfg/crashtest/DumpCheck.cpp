/*
 * Reads a minidump through a caller-supplied reader into plain facts, then compares those facts
 * with what the canary's crash should have left. The header and stream directory are checked
 * first, and a fault in either ends the reading with its text in the facts. After that the first
 * stream of each known type is read on its own, so one cut-short stream does not stop the others.
 * The exception stream has to come before the thread list, which is searched for the exception's
 * thread. CheckDump reads no file: it turns the facts into a list of faults and judges the dump's
 * kind apart from them.
 */
#include "tools/dumpcfg/crashtest/DumpCheck.h"

#include "tools/dumpcfg/util/RawValue.h"

#include <dbghelp.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace dumpcfg {
namespace {

// "MDMP" read as a little-endian number; the header's own macro is a
// multi-character constant.
constexpr ULONG32 kSignature = 0x504D444Du;

// The streams' layouts as the format fixes them, whatever a compiler packs.
constexpr uint32_t kExceptionStreamSize = 168;   // thread, alignment, record, context location
// Counted from the stream's start: thread id and alignment take 8 bytes, and the record's code,
// flags and nested-record pointer another 16, which puts the address at 24.
constexpr uint32_t kExceptionCodeAt = 8, kExceptionAddressAt = 24;
constexpr uint32_t kThreadSize = 48, kThreadStackAt = 24;
// 108 is no multiple of 8, so a structure with naturally aligned 64-bit fields would be padded to
// 112 and every entry after the first would be misread.
constexpr uint32_t kModuleSize = 108, kModuleNameAt = 20;
// The header is the 64-bit count and the 64-bit file offset of the memory bytes; a range is its
// start address and its size, with no offset of its own.
constexpr uint32_t kMemory64HeaderSize = 16, kMemory64RangeSize = 16;
// A module's name longer than the longest path the system knows is no name.
constexpr uint32_t kLongestName = 32767 * sizeof(WCHAR);

// Copies the bytes out, so the offset needs no alignment, but T must be trivially copyable. A
// short read counts as a failure, and out is then left as it was.
template <typename T>
bool ReadAt(const DumpReader& read, uint64_t offset, T& out) {
    std::vector<BYTE> bytes;
    if (!read(offset, sizeof(T), bytes) || bytes.size() != sizeof(T)) return false;
    std::memcpy(&out, bytes.data(), sizeof(T));
    return true;
}

// The longest text is 0x, 16 digits and the terminator, 19 characters, so it fits the buffer.
std::wstring Hex(uint64_t number) {
    wchar_t text[24];
    swprintf(text, 24, L"0x%llX", static_cast<unsigned long long>(number));
    return text;
}

std::wstring FileNameOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A list whose count of entries of entrySize after a header of headerSize
// fits the stream's own size; false for a count the stream cannot hold.
bool Fits(uint64_t count, uint32_t entrySize, uint32_t headerSize, uint32_t streamSize) {
    // Dividing the room instead of multiplying the count keeps a huge 64-bit count from
    // overflowing. The min stops the subtraction from wrapping for a stream shorter than its
    // header, which the second test then rejects. A thread list of 100 bytes has (100 - 4) / 48 =
    // 2 entries of room, so a count of 2 fits and 3 does not.
    return count <= (uint64_t(streamSize) - std::min<uint64_t>(headerSize, streamSize)) / entrySize &&
           headerSize <= streamSize;
}

void ReadException(const DumpReader& read, const MINIDUMP_DIRECTORY& entry, DumpFacts& facts) {
    // Kept even when the stream is too short, because CheckException quotes it in its fault.
    facts.exceptionStreamSize = entry.Location.DataSize;
    const RVA at = entry.Location.Rva;
    if (entry.Location.DataSize < kExceptionStreamSize || !ReadAt(read, at, facts.exceptionThread) ||
        !ReadAt(read, at + kExceptionCodeAt, facts.exceptionCode) ||
        !ReadAt(read, at + kExceptionAddressAt, facts.exceptionAddress)) {
        // A later read may fail after an earlier one succeeded; clearing all three keeps half an
        // exception out of the facts.
        facts.exceptionThread = facts.exceptionCode = 0;
        facts.exceptionAddress = 0;
        return;
    }
    // Set last, so true means that thread, code and address were all read. ReadThreads and the
    // checks rely on that.
    facts.hasException = true;
}

void ReadMisc(const DumpReader& read, const MINIDUMP_DIRECTORY& entry, DumpFacts& facts) {
    MINIDUMP_MISC_INFO info{};
    if (entry.Location.DataSize < sizeof info || !ReadAt(read, entry.Location.Rva, info)) return;
    // The process id field means something only when this flag is set; without it CheckDump
    // reports that the dump has no process id.
    if ((info.Flags1 & MINIDUMP_MISC1_PROCESS_ID) != 0) {
        facts.hasProcessId = true;
        facts.processId = info.ProcessId;
    }
}

// Walks a list of entries of entrySize after its 32-bit count, handing
// readEntry each entry's offset; cut short when the stream cannot hold the
// count or an entry cannot be read (what was read until then stays).
template <typename ReadEntry>
ListState WalkList(const DumpReader& read, const MINIDUMP_DIRECTORY& entry, uint32_t entrySize,
                   const ReadEntry& readEntry) {
    ULONG32 count = 0;
    // The count comes from the file, so it is held against the stream's size before it drives the
    // loop. Bytes left over after the last entry are accepted.
    if (!ReadAt(read, entry.Location.Rva, count) || !Fits(count, entrySize, sizeof count, entry.Location.DataSize))
        return ListState::CutShort;
    // For a thread list at 1000, entry 2 is read at 1000 + 4 + 2 * 48 = 1100.
    for (ULONG32 i = 0; i < count; ++i)
        if (!readEntry(entry.Location.Rva + sizeof count + uint64_t(i) * entrySize)) return ListState::CutShort;
    return ListState::Whole;
}

// The exception's thread is looked up in the whole list, wherever it stands.
void ReadThreads(const DumpReader& read, const MINIDUMP_DIRECTORY& entry, DumpFacts& facts) {
    facts.threadList = WalkList(read, entry, kThreadSize, [&](uint64_t at) {
        ULONG32 id = 0;
        MINIDUMP_MEMORY_DESCRIPTOR stack{};
        if (!ReadAt(read, at, id) || !ReadAt(read, at + kThreadStackAt, stack)) return false;
        // The first entry with the id wins. The walk still goes on to the end, because the list's
        // state must tell whether all its entries could be read.
        if (facts.hasException && id == facts.exceptionThread && !facts.threadListed) {
            facts.threadListed = true;
            facts.exceptionStack = {stack.StartOfMemoryRange, stack.Memory.DataSize};
        }
        return true;
    });
}

// Reads a length-prefixed UTF-16 string. The length counts bytes, not characters: 22 means 11
// characters. An odd length, or one above the limit, is refused before any buffer is sized from
// it; zero gives an empty name.
bool ReadName(const DumpReader& read, RVA at, std::wstring& name) {
    ULONG32 length = 0;
    if (!ReadAt(read, at, length) || length > kLongestName || length % sizeof(WCHAR) != 0) return false;
    std::vector<BYTE> bytes;
    if (length != 0 && (!read(uint64_t(at) + sizeof length, length, bytes) || bytes.size() != length)) return false;
    name.assign(length / sizeof(WCHAR), L'\0');
    if (length != 0) std::memcpy(&name[0], bytes.data(), length);
    return true;
}

// A module is added only once its range and name have both been read, so a name that cannot be
// read ends the walk and leaves the complete modules before it.
void ReadModules(const DumpReader& read, const MINIDUMP_DIRECTORY& entry, DumpFacts& facts) {
    facts.moduleList = WalkList(read, entry, kModuleSize, [&](uint64_t at) {
        DumpModule module;
        ULONG32 size = 0;
        RVA name = 0;
        if (!ReadAt(read, at, module.image.start) || !ReadAt(read, at + sizeof(ULONG64), size) ||
            !ReadAt(read, at + kModuleNameAt, name) || !ReadName(read, name, module.name))
            return false;
        module.image.size = size;
        facts.modules.push_back(std::move(module));
        return true;
    });
}

// Not done by WalkList, because this list has a 64-bit count and a second header field before its
// entries.
void ReadMemory64(const DumpReader& read, const MINIDUMP_DIRECTORY& entry, DumpFacts& facts) {
    ULONG64 count = 0;
    if (!ReadAt(read, entry.Location.Rva, count) ||
        !Fits(count, kMemory64RangeSize, kMemory64HeaderSize, entry.Location.DataSize)) {
        facts.memory64 = ListState::CutShort;
        return;
    }
    ULONG64 base = 0;
    if (!ReadAt(read, entry.Location.Rva + sizeof count, base)) {
        facts.memory64 = ListState::CutShort;
        return;
    }
    // Assumed whole from here on; a range that cannot be read turns it back to cut short, keeping
    // the ranges before it.
    facts.memory64 = ListState::Whole;
    // The ranges' bytes follow one another from base on.
    uint64_t end = base;
    for (ULONG64 i = 0; i < count; ++i) {
        MINIDUMP_MEMORY_DESCRIPTOR64 range{};
        if (!ReadAt(read, entry.Location.Rva + kMemory64HeaderSize + i * kMemory64RangeSize, range)) {
            facts.memory64 = ListState::CutShort;
            return;
        }
        facts.memory64Ranges.push_back({range.StartOfMemoryRange, range.DataSize});
        // Tested before adding, so end never wraps to a small offset that would seem to lie within
        // the file.
        if (range.DataSize > UINT64_MAX - end) facts.memory64PastEnd = true;
        else end += range.DataSize;
    }
    std::vector<BYTE> last;
    // One byte is enough to show that the file reaches the end of all the ranges. With base 0x1000
    // and sizes 0x2000 and 0x1000, end is 0x4000 and the byte at 0x3FFF is read. Without any
    // memory there is no last byte to ask for.
    if (!facts.memory64PastEnd && end != base && !read(end - 1, 1, last)) facts.memory64PastEnd = true;
}

// False, with the fault in facts, for a file that is no minidump of the
// version read here.
bool ReadHeader(const DumpReader& read, MINIDUMP_HEADER& header, DumpFacts& facts) {
    if (!ReadAt(read, 0, header)) {
        facts.fault = L"shorter than a minidump header";
        return false;
    }
    if (header.Signature != kSignature) {
        facts.fault = L"no minidump signature (" + Hex(header.Signature) + L", not MDMP)";
        return false;
    }
    // Stored before the version test, so a dump of another version still shows these values.
    facts.version = header.Version;
    facts.streams = header.NumberOfStreams;
    facts.flags = header.Flags;
    // Only the low 16 bits are the format's version; the high ones belong to the writer and may
    // differ between dumps that are read alike.
    if ((header.Version & 0xFFFF) != MINIDUMP_VERSION) {
        facts.fault = L"minidump version " + Hex(header.Version & 0xFFFF) + L", not " + Hex(MINIDUMP_VERSION);
        return false;
    }
    return true;
}

// The whole directory first: entries past the file's end are no streams.
// Its last entry is read before room is made for a count the file may not
// hold. False, with the fault in facts, when it or a stream runs past the end.
bool ReadDirectory(const DumpReader& read, const MINIDUMP_HEADER& header, std::vector<MINIDUMP_DIRECTORY>& directory,
                   DumpFacts& facts) {
    MINIDUMP_DIRECTORY lastEntry{};
    // With no streams, the count minus one would wrap to 4294967295. With 3 streams and the
    // directory at 32, the last 12-byte entry is read at 32 + 2 * 12 = 56.
    if (header.NumberOfStreams != 0 &&
        !ReadAt(read, header.StreamDirectoryRva + uint64_t(header.NumberOfStreams - 1) * sizeof(MINIDUMP_DIRECTORY),
                lastEntry)) {
        facts.fault = L"the stream directory runs past the end of the file";
        return false;
    }
    directory.resize(header.NumberOfStreams);
    for (ULONG32 i = 0; i < header.NumberOfStreams; ++i)
        if (!ReadAt(read, header.StreamDirectoryRva + uint64_t(i) * sizeof(MINIDUMP_DIRECTORY), directory[i])) {
            facts.fault = L"the stream directory runs past the end of the file";
            return false;
        }
    for (ULONG32 i = 0; i < header.NumberOfStreams; ++i) {
        std::vector<BYTE> last;
        const MINIDUMP_LOCATION_DESCRIPTOR& where = directory[i].Location;
        // Reading a stream's last byte proves that the file holds it to its end. An empty stream
        // has no last byte and passes, and its type is still recorded.
        if (where.DataSize != 0 && !read(uint64_t(where.Rva) + where.DataSize - 1, 1, last)) {
            facts.fault = L"stream " + std::to_wstring(i) + L" runs past the end of the file";
            return false;
        }
        facts.streamTypes.push_back(directory[i].StreamType);
    }
    return true;
}

// The pointer is into the directory, so it holds only while that vector lives and is not resized.
// A second stream of the same type is not looked at.
const MINIDUMP_DIRECTORY* FirstOf(const std::vector<MINIDUMP_DIRECTORY>& directory, ULONG32 type) {
    const auto found = std::find_if(directory.begin(), directory.end(),
                                    [type](const MINIDUMP_DIRECTORY& entry) { return entry.StreamType == type; });
    return found == directory.end() ? nullptr : &*found;
}

// Each flag with a stream of its own, and that stream.
struct FlagStream {
    uint64_t flag;
    uint32_t stream;
};
// CheckDump collects the flags set in the header whose stream is absent. They go into a field of
// their own and not into the faults; a new row here is enough to have another flag checked.
constexpr FlagStream kFlagStreams[] = {
    {MiniDumpWithHandleData, HandleDataStream},
    {MiniDumpWithUnloadedModules, UnloadedModuleListStream},
    {MiniDumpWithFullMemoryInfo, MemoryInfoListStream},
    {MiniDumpWithThreadInfo, ThreadInfoListStream},
    {MiniDumpWithTokenInformation, TokenStream},
};

// The custom flags count only for DumpType 0; with any other type they are ignored, even if they
// hold the full-memory bit.
bool AsksFullMemory(const DumpKind& kind) {
    return kind.dumpType == 2 || (kind.dumpType == 0 && (kind.customFlags & MiniDumpWithFullMemory) != 0);
}

// The end shown is one past the last byte: start 0x1000 and size 0x200 give 0x1000..0x1200.
std::wstring Range(const AddressRange& range) { return Hex(range.start) + L".." + Hex(range.start + range.size); }

void CheckException(const DumpFacts& facts, const DumpExpectation& expected, const DumpModule* image,
                    std::vector<std::wstring>& faults) {
    if (!facts.hasException) {
        const bool present = std::find(facts.streamTypes.begin(), facts.streamTypes.end(), ULONG32(ExceptionStream)) !=
                             facts.streamTypes.end();
        faults.push_back(present ? L"the exception stream is cut short (" + std::to_wstring(facts.exceptionStreamSize) +
                                       L" bytes of " + std::to_wstring(kExceptionStreamSize) + L")"
                                 : std::wstring(L"no exception stream"));
        // The thread, code and address are zero here, and testing them would add faults that only
        // repeat this one.
        return;
    }
    if (facts.exceptionCode != EXCEPTION_ACCESS_VIOLATION)
        faults.push_back(L"exception " + Hex(facts.exceptionCode) + L", not the access violation 0xC0000005");
    if (facts.exceptionThread != expected.threadId)
        faults.push_back(L"the exception is on thread " + std::to_wstring(facts.exceptionThread) +
                         L", not the canary's thread " + std::to_wstring(expected.threadId));
    // The address is tested as a range of one byte. Without an image the test is left out, since
    // CheckLists already reports the module as lacking or its list as unusable.
    if (image != nullptr && !Holds({image->image}, {facts.exceptionAddress, 1}))
        faults.push_back(L"the exception's address " + Hex(facts.exceptionAddress) + L" is outside the canary's image " +
                         Range(image->image));
}

void CheckLists(const DumpFacts& facts, const DumpExpectation& expected, const DumpModule* image,
                std::vector<std::wstring>& faults) {
    // A missing thread is reported only for a whole list; in one cut short it might stand after
    // the cut. The module list below is treated the same way.
    if (facts.threadList != ListState::Whole)
        faults.push_back(facts.threadList == ListState::Absent ? L"no thread list" : L"the thread list is cut short");
    else if (facts.hasException && !facts.threadListed)
        faults.push_back(L"the thread list lacks the exception's thread " + std::to_wstring(facts.exceptionThread));
    if (facts.moduleList != ListState::Whole)
        faults.push_back(facts.moduleList == ListState::Absent ? L"no module list" : L"the module list is cut short");
    else if (image == nullptr)
        faults.push_back(L"the module list lacks the canary's image " + expected.image);
    // If full memory was asked but the header lacks its flag, CheckKind reports it as missing, so
    // the memory list is not faulted as well.
    if (!AsksFullMemory(expected.kind) || (facts.flags & MiniDumpWithFullMemory) == 0) return;
    if (facts.memory64 != ListState::Whole) {
        faults.push_back(facts.memory64 == ListState::Absent ? L"full memory asked, but no memory-64 list"
                                                             : L"the memory-64 list is cut short");
        return;
    }
    if (facts.memory64PastEnd) faults.push_back(L"the memory-64 list's memory runs past the end of the file");
    // The empty stack needs its own test, because Holds calls an empty range held.
    if (facts.threadListed && (facts.exceptionStack.size == 0 || !Holds(facts.memory64Ranges, facts.exceptionStack)))
        faults.push_back(L"the memory-64 list lacks the crashing thread's stack " + Range(facts.exceptionStack));
    if (image != nullptr && !Holds(facts.memory64Ranges, image->image))
        faults.push_back(L"the memory-64 list lacks the canary's image " + Range(image->image));
}

} // namespace

// True when the ranges together cover the whole of range, even if no single one does. It sweeps a
// sorted copy, with at as the first address not yet covered. Ranges 0x1000..0x2000 and
// 0x2000..0x3000 hold 0x1800..0x2800: at moves from 0x1800 to 0x2000, then to 0x3000, past the
// end.
bool Holds(const std::vector<AddressRange>& ranges, const AddressRange& range) {
    if (range.size == 0) return true;
    const uint64_t end = range.start + range.size;
    if (end < range.start) return false;
    std::vector<AddressRange> sorted(ranges);
    std::sort(sorted.begin(), sorted.end(),
              [](const AddressRange& a, const AddressRange& b) { return a.start < b.start; });
    uint64_t at = range.start;
    for (const AddressRange& r : sorted) {
        // The ranges are sorted by start, so no later one can cover the gap at this address.
        if (r.start > at) break;
        // A range that would wrap past the top of the address space is taken to reach the top, so
        // its end does not come out below its start.
        const uint64_t rEnd = r.start + r.size < r.start ? UINT64_MAX : r.start + r.size;
        if (rEnd > at) at = rEnd;
        if (at >= end) return true;
    }
    return at >= end;
}

// On a fault in the header or directory no stream is read, so callers must look at the fault
// before they trust the other fields.
DumpFacts ReadDumpFacts(const DumpReader& read) {
    DumpFacts facts;
    MINIDUMP_HEADER header{};
    std::vector<MINIDUMP_DIRECTORY> directory;
    if (!ReadHeader(read, header, facts) || !ReadDirectory(read, header, directory, facts)) return facts;
    if (const MINIDUMP_DIRECTORY* entry = FirstOf(directory, ExceptionStream)) ReadException(read, *entry, facts);
    if (const MINIDUMP_DIRECTORY* entry = FirstOf(directory, MiscInfoStream)) ReadMisc(read, *entry, facts);
    if (const MINIDUMP_DIRECTORY* entry = FirstOf(directory, ThreadListStream)) ReadThreads(read, *entry, facts);
    if (const MINIDUMP_DIRECTORY* entry = FirstOf(directory, ModuleListStream)) ReadModules(read, *entry, facts);
    if (const MINIDUMP_DIRECTORY* entry = FirstOf(directory, Memory64ListStream)) ReadMemory64(read, *entry, facts);
    return facts;
}

DumpFacts ReadDumpFacts(const std::vector<BYTE>& bytes) {
    return ReadDumpFacts([&bytes](uint64_t offset, uint32_t size, std::vector<BYTE>& out) {
        // Subtracting after the first test avoids the overflow that offset + size could have: of
        // 100 bytes, 20 from offset 90 are refused because only 10 remain.
        if (offset > bytes.size() || size > bytes.size() - offset) return false;
        out.assign(bytes.begin() + static_cast<ptrdiff_t>(offset),
                   bytes.begin() + static_cast<ptrdiff_t>(offset + size));
        return true;
    });
}

// Gives names such as app.exe.1234.dmp. WaitForDump looks for the dump by this name and CheckDump
// tests against it, so both must go on using this one function.
std::wstring LocalDumpName(const std::wstring& image, unsigned long processId) {
    return image + L"." + std::to_wstring(processId) + L".dmp";
}

std::wstring KindName(const DumpKind& kind) {
    switch (kind.dumpType) {
    case 0: return L"custom";
    case 1: return L"mini";
    case 2: return L"full";
    default: return L"DumpType " + std::to_wstring(kind.dumpType);
    }
}

KindCheck CheckKind(const DumpKind& asked, uint64_t headerFlags) {
    KindCheck check;
    const uint64_t full = MiniDumpWithFullMemory;
    switch (asked.dumpType) {
    case 0:
        // Only missing flags spoil a custom match. For 0x121 asked, a header of 0x21 misses 0x100
        // and fails, while 0x1121 has 0x1000 extra and still matches.
        check.missing = asked.customFlags & ~headerFlags;
        // Widened before it is inverted; a 32-bit inverse would clear the upper half of the mask
        // and hide extra flags there.
        check.extra = headerFlags & ~uint64_t(asked.customFlags);
        check.matches = check.missing == 0;
        break;
    case 2:
        // Only the full-memory bit is asked of a full dump; other header flags are neither
        // required nor listed as extra.
        check.missing = full & ~headerFlags;
        check.matches = check.missing == 0;
        break;
    default:
        // Windows writes a mini dump for any other number too.
        check.extra = headerFlags & full;
        // Full memory is the one flag that rules out a mini dump; other flags in the header do not
        // count against it.
        check.matches = check.extra == 0;
        break;
    }
    return check;
}

DumpVerdict CheckDump(const std::wstring& fileName, const DumpFacts& facts, const DumpExpectation& expected) {
    DumpVerdict verdict;
    const std::wstring name = LocalDumpName(expected.image, expected.processId);
    // A wrong name does not end the check, so the faults in the contents are still listed after
    // it.
    if (!SameName(fileName, name)) verdict.faults.push_back(L"named " + fileName + L", not " + name);
    if (!facts.fault.empty()) {
        verdict.faults.push_back(facts.fault);
        // Nothing beyond the header or directory was read, so further checks would report streams
        // as absent without having looked. The kind is left unjudged.
        return verdict;
    }
    // The dump may list modules by full path, so only the file name is compared with the name the
    // canary ran under.
    const auto image = std::find_if(facts.modules.begin(), facts.modules.end(), [&](const DumpModule& module) {
        return SameName(FileNameOf(module.name), expected.image);
    });
    const DumpModule* canary = image == facts.modules.end() ? nullptr : &*image;
    CheckException(facts, expected, canary, verdict.faults);
    if (!facts.hasProcessId)
        verdict.faults.push_back(L"no process id in the dump");
    else if (facts.processId != expected.processId)
        verdict.faults.push_back(L"process " + std::to_wstring(facts.processId) + L", not the canary's " +
                                 std::to_wstring(expected.processId));
    CheckLists(facts, expected, canary, verdict.faults);
    // Kept out of the faults, so that a well-formed dump of another kind can be told from a
    // damaged one.
    verdict.kind = CheckKind(expected.kind, facts.flags);
    for (const FlagStream& pair : kFlagStreams)
        if ((facts.flags & pair.flag) != 0 &&
            std::find(facts.streamTypes.begin(), facts.streamTypes.end(), pair.stream) == facts.streamTypes.end())
            verdict.flagsWithoutStream |= pair.flag;
    return verdict;
}

} // namespace dumpcfg
