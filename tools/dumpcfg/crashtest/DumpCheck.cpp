/*
 * Reads a minidump through a DumpReader callback and judges whether it is the dump of one expected
 * crash. ReadDumpFacts checks the header, then the stream directory, and only then opens the
 * exception, misc info and thread list streams, so no stream is parsed before every location is
 * known to lie inside the source. What it learns goes into a DumpFacts, where a non-empty fault
 * means the reading met something malformed. CheckDump compares those facts with the expectation
 * and collects mismatches as faults, while CheckKind compares the flags separately, so a dump can
 * be sound and still of another kind.
 */
#include "crashtest/DumpCheck.h"

#include <dbghelp.h>

#include <cstddef>
#include <cstring>
#include <cwctype>

namespace dumpcfg {
namespace {

// "MDMP" read as a little-endian number; the header's own macro is a
// multi-character constant.
constexpr ULONG32 kSignature = 0x504D444Du;

// Copies through a byte vector, since a dump offset need not be aligned for T. On failure out
// keeps its former value. T must be trivially copyable.
template <typename T>
bool ReadAt(const DumpReader& read, uint64_t offset, T& out) {
    std::vector<BYTE> bytes;
    if (!read(offset, sizeof(T), bytes) || bytes.size() != sizeof(T)) return false;
    std::memcpy(&out, bytes.data(), sizeof(T));
    return true;
}

// The longest result is "0x" plus 16 digits plus the terminator, 19 characters, so 24 are enough.
std::wstring Hex(uint64_t number) {
    wchar_t text[24];
    swprintf(text, 24, L"0x%llX", static_cast<unsigned long long>(number));
    return text;
}

bool SameText(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

// Reads just the thread id and the exception code, so a stream that ends right after the code is
// still accepted. On failure it sets fault and leaves hasException false, and CheckDump then
// reports the fault alone.
void ReadException(const DumpReader& read, const MINIDUMP_DIRECTORY& entry, DumpFacts& facts) {
    MINIDUMP_EXCEPTION_STREAM stream{};
    if (entry.Location.DataSize < offsetof(MINIDUMP_EXCEPTION_STREAM, ExceptionRecord.ExceptionFlags) ||
        !ReadAt(read, entry.Location.Rva, stream.ThreadId) ||
        !ReadAt(read, entry.Location.Rva + offsetof(MINIDUMP_EXCEPTION_STREAM, ExceptionRecord.ExceptionCode),
                stream.ExceptionRecord.ExceptionCode)) {
        facts.fault = L"the exception stream is cut short";
        return;
    }
    facts.hasException = true;
    facts.exceptionThread = stream.ThreadId;
    facts.exceptionCode = stream.ExceptionRecord.ExceptionCode;
}

void ReadMisc(const DumpReader& read, const MINIDUMP_DIRECTORY& entry, DumpFacts& facts) {
    MINIDUMP_MISC_INFO info{};
    // A stream too short for the structure is no fault here: hasProcessId stays false, and
    // CheckDump reports the absent process id.
    if (entry.Location.DataSize < sizeof info || !ReadAt(read, entry.Location.Rva, info)) return;
    if ((info.Flags1 & MINIDUMP_MISC1_PROCESS_ID) != 0) {
        facts.hasProcessId = true;
        facts.processId = info.ProcessId;
    }
}

// The threads are looked up after the exception stream, wherever each stands.
bool ThreadListed(const DumpReader& read, const MINIDUMP_DIRECTORY& entry, uint32_t threadId) {
    ULONG32 count = 0;
    if (!ReadAt(read, entry.Location.Rva, count)) return false;
    // Bounds the loop by the stream's own size before a corrupt count can drive it. The product is
    // taken in 64 bits, so a huge count cannot wrap. With 48-byte records, 10 threads need 10 * 48
    // + 4 = 484 bytes.
    if (uint64_t(count) * sizeof(MINIDUMP_THREAD) + sizeof count > entry.Location.DataSize) return false;
    for (ULONG32 i = 0; i < count; ++i) {
        ULONG32 id = 0;
        // ThreadId is the first member of MINIDUMP_THREAD, so four bytes at the start of each
        // record are enough.
        if (!ReadAt(read, entry.Location.Rva + sizeof count + uint64_t(i) * sizeof(MINIDUMP_THREAD), id)) return false;
        if (id == threadId) return true;
    }
    return false;
}

} // namespace

DumpFacts ReadDumpFacts(const DumpReader& read) {
    DumpFacts facts;
    MINIDUMP_HEADER header{};
    if (!ReadAt(read, 0, header)) {
        facts.fault = L"shorter than a minidump header";
        return facts;
    }
    if (header.Signature != kSignature) {
        facts.fault = L"no minidump signature (" + Hex(header.Signature) + L", not MDMP)";
        return facts;
    }
    facts.version = header.Version;
    facts.streams = header.NumberOfStreams;
    facts.flags = header.Flags;
    // Only the low 16 bits carry the format version; the high word is specific to the writer and
    // differs between sound dumps.
    if ((header.Version & 0xFFFF) != MINIDUMP_VERSION) {
        facts.fault = L"minidump version " + Hex(header.Version & 0xFFFF) + L", not " + Hex(MINIDUMP_VERSION);
        return facts;
    }
    std::vector<MINIDUMP_DIRECTORY> directory(header.NumberOfStreams);
    for (ULONG32 i = 0; i < header.NumberOfStreams; ++i) {
        if (!ReadAt(read, header.StreamDirectoryRva + uint64_t(i) * sizeof(MINIDUMP_DIRECTORY), directory[i])) {
            facts.fault = L"the stream directory runs past the end of the file";
            return facts;
        }
        std::vector<BYTE> last;
        const MINIDUMP_LOCATION_DESCRIPTOR& where = directory[i].Location;
        // Probing the last byte proves the stream is complete without loading it: at Rva 1000 with
        // 24 bytes, offset 1023 must be readable. An empty stream has no last byte, and with Rva 0
        // the subtraction would wrap.
        if (where.DataSize != 0 && !read(uint64_t(where.Rva) + where.DataSize - 1, 1, last)) {
            facts.fault = L"stream " + std::to_wstring(i) + L" runs past the end of the file";
            return facts;
        }
    }
    for (const MINIDUMP_DIRECTORY& entry : directory) {
        if (entry.StreamType == ExceptionStream && !facts.hasException) ReadException(read, entry, facts);
        if (entry.StreamType == MiscInfoStream) ReadMisc(read, entry, facts);
    }
    // A second pass, because the thread list may stand before the exception stream in the
    // directory, when the thread to look for is not yet known.
    if (facts.hasException)
        for (const MINIDUMP_DIRECTORY& entry : directory)
            if (entry.StreamType == ThreadListStream)
                facts.threadListed = facts.threadListed || ThreadListed(read, entry, facts.exceptionThread);
    return facts;
}

DumpFacts ReadDumpFacts(const std::vector<BYTE>& bytes) {
    return ReadDumpFacts([&bytes](uint64_t offset, uint32_t size, std::vector<BYTE>& out) {
        // The order matters: the first test keeps the subtraction from wrapping. With 100 bytes
        // held, offset 96 and size 8, 8 exceeds the 4 that remain and the read is refused.
        if (offset > bytes.size() || size > bytes.size() - offset) return false;
        out.assign(bytes.begin() + static_cast<ptrdiff_t>(offset),
                   bytes.begin() + static_cast<ptrdiff_t>(offset + size));
        return true;
    });
}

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

// For a custom kind asking 0x6, header flags 0x1002 give missing 0x4 and extra 0x1000, hence no
// match; 0x1006 matches and still reports 0x1000 as extra. A full kind needs just the full memory
// flag and leaves extra at 0. Any other kind fails on that flag alone.
KindCheck CheckKind(const DumpKind& asked, uint64_t headerFlags) {
    KindCheck check;
    const uint64_t full = MiniDumpWithFullMemory;
    switch (asked.dumpType) {
    case 0:
        check.missing = asked.customFlags & ~headerFlags;
        // Widened before the complement: unsigned long has 32 bits on Windows, and its complement
        // would be zero-extended and drop header flags above bit 31.
        check.extra = headerFlags & ~uint64_t(asked.customFlags);
        check.matches = check.missing == 0;
        break;
    case 2:
        check.missing = full & ~headerFlags;
        check.matches = check.missing == 0;
        break;
    default:
        // Windows writes a mini dump for any other number too.
        check.extra = headerFlags & full;
        check.matches = check.extra == 0;
        break;
    }
    return check;
}

DumpVerdict CheckDump(const std::wstring& fileName, const DumpFacts& facts, const DumpExpectation& expected) {
    DumpVerdict verdict;
    const std::wstring name = LocalDumpName(expected.image, expected.processId);
    // Case is ignored, as Windows file names do. A wrong name is recorded but does not end the
    // check, so the contents are judged as well.
    if (!SameText(fileName, name)) verdict.faults.push_back(L"named " + fileName + L", not " + name);
    // After a read fault the remaining facts may be mere defaults, and checking them would add
    // misleading faults. verdict.kind then keeps matches false.
    if (!facts.fault.empty()) {
        verdict.faults.push_back(facts.fault);
        return verdict;
    }
    if (!facts.hasException) {
        verdict.faults.push_back(L"no exception stream");
    } else {
        if (facts.exceptionCode != EXCEPTION_ACCESS_VIOLATION)
            verdict.faults.push_back(L"exception " + Hex(facts.exceptionCode) + L", not the access violation 0xC0000005");
        if (facts.exceptionThread != expected.threadId)
            verdict.faults.push_back(L"the exception is on thread " + std::to_wstring(facts.exceptionThread) +
                                     L", not the canary's thread " + std::to_wstring(expected.threadId));
    }
    if (!facts.hasProcessId)
        verdict.faults.push_back(L"no process id in the dump");
    else if (facts.processId != expected.processId)
        verdict.faults.push_back(L"process " + std::to_wstring(facts.processId) + L", not the canary's " +
                                 std::to_wstring(expected.processId));
    verdict.kind = CheckKind(expected.kind, facts.flags);
    return verdict;
}

} // namespace dumpcfg
