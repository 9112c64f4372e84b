#pragma once

// The raw Win32 calls each benchmark's subject is made of, written inline,
// and the floor that a record of a given size costs at least.
#include "VyrDumpConfigApi.h"

#include <windows.h>

#include <locale.h>

#include <cstdint>
#include <string>

namespace bench {

// Open, write and close, nothing checked.
void AppendToFile(const std::wstring& path, const void* bytes, DWORD size);
// The same open as the trace's, with the same checks of the handle before the write.
void AppendToCheckedFile(const std::wstring& path, const void* bytes, DWORD size);
// What a record of this size costs at least: one fresh process-heap block of
// its size, its bytes written into it once, the trace's checked open, one
// write, close, free. The heap decommits a large block on free and commits
// it again at the next allocation (one near 1 MiB and more it maps afresh),
// so that every large record pays for its pages.
void WriteThroughFreshBlock(const std::wstring& path, const std::string& record);

// The setters' registry calls, inline.
void InlineMemorySet();
void InlineUserAppsSet();

void KeepLastError();
// The failing call without its trace: the check, and what the least trace
// call must do, keep the caller's last error.
unsigned long InlineFailingSet(const VyrDumps::Memory::Config& config);

// A record with every header field, formatted with snprintf.
std::string FullHeaderRecord(const std::string& message);

// The straightforward dump: one swprintf a value, into a std::wstring.
std::wstring NaiveDump(const wchar_t* caption, const unsigned char* data, uint32_t size, uint32_t flags);
void WriteDumpLikeARecord(const std::wstring& path, const std::wstring& text);

// A table-driven dump formatter of the benchmark's own, for an ASCII
// caption: " XX" cells stored four bytes at a time, digit pairs for the
// further bytes of a unit and for the index. Needs 4 bytes of slack.
class TableDump {
public:
    TableDump();
    char* Write(char* out, const char* caption, const unsigned char* data, uint32_t size, uint32_t flags) const;

private:
    uint32_t cells_[256];
    uint16_t pairs_[256];
};

// What a record formatted from a wide message of more than 256 ASCII
// characters costs at least: the first attempt into 256 units that every
// message gets, then one fresh process-heap block with room for a header and
// the wide text, the message formatted into it once (its length known
// beforehand), narrowed in place, the trace's checked open, one write, close,
// free. The block is larger than the bytes written: the wide text needs it.
void WriteFormattedOnce(const std::wstring& path, _locale_t locale, size_t units, const wchar_t* format, ...);

// The full path the lookup loads ActiveDS.dll from.
const std::wstring& SystemActiveDs();
void RawFormat(DWORD id, HMODULE module, DWORD language);

void LoadAndFree(const std::wstring& path);

} // namespace bench
