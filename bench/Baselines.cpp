// The raw Win32 calls each benchmark's subject is made of, and the floors of
// the records.
#include "bench/Baselines.h"

#include "bench/Fixtures.h"
#include "base/win/Handles.h"

#include <stdio.h>

#include <cstdarg>
#include <cstring>
#include <cwchar>

namespace bench {

// Hand-written counterparts of trace and settings work, each doing it through direct Win32 or CRT
// calls. Record text reaches disk by two routes: a plain append, and a checked append that tests
// the opened handle before writing; the dump writer takes the first, the fresh-block and
// format-once writers the second. The registry, message and library functions stand alone and
// release what they open or allocate before returning. Failures mostly end a function silently, so
// a run that wrote nothing looks like a quick one. The process user and the system library path
// are worked out once and kept in function statics.
void AppendToFile(const std::wstring& path, const void* bytes, DWORD size) {
    HANDLE file = CreateFileW(path.c_str(), SYNCHRONIZE | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes, size, &written, nullptr);
    CloseHandle(file);
}

namespace {

// The process's user, read once as the trace reads it.
PSID ProcessUserSid() {
    static BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    static const PSID sid = [] {
        HANDLE token = nullptr;
        DWORD size = 0;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return PSID{};
        const VyrWin::KernelHandle owned(token);
        const BOOL read = GetTokenInformation(owned.Get(), TokenUser, buffer, sizeof buffer, &size);
        return read ? reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid : PSID{};
    }();
    return sid;
}

} // namespace

// The same open as the trace's, with the same checks of the handle before
// the write: an existing file opened (a new one only where nothing stands),
// a disk file, no reparse point, one link, its owner, its whole final path.
void AppendToCheckedFile(const std::wstring& path, const void* bytes, DWORD size) {
    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
    const DWORD access = SYNCHRONIZE | FILE_APPEND_DATA | READ_CONTROL;
    HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
        file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW, flags, nullptr);
    const VyrWin::FileHandle owned(file);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    FILE_STANDARD_INFO standard{};
    BYTE descriptor[sizeof(SECURITY_DESCRIPTOR_RELATIVE) + SECURITY_MAX_SID_SIZE];
    DWORD needed = 0;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
        GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
        standard.NumberOfLinks == 1 && !standard.Directory &&
        GetKernelObjectSecurity(file, OWNER_SECURITY_INFORMATION, descriptor, sizeof descriptor, &needed) &&
        GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && owner != nullptr && ProcessUserSid() != nullptr &&
        EqualSid(owner, ProcessUserSid())) {
        wchar_t final[1024];
        wchar_t full[1024];
        const DWORD length = GetFinalPathNameByHandleW(file, final, 1024, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        const DWORD fullLength = GetFullPathNameW(path.c_str(), 1024, full, nullptr);
        if (length > 4 && length < 1024 && fullLength > 0 && fullLength < 1024 &&
            CompareStringOrdinal(final + 4, -1, full, -1, TRUE) == CSTR_EQUAL) {
            DWORD written = 0;
            WriteFile(file, bytes, size, &written, nullptr);
        }
    }
}

// Adds one heap allocation, one copy and one free to the checked append. The block is not zeroed,
// as the copy fills all of it.
void WriteThroughFreshBlock(const std::wstring& path, const std::string& record) {
    char* fresh = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, record.size()));
    if (fresh == nullptr) return;
    std::memcpy(fresh, record.data(), record.size());
    AppendToCheckedFile(path, fresh, static_cast<DWORD>(record.size()));
    HeapFree(GetProcessHeap(), 0, fresh);
}

void InlineMemorySet() {
    const auto& c = MemoryConfig();
    VyrWin::RegKey handle;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCrashControl, 0, nullptr, 0, KEY_SET_VALUE, nullptr, handle.Out(),
                        nullptr) != 0)
        return;
    HKEY key = handle.Get();
    const auto dword = [&](const wchar_t* name, DWORD value) {
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) == 0;
    };
    const auto text = [&](const wchar_t* name, const wchar_t* value) {
        return RegSetValueExW(key, name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value),
                              static_cast<DWORD>((wcslen(value) + 1) * 2)) == 0;
    };
    static_cast<void>(dword(L"CrashDumpEnabled", c.CrashDumpEnabled) && text(L"DumpFile", c.DumpFile) &&
                      text(L"MinidumpDir", c.MiniDumps.Dir) && dword(L"MinidumpsCount", c.MinidumpsCount) &&
                      dword(L"AlwaysKeepMemoryDump", c.AlwaysKeepMemoryDump) && dword(L"AutoReboot", c.AutoReboot) &&
                      dword(L"LogEvent", c.LogEvent) && dword(L"Overwrite", c.Overwrite) && dword(L"SendAlert", c.SendAlert));
}

void InlineUserAppsSet() {
    VyrWin::RegKey handle;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLocalDumps, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
                        handle.Out(), nullptr) != 0)
        return;
    HKEY key = handle.Get();
    if (RegSetValueExW(key, L"DumpFolder", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(kUserApps.DumpFolder),
                       static_cast<DWORD>((wcslen(kUserApps.DumpFolder) + 1) * 2)) == 0) {
        RegDeleteValueW(key, L"DumpCount");
        const DWORD type = kUserApps.DumpType;
        RegSetValueExW(key, L"DumpType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), 4);
    }
}

void KeepLastError() { SetLastError(GetLastError()); }

// The failing call without its trace: the check, and what the least trace
// call must do, keep the caller's last error.
unsigned long InlineFailingSet(const VyrDumps::Memory::Config& config) {
    // The null test must come before the dereference. A null and an empty path give the same
    // error; any other path returns 0 without touching the last error.
    if (config.DumpFile == nullptr || *config.DumpFile == L'\0') {
        KeepLastError();
        return ERROR_INVALID_PARAMETER;
    }
    return 0;
}

std::string FullHeaderRecord(const std::string& message) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    // With eight-digit ids the header comes to 76 characters, well inside the buffer.
    char header[160];
    std::snprintf(header, sizeof header, "%02u.%02u.%04u %02u:%02u:%02u.%03u[VyrDumpConfigApi] [%08lX] [%lX:%lX] E> ",
                  t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, session,
                  GetCurrentProcessId(), GetCurrentThreadId());
    return header + message + "\r\n";
}

// The straightforward dump: one swprintf a value, into a std::wstring.
std::wstring NaiveDump(const wchar_t* caption, const unsigned char* data, uint32_t size, uint32_t flags) {
    // Bit 0x80 wins over 0x40 when both are set, as in DumpText. The caption must not be null,
    // since a std::wstring is built from it.
    const uint32_t unit = (flags & 0x80) ? 4 : (flags & 0x40) ? 2 : 1;
    const uint32_t perLine = unit == 4 ? 8 : unit == 2 ? 16 : 32;
    // Trailing bytes that do not fill a unit are dropped: 5 bytes with flag 0x40 give 2 units, and
    // the fifth byte is never read.
    const uint32_t units = size / unit;
    const int indexDigits = units <= 0xFF ? 2 : units <= 0xFFFF ? 4 : 8;
    std::wstring text = caption;
    wchar_t cell[32];
    for (uint32_t i = 0; i < units; ++i) {
        if (i % perLine == 0) {
            std::swprintf(cell, 32, L"\r\n %0*X:", indexDigits, i);
            text += cell;
        }
        if (i % perLine != 0 && unit != 4 && i % perLine % 8 == 0) text += L" -";
        uint32_t value = 0;
        // Copying into a zeroed value takes units at any alignment and leaves the upper bytes 0.
        // Bytes 34 12 become 0x1234 on a little-endian machine.
        std::memcpy(&value, data + i * unit, unit);
        std::swprintf(cell, 32, L" %0*X", static_cast<int>(unit * 2), value);
        text += cell;
    }
    if (units % perLine != 0) text += L"\r\n";
    return text;
}

void WriteDumpLikeARecord(const std::wstring& path, const std::wstring& text) {
    // One byte per UTF-16 unit is enough, as code page 1251 is single-byte.
    std::string bytes(text.size(), '\0');
    WideCharToMultiByte(1251, 0, text.data(), static_cast<int>(text.size()), bytes.data(), static_cast<int>(bytes.size()),
                        nullptr, nullptr);
    bytes += "\r\n";
    AppendToFile(path, bytes.data(), static_cast<DWORD>(bytes.size()));
}

TableDump::TableDump() {
    const char digits[] = "0123456789ABCDEF";
    for (unsigned v = 0; v < 256; ++v) {
        // A blank on both sides makes each cell four bytes, so Write can copy it with one
        // fixed-size move.
        const char cell[4] = {' ', digits[v >> 4], digits[v & 15], ' '};
        std::memcpy(&cells_[v], cell, 4);
        const char pair[2] = {digits[v >> 4], digits[v & 15]};
        std::memcpy(&pairs_[v], pair, 2);
    }
}

// The caption must not be null. The buffer needs one byte beyond the text: in a byte dump whose
// last line is full, the last cell's trailing blank lands there, outside the returned end.
char* TableDump::Write(char* out, const char* caption, const unsigned char* data, uint32_t size, uint32_t flags) const {
    const uint32_t unit = (flags & 0x80) ? 4 : (flags & 0x40) ? 2 : 1;
    const uint32_t perLine = 32 / unit;
    const uint32_t units = size / unit;
    const int pairs = units <= 0xFF ? 1 : units <= 0xFFFF ? 2 : 4;
    const size_t captionLength = std::strlen(caption);
    std::memcpy(out, caption, captionLength);
    out += captionLength;
    for (uint32_t first = 0; first < units; first += perLine) {
        std::memcpy(out, "\r\n ", 3);
        out += 3;
        // Index bytes go out highest first: with two pairs, 0x0120 gives "01" and then "20".
        for (int p = pairs - 1; p >= 0; --p) {
            std::memcpy(out, &pairs_[(first >> (8 * p)) & 0xFF], 2);
            out += 2;
        }
        *out++ = ':';
        const uint32_t count = units - first < perLine ? units - first : perLine;
        const unsigned char* line = data + static_cast<size_t>(first) * unit;
        for (uint32_t i = 0; i < count; ++i, line += unit) {
            if (unit != 4 && i != 0 && (i & 7) == 0) {
                std::memcpy(out, " -", 2);
                out += 2;
            }
            // Four bytes are stored but only three kept; whatever follows overwrites the trailing
            // blank.
            std::memcpy(out, &cells_[line[unit - 1]], 4);
            out += 3;
            // Takes the remaining bytes downwards, so 01 02 03 04 in memory prints as 04030201. A
            // one-byte unit skips the loop.
            for (uint32_t b = unit - 1; b-- > 0;) {
                std::memcpy(out, &pairs_[line[b]], 2);
                out += 2;
            }
        }
    }
    if (units % perLine != 0) {
        std::memcpy(out, "\r\n", 2);
        out += 2;
    }
    return out;
}

// The full path the lookup loads ActiveDS.dll from.
const std::wstring& SystemActiveDs() {
    static const std::wstring path = [] {
        wchar_t folder[MAX_PATH];
        const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
        return std::wstring(folder, length) + L"\\ActiveDS.dll";
    }();
    return path;
}


// The caller passes the message length in units. A longer message makes the second formatting
// return a negative value, and the record is then just CR LF.
void WriteFormattedOnce(const std::wstring& path, _locale_t locale, size_t units, const wchar_t* format, ...) {
    // Room for a header in front of the wide text, and for the end of line behind it.
    const size_t room = 128;
    char* block = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, room + (units + 1) * sizeof(wchar_t) + 2));
    if (block == nullptr) return;
    auto* text = reinterpret_cast<wchar_t*>(block + room);
    va_list args;
    va_start(args, format);
    // Every message is formatted into 256 units first; a longer one fails there.
    wchar_t first[256];
    va_list attempt;
    // Formatting uses up a va_list, so the first attempt runs on a copy and args stays fresh for
    // the second.
    va_copy(attempt, args);
    _vsnwprintf_l(first, 256, format, locale, attempt);
    va_end(attempt);
    const int length = _vsnwprintf_l(text, units + 1, format, locale, args);
    va_end(args);
    // The text is ASCII: unit by unit is its conversion to code page 1251,
    // sixteen units read before their bytes are stored in front of them.
    const size_t produced = length > 0 ? static_cast<size_t>(length) : 0;
    size_t i = 0;
    // Bytes go to offset i while units are read from 128 + 2 * i, so a store never reaches an
    // unread unit: at i = 128 the write is at 128 and the read at 384.
    for (; produced - i >= 16; i += 16) {
        wchar_t wide[16];
        char narrow[16];
        std::memcpy(wide, text + i, sizeof wide);
        for (size_t k = 0; k < 16; ++k) narrow[k] = static_cast<char>(wide[k]);
        std::memcpy(block + i, narrow, sizeof narrow);
    }
    for (; i < produced; ++i) block[i] = static_cast<char>(text[i]);
    std::memcpy(block + produced, "\r\n", 2);
    AppendToCheckedFile(path, block, static_cast<DWORD>(produced + 2));
    HeapFree(GetProcessHeap(), 0, block);
}


void RawFormat(DWORD id, HMODULE module, DWORD language) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the function stores a LocalAlloc pointer through the buffer argument,
    // hence the cast of &text and the LocalFree. IGNORE_INSERTS is needed because no insert
    // arguments are passed.
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                        (module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    // Language 0 lets the system search its default languages when the requested one has no such
    // message.
    if (FormatMessageW(flags, module, id, language, reinterpret_cast<wchar_t*>(&text), 0, nullptr) == 0)
        FormatMessageW(flags, module, id, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (text != nullptr) LocalFree(text);
}

void LoadAndFree(const std::wstring& path) {
    // If the library is already loaded in the process, this only raises its reference count, and
    // no real load is measured.
    HMODULE module = LoadLibraryW(path.c_str());
    if (module != nullptr) FreeLibrary(module);
}

} // namespace bench
