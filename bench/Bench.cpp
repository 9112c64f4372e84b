// Every hot path against the raw Win32 calls it is made of, side by side in
// one process. The setters and the module trace are reached through the DLL
// as its callers reach it; the records and dumps that no export makes, through
// the engine of the trace's archive. Usage: vyr_bench.exe [--smoke] [--only NAME]
#include "CTraceImpl.h"
#include "CVyrError.h"
#include "ChildProcess.h"
#include "ErrorDescription.h"
#include "Harness.h"
#include "ModuleTrace.h"
#include "TraceDump.h"
#include "VyrDumpConfigApi.h"

#include <windows.h>

#include <algorithm>
#include <locale.h>
#include <stdio.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace {

// Set by main before the first measurement. With --smoke the three helpers return 1, so a call
// with Iter(20000), Rounds(21), Slices(4) runs as 1, 1, 1: the code paths are exercised, but the
// times say little.
bool g_smoke = false;
int Iter(int n) { return g_smoke ? 1 : n; }
int Rounds(int n) { return g_smoke ? 1 : n; }
int Slices(int n) { return g_smoke ? 1 : n; }

const wchar_t kCrashControl[] = L"System\\CurrentControlSet\\Control\\CrashControl";
const wchar_t kLocalDumps[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";
const wchar_t kTraceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace";

// Filled in by main before an engine or the DLL is created. WriteTraceKey hands this folder out as
// TracePath, and the benchmarks look for the logs there under the engine's file name.
std::wstring g_work;
std::wstring g_bin;  // the folder of this program, the DLL beside it

// The bench's registry is a private key, as in the tests.
class PrivateLocalMachine {
public:
    // The process id in the path keeps two benches running at once apart. RegOverridePredefKey
    // works for the whole process, so the DLL loaded into it is redirected too, while a child
    // process still sees the real HKEY_LOCAL_MACHINE.
    PrivateLocalMachine() {
        path_ = L"Software\\VyrDumpConfigApiBench\\" + std::to_wstring(GetCurrentProcessId());
        RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, key_);
    }
    // The override has to go first, as it refers to the key that is closed and deleted next. The
    // deletion then runs through HKEY_CURRENT_USER, where the key really lives.
    ~PrivateLocalMachine() {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegCloseKey(key_);
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
    }

private:
    std::wstring path_;
    HKEY key_ = nullptr;
};

// The key is created if it is missing, so callers need no setup. The path is relative to
// HKEY_LOCAL_MACHINE and so lands in the private key while PrivateLocalMachine exists.
void SetDword(const wchar_t* key, const wchar_t* name, DWORD value) {
    HKEY handle = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
    RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(handle);
}

void SetString(const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
    // The size of a REG_SZ is given in bytes and includes the terminator: a value of 2 characters
    // is stored as (2 + 1) * 2 = 6 bytes.
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

// Callers pair this with DeleteTraceKey once the trace has been built, so that one benchmark's
// settings do not reach the next one's DLL or engine.
void WriteTraceKey(DWORD params) {
    SetDword(kTraceKey, L"EnableMask", 0xFF);
    SetDword(kTraceKey, L"ParamsMask", params);
    SetString(kTraceKey, L"TracePath", g_work);
}

// Results are ignored on purpose: main also calls this at the start, when there may be no such key
// to delete.
void DeleteTraceKey() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTraceKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kTraceKey);
}

// An engine configured through the registry, as the module trace would be.
std::unique_ptr<VyrBase::CTraceImpl> Engine(DWORD params, const wchar_t* fileName) {
    // The settings exist just while the constructor runs, so the engine has to take them from
    // there. Once the key is deleted, a Dll built later with params 0 finds no trace key.
    WriteTraceKey(params);
    auto engine = std::make_unique<VyrBase::CTraceImpl>(fileName);
    DeleteTraceKey();
    return engine;
}

void TraceW(VyrBase::CTraceImpl& engine, uint32_t level, const wchar_t* format, ...) {
    // Turns a variable argument list into the va_list that TraceVW takes. The arguments must match
    // the format, since nothing here checks them.
    va_list args;
    va_start(args, format);
    engine.TraceVW(level, format, args);
    va_end(args);
}

const VyrDumps::Memory::Config& MemoryConfig() {
    // Built on the first call and kept for the life of the process, so the reference may be held.
    // The DLL's setter and InlineMemorySet both get this object, which keeps the values they write
    // identical.
    static VyrDumps::Memory::Config config = [] {
        VyrDumps::Memory::Config c{};
        c.DumpFile = L"%SystemRoot%\\MEMORY.DMP";
        c.CrashDumpEnabled = 7;
        c.AutoReboot = c.LogEvent = c.Overwrite = true;
        c.MinidumpsCount = 5;
        c.MiniDumps.Dir = L"%SystemRoot%\\Minidump";
        return c;
    }();
    return config;
}

// A call the setter refuses before it opens a key: its one record is the
// module trace's.
const VyrDumps::Memory::Config& FailingConfig() {
    // A copy of MemoryConfig that differs in DumpFile alone, the field that InlineFailingSet tests
    // as well. The DLL and the baseline therefore take their refusal from the same argument.
    static VyrDumps::Memory::Config config = [] {
        VyrDumps::Memory::Config c = MemoryConfig();
        c.DumpFile = L"";
        return c;
    }();
    return config;
}
// The baselines put a header or a prefix before this text and a line end after it. If the DLL's
// message changes, this text must follow, or the two sides handle records of different lengths.
const char kFailingRecord[] = "[VyrDumps::Memory::Config::Set] Config.DumpFile: NULL or EMPTY";

const VyrDumps::UserApps::Config kUserApps{L"%LOCALAPPDATA%\\CrashDumps", 0, 1};

// The DLL as its callers reach it: loaded, its exports found by name. The
// module trace is built by the first failure after the load, with the trace
// settings of that moment; unloading it ends that trace.
class Dll {
public:
    using MemorySet = unsigned long (*)(const VyrDumps::Memory::Config&);
    using UserAppsSet = unsigned long (*)(const VyrDumps::UserApps::Config&);

    // params 0: no trace key at the first failure, the trace off.
    explicit Dll(DWORD params = 0) {
        // A full path keeps the loader's search order from picking up another copy. The destructor
        // asks for the module by this same path.
        path_ = g_bin + L"\\VyrDumpConfigApi.dll";
        module_ = LoadLibraryW(path_.c_str());
        // GetProcAddress returns a generic function pointer. The step through void* avoids the
        // compiler's complaint about casting between function types with different signatures.
        MemorySetCall = reinterpret_cast<MemorySet>(
            reinterpret_cast<void*>(GetProcAddress(module_, "VyrDumps::Memory::Config::Set")));
        UserAppsSetCall = reinterpret_cast<UserAppsSet>(
            reinterpret_cast<void*>(GetProcAddress(module_, "VyrDumps::UserApps::Config::Set")));
        // A failed load ends here too, because the exports are then not found either. Going on
        // would mean calling a null pointer in the measured loops.
        if (MemorySetCall == nullptr || UserAppsSetCall == nullptr) {
            std::fprintf(stderr, "cannot load %ls\n", path_.c_str());
            std::exit(1);
        }
        // The key must stand before the failing call below, because that call builds the module
        // trace and fixes its settings. Later calls meet a finished trace, so the measured loops
        // contain no setup, and the key can be deleted at once.
        if (params != 0) WriteTraceKey(params);
        MemorySetCall(FailingConfig());
        if (params != 0) DeleteTraceKey();
    }
    ~Dll() {
        // The next Dll needs a fresh load to get a trace with its own settings. If the module were
        // still mapped, it would keep the old trace and the next benchmark would measure the wrong
        // configuration, hence the warning. This is also why the Dll objects live in narrow
        // scopes.
        FreeLibrary(module_);
        if (GetModuleHandleW(path_.c_str()) != nullptr) std::fprintf(stderr, "the DLL stayed loaded\n");
    }
    // A copy would free the same module a second time.
    Dll(const Dll&) = delete;
    Dll& operator=(const Dll&) = delete;

    // Valid while this object lives. Most benchmarks copy the pointer into a local first, so the
    // measured step is a plain indirect call.
    MemorySet MemorySetCall = nullptr;
    UserAppsSet UserAppsSetCall = nullptr;

private:
    std::wstring path_;
    HMODULE module_ = nullptr;
};

// --- raw Win32 baselines ---

void AppendToFile(const std::wstring& path, const void* bytes, DWORD size) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA makes the system put the bytes at the end of the
    // file, so no seek is needed. OPEN_ALWAYS covers the first call, when the file does not exist
    // yet.
    HANDLE file = CreateFileW(path.c_str(), SYNCHRONIZE | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes, size, &written, nullptr);
    CloseHandle(file);
}

// The process's user, read once as the trace reads it.
PSID ProcessUserSid() {
    // The SID returned below points into this buffer, so the buffer has to be static as well.
    static BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    // Runs once, and a failure is remembered too: the result then stays null and
    // AppendToCheckedFile closes its file without writing.
    static const PSID sid = [] {
        HANDLE token = nullptr;
        DWORD size = 0;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return PSID{};
        const BOOL read = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
        CloseHandle(token);
        return read ? reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid : PSID{};
    }();
    return sid;
}

// The same open as the trace's, with the same checks of the handle before
// the write: an existing file opened (a new one only where nothing stands),
// a disk file, no reparse point, one link, its owner, its whole final path.
void AppendToCheckedFile(const std::wstring& path, const void* bytes, DWORD size) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target, which lets the
    // attribute test below see it. The SECURITY_ flags matter if the path names a pipe: its server
    // could then identify this process but not act in its name.
    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
    // READ_CONTROL is what the owner query below needs; append access alone would make
    // GetKernelObjectSecurity fail.
    const DWORD access = SYNCHRONIZE | FILE_APPEND_DATA | READ_CONTROL;
    HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
    // After the first record the file exists, so the usual cost is a single open. CREATE_NEW fails
    // if something has appeared under the name since the first attempt, so whatever that is does
    // not get opened unnoticed. GetLastError must be read before another call can change it.
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
        file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW, flags, nullptr);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    FILE_STANDARD_INFO standard{};
    // The owner is the one part asked for, so the fixed head of a descriptor and one SID of the
    // largest size are enough.
    BYTE descriptor[sizeof(SECURITY_DESCRIPTOR_RELATIVE) + SECURITY_MAX_SID_SIZE];
    DWORD needed = 0;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    wchar_t final[1024];
    wchar_t full[1024];
    // The tests run from left to right and stop at the first that fails. An invalid handle yields
    // FILE_TYPE_UNKNOWN and drops out at once. A link count above 1 means the same file has
    // another name elsewhere, and the owner must equal the process's user.
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
        GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
        standard.NumberOfLinks == 1 && !standard.Directory &&
        GetKernelObjectSecurity(file, OWNER_SECURITY_INFORMATION, descriptor, sizeof descriptor, &needed) &&
        GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && owner != nullptr && ProcessUserSid() != nullptr &&
        EqualSid(owner, ProcessUserSid())) {
        // Both functions return the length without the terminator on success, and the needed size
        // if the buffer is too small. A result of 1024 or more therefore means the buffer holds no
        // usable path, which the next condition rules out.
        const DWORD length = GetFinalPathNameByHandleW(file, final, 1024, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        const DWORD fullLength = GetFullPathNameW(path.c_str(), 1024, full, nullptr);
        // The final path starts with the four characters \\?\, so \\?\C:\t\a.log is compared from
        // C:\t\a.log on. The length must exceed 4 before they are skipped. Case is ignored, as
        // file names do not depend on it here.
        if (length > 4 && length < 1024 && fullLength > 0 && fullLength < 1024 &&
            CompareStringOrdinal(final + 4, -1, full, -1, TRUE) == CSTR_EQUAL) {
            DWORD written = 0;
            WriteFile(file, bytes, size, &written, nullptr);
        }
    }
    // A handle that failed a check is closed with nothing written, and the caller is not told.
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

// The full path the lookup loads ActiveDS.dll from.
const std::wstring& SystemActiveDs() {
    // Static, so the measured loops do not pay for finding the folder again. GetSystemDirectoryW
    // returns the length without the terminator, 19 for C:\Windows\System32, which is what the
    // string constructor needs.
    static const std::wstring path = [] {
        wchar_t folder[MAX_PATH];
        const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
        return std::wstring(folder, length) + L"\\ActiveDS.dll";
    }();
    return path;
}

void EmptyFile(const std::wstring& path) {
    // TRUNCATE_EXISTING requires GENERIC_WRITE and fails on a missing file, so calling this before
    // the first record creates nothing. The benchmarks use it as the reset step that keeps their
    // logs from growing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, TRUNCATE_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

bench::Row Ratio(const char* name, const bench::Timing& t, double goal, std::string note = {}) {
    // The order must match the fields of bench::Row: name, ours, baseline, ratio, goal, note, low,
    // high. The rows that main builds by hand, because they show units other than plain times,
    // follow the same order.
    return {name, bench::Micros(t.ours), bench::Micros(t.baseline), t.ratio, goal, std::move(note), t.low, t.high};
}

// --- the setters against the same registry calls written inline ---

void InlineMemorySet() {
    const auto& c = MemoryConfig();
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCrashControl, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, &disposition) != 0)
        return;
    // Returns true on success, so that the && chain below stops at the first value that cannot be
    // written. Boolean fields convert to DWORD in the call: true is stored as 1.
    const auto dword = [&](const wchar_t* name, DWORD value) {
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) == 0;
    };
    const auto text = [&](const wchar_t* name, const wchar_t* value) {
        // Two bytes for each character and the terminator: %SystemRoot%\MEMORY.DMP has 23
        // characters and is stored as (23 + 1) * 2 = 48 bytes.
        return RegSetValueExW(key, name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value),
                              static_cast<DWORD>((wcslen(value) + 1) * 2)) == 0;
    };
    // The order of the operands is the order of the registry writes, nine in all when they
    // succeed. The cast discards the result, as a baseline has nobody to report to.
    static_cast<void>(dword(L"CrashDumpEnabled", c.CrashDumpEnabled) && text(L"DumpFile", c.DumpFile) &&
                      text(L"MinidumpDir", c.MiniDumps.Dir) && dword(L"MinidumpsCount", c.MinidumpsCount) &&
                      dword(L"AlwaysKeepMemoryDump", c.AlwaysKeepMemoryDump) && dword(L"AutoReboot", c.AutoReboot) &&
                      dword(L"LogEvent", c.LogEvent) && dword(L"Overwrite", c.Overwrite) && dword(L"SendAlert", c.SendAlert));
    RegCloseKey(key);
}

void InlineUserAppsSet() {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // KEY_WOW64_64KEY selects the 64-bit view of the registry even in a 32-bit build, where
    // SOFTWARE would otherwise be redirected.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLocalDumps, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key,
                        &disposition) != 0)
        return;
    if (RegSetValueExW(key, L"DumpFolder", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(kUserApps.DumpFolder),
                       static_cast<DWORD>((wcslen(kUserApps.DumpFolder) + 1) * 2)) == 0) {
        // The result is ignored because the value is normally absent: after the first call there
        // is nothing left to delete, and the call then costs a failed lookup.
        RegDeleteValueW(key, L"DumpCount");
        const DWORD type = kUserApps.DumpType;
        RegSetValueExW(key, L"DumpType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), 4);
    }
    RegCloseKey(key);
}

// --- the trace ---

__attribute__((noinline)) void KeepLastError() { SetLastError(GetLastError()); }

// The failing call without its trace: the check, and what the least trace
// call must do, keep the caller's last error.
__attribute__((noinline)) unsigned long InlineFailingSet(const VyrDumps::Memory::Config& config) {
    // Both this function and KeepLastError are marked noinline, so the baseline pays for real
    // calls and the compiler cannot fold the check into the measuring loop.
    if (config.DumpFile == nullptr || *config.DumpFile == L'\0') {
        KeepLastError();
        return ERROR_INVALID_PARAMETER;
    }
    return 0;
}

std::string FullHeaderRecord(const std::string& message) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    // Stays 0 if the session cannot be read, and the header then simply shows 00000000.
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    // Large enough by a wide margin: the time takes 23 characters, the module name in brackets 18,
    // the session 11, the process and thread ids at most 20 and the end 4, which makes 76.
    char header[160];
    std::snprintf(header, sizeof header, "%02u.%02u.%04u %02u:%02u:%02u.%03u[VyrDumpConfigApi] [%08lX] [%lX:%lX] E> ",
                  t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, session,
                  GetCurrentProcessId(), GetCurrentThreadId());
    return header + message + "\r\n";
}

// The straightforward dump: one swprintf a value, into a std::wstring.
std::wstring NaiveDump(const wchar_t* caption, const unsigned char* data, uint32_t size, uint32_t flags) {
    // The bit 0x80 wins over 0x40 if both are set. A line covers 32 bytes in each case: 32 units
    // of 1 byte, 16 of 2 or 8 of 4.
    const uint32_t unit = (flags & 0x80) ? 4 : (flags & 0x40) ? 2 : 1;
    const uint32_t perLine = unit == 4 ? 8 : unit == 2 ? 16 : 32;
    // Integer division drops trailing bytes that do not fill a unit: 7 bytes in units of 4 give
    // one unit, and the last 3 bytes are not shown.
    const uint32_t units = size / unit;
    // The width follows the number of units, not the last index. 256 units get 4 digits although
    // their last index is FF. For the 64 KiB block this gives 8 digits for 65536 single bytes and
    // 4 for 32768 units of 2.
    const int indexDigits = units <= 0xFF ? 2 : units <= 0xFFFF ? 4 : 8;
    std::wstring text = caption;
    wchar_t cell[32];
    for (uint32_t i = 0; i < units; ++i) {
        if (i % perLine == 0) {
            std::swprintf(cell, 32, L"\r\n %0*X:", indexDigits, i);
            text += cell;
        }
        // Sets a dash between groups of eight within a line, so a line of 32 bytes has three of
        // them. Lines of 4-byte units hold just eight and need none.
        if (i % perLine != 0 && unit != 4 && i % perLine % 8 == 0) text += L" -";
        // Cleared first because the copy fills just the low bytes on this little-endian platform.
        // The bytes 34 12 read as a 2-byte unit become 0x1234 and print as 1234.
        uint32_t value = 0;
        std::memcpy(&value, data + i * unit, unit);
        std::swprintf(cell, 32, L" %0*X", static_cast<int>(unit * 2), value);
        text += cell;
    }
    // A last line that is not full gets its own line end: 40 single bytes leave 8 on the second
    // line and end with one, while 64 do not. With no units the caption is the whole text.
    // TableDump::Write has to keep the same rule.
    if (units % perLine != 0) text += L"\r\n";
    return text;
}

void WriteDumpLikeARecord(const std::wstring& path, const std::wstring& text) {
    // Code page 1251 has one byte per character, so the text's length in characters is also the
    // length of the result and no measuring call is needed.
    std::string bytes(text.size(), '\0');
    WideCharToMultiByte(1251, 0, text.data(), static_cast<int>(text.size()), bytes.data(), static_cast<int>(bytes.size()),
                        nullptr, nullptr);
    bytes += "\r\n";
    AppendToFile(path, bytes.data(), static_cast<DWORD>(bytes.size()));
}

// A table-driven dump formatter of the benchmark's own, for an ASCII
// caption: " XX" cells stored four bytes at a time, digit pairs for the
// further bytes of a unit and for the index. Needs 4 bytes of slack.
class TableDump {
public:
    TableDump() {
        const char digits[] = "0123456789ABCDEF";
        for (unsigned v = 0; v < 256; ++v) {
            // For 0xAB this is a space, A, B and a filler space. The filler makes the cell a full
            // 4 bytes, so it can be copied with one store; what is written next covers it.
            const char cell[4] = {' ', digits[v >> 4], digits[v & 15], ' '};
            std::memcpy(&cells_[v], cell, 4);
            const char pair[2] = {digits[v >> 4], digits[v & 15]};
            std::memcpy(&pairs_[v], pair, 2);
        }
    }

    // Writes no terminator and returns the position after the last character, so the caller gets
    // the length by subtraction. The buffer must hold the whole dump plus the slack. The layout
    // has to match NaiveDump's in widths, grouping and line ends.
    char* Write(char* out, const char* caption, const unsigned char* data, uint32_t size, uint32_t flags) const {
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
            // The highest byte comes first. With two pairs, the index 0x1234 yields the pair for
            // 0x12 at p = 1 and the one for 0x34 at p = 0.
            for (int p = pairs - 1; p >= 0; --p) {
                std::memcpy(out, &pairs_[(first >> (8 * p)) & 0xFF], 2);
                out += 2;
            }
            *out++ = ':';
            // The last line may be short: with 40 single bytes the second line starts at 32 and
            // has 8 units.
            const uint32_t count = units - first < perLine ? units - first : perLine;
            const unsigned char* line = data + static_cast<size_t>(first) * unit;
            for (uint32_t i = 0; i < count; ++i, line += unit) {
                if (unit != 4 && i != 0 && (i & 7) == 0) {
                    std::memcpy(out, " -", 2);
                    out += 2;
                }
                // Units are little-endian, so the highest byte is at their end and is printed
                // first, with the space before it. Four bytes are stored but the pointer moves by
                // three, which lets the next write cover the filler.
                std::memcpy(out, &cells_[line[unit - 1]], 4);
                out += 3;
                // Counts down through the remaining bytes. In a unit of 4 bytes, b takes 2, 1 and
                // 0 in the body, so 78 56 34 12 prints as 12345678. In a unit of 1 byte the test
                // fails at once, and the unsigned counter is not used after it wraps.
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

private:
    uint32_t cells_[256];
    uint16_t pairs_[256];
};

// A record formatted in one pass into a block of its size, known beforehand.
void FormatOnceAndWrite(const std::wstring& path, _locale_t locale, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    // Fits the 70000 characters of the record-long message and a terminator. A longer message
    // there needs a larger number here.
    const size_t units = 70000 + 1;
    // The flags are 0, so the heap is not asked to clear the block: the baseline should pay for
    // writing the text once, not for zeroing it first.
    auto* text = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, units * sizeof(wchar_t)));
    const int length = _vsnwprintf_l(text, units, format, locale, args);
    va_end(args);
    // The text is ASCII: unit by unit is its conversion to code page 1251.
    char* bytes = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, units + 2));
    // A text that does not fit makes the formatting call return a negative number. The record is
    // then just its line end, and the copy loop does not run.
    const int produced = length > 0 ? length : 0;
    for (int i = 0; i < produced; ++i) bytes[i] = static_cast<char>(text[i]);
    std::memcpy(bytes + produced, "\r\n", 2);
    AppendToCheckedFile(path, bytes, static_cast<DWORD>(produced + 2));
    HeapFree(GetProcessHeap(), 0, bytes);
    HeapFree(GetProcessHeap(), 0, text);
}

// --- description lookup ---

void RawFormat(DWORD id, HMODULE module, DWORD language) {
    // Must start as null: if both attempts below fail nothing is allocated, and the test at the
    // end then skips LocalFree.
    wchar_t* text = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the call allocate the text and store its address in the
    // variable passed, hence the cast of a pointer to a pointer. Inserts are ignored because no
    // arguments are supplied for placeholders such as %1.
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                        (module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    // The second attempt, with language 0, lets the system go through its own order of languages
    // when the message does not exist in the one asked for.
    if (FormatMessageW(flags, module, id, language, reinterpret_cast<wchar_t*>(&text), 0, nullptr) == 0)
        FormatMessageW(flags, module, id, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (text != nullptr) LocalFree(text);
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
    // Each step starts where the last region ended. Past the end of the user address space
    // VirtualQuery returns 0, which ends the walk.
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        // Images and mapped files are left out by MEM_PRIVATE, and merely reserved space by
        // MEM_COMMIT, so loading a DLL or mapping a file counts just for its private pages.
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) usage.privateBytes += region.RegionSize;
        // A region of size 0 would leave the address where it is and the loop would not end.
        if (region.RegionSize == 0) break;
    }
    GetProcessHandleCount(GetCurrentProcess(), &usage.handles);
    if (usage.handles == 0) {
        HANDLE probe = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        // Handle values are multiples of 4, so a new handle of 0x1A4 = 420 counts as 105. A freed
        // slot is used again, which is why the number holds still while nothing leaks.
        usage.handles = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(probe) / 4);
        CloseHandle(probe);
    }
    return usage;
}

void LoadAndFree(const std::wstring& path) {
    // Loading and freeing in one step lets the module's count fall back to zero, so the next call
    // maps it afresh. Were the same DLL already loaded, this would measure no more than a change
    // of the count.
    HMODULE module = LoadLibraryW(path.c_str());
    if (module != nullptr) FreeLibrary(module);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

} // namespace

int main(int argc, char** argv) {
    const char* only = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) g_smoke = true;
        // The index moves past the name so that it is not read as an option. An --only without a
        // name after it is ignored, as are unknown arguments.
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
    }

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so the folder's name can follow directly. The
    // process id separates runs that overlap.
    g_work = std::wstring(temp) + L"vyrbench-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(g_work.c_str(), nullptr);
    wchar_t self[MAX_PATH];
    const DWORD selfLength = GetModuleFileNameW(nullptr, self, MAX_PATH);
    g_bin = std::wstring(self, selfLength);
    // Cuts the path before its last backslash, so users of g_bin add their own.
    g_bin.resize(g_bin.find_last_of(L'\\'));
    // Must exist before the first write to HKEY_LOCAL_MACHINE. It is declared at the level of main
    // so that it outlives the Dll and engine objects of the blocks below.
    PrivateLocalMachine registry;
    DeleteTraceKey();
    std::vector<bench::Row> rows;
    const double started = bench::Now();
    const auto progress = [started](const char* name) {
        std::fprintf(stderr, "  %5.1f s  measuring %s...\n", bench::Now() - started, name);
    };
    std::vector<unsigned char> block(64 * 1024);
    // 31 is odd, so 256 consecutive bytes take on all 256 values, and the formatters go through
    // their whole range instead of one repeated cell.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 31);
    // The name must match in full: --only hexdump does not run hexdump-text. Some blocks produce
    // several rows, and those run together under the block's name.
    const auto wanted = [only](const char* name) { return only == nullptr || std::strcmp(only, name) == 0; };

    // Each call alternates with the baseline's: the registry's noise is
    // shared, and the spread of the rounds stays narrow.
    if (wanted("memory-set")) {
        progress("memory-set");
        Dll dll;
        // Both sides write the same configuration to the same key of the private registry, so what
        // separates their times is the DLL's own work.
        rows.push_back(Ratio("memory-set",
                             bench::Compare([&] { dll.MemorySetCall(MemoryConfig()); }, InlineMemorySet, 1, Rounds(21),
                                            Slices(500)),
                             1.02));
    }

    if (wanted("userapps-set")) {
        progress("userapps-set");
        Dll dll;
        rows.push_back(Ratio("userapps-set",
                             bench::Compare([&] { dll.UserAppsSetCall(kUserApps); }, InlineUserAppsSet, 1, Rounds(21),
                                            Slices(600)),
                             1.02));
    }

    if (wanted("trace-off")) {
        progress("trace-off");
        {
            Dll dll;
            const auto call = dll.MemorySetCall;
            rows.push_back(Ratio("trace-off",
                                 bench::Compare([&] { call(FailingConfig()); }, [] { InlineFailingSet(FailingConfig()); },
                                                Iter(20000), Rounds(21), Slices(4)),
                                 1.5, "a failing call of the DLL, trace off, against its check and GetLastError/SetLastError"));
        }
        // The module trace of the archive, no trace settings: the dispatch alone.
        rows.push_back(Ratio("trace-off-engine",
                             bench::Compare([] { GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] RegCloseKey(), 0x%08X",
                                                                         L"Registry::Key::Close", 6u); },
                                            KeepLastError, Iter(20000), Rounds(21), Slices(4)),
                             0, "TraceW on a module trace that is off, against GetLastError/SetLastError"));
    }

    if (wanted("trace-file")) {
        progress("trace-file");
        {
            // Removes three output bits from the full mask, which leaves 0xFEE7. One of them is
            // 0x0008, which trace-debugger below uses alone, so no debugger output is mixed into
            // the file's time.
            Dll dll(0xFFFF & ~(0x0010u | 0x0100u | 0x0008u));
            const auto call = dll.MemorySetCall;
            const std::wstring baselinePath = g_work + L"\\bench-file-baseline.log";
            rows.push_back(Ratio("trace-file",
                                 bench::Compare([&] { call(FailingConfig()); },
                                                [&] {
                                                    InlineFailingSet(FailingConfig());
                                                    // Built anew in each call, because reading the clock
                                                    // and formatting the header are part of what a
                                                    // record costs. The benchmark below uses one
                                                    // finished record instead, since it compares file
                                                    // operations alone.
                                                    const std::string record = FullHeaderRecord(kFailingRecord);
                                                    AppendToCheckedFile(baselinePath, record.data(), static_cast<DWORD>(record.size()));
                                                },
                                                Iter(20), Rounds(21), Slices(10)),
                                 1.05, "a failing call of the DLL; baseline formats the same header with snprintf, opens and checks as the trace does"));
            // What the checks of the handle add to a record's open, write and close.
            const std::string record = FullHeaderRecord(kFailingRecord);
            // A file of its own, so that the plain and the checked appends do not lengthen each
            // other's file.
            const std::wstring plainPath = g_work + L"\\bench-file-plain.log";
            rows.push_back(Ratio("trace-file-checks",
                                 bench::Compare([&] { AppendToCheckedFile(baselinePath, record.data(), static_cast<DWORD>(record.size())); },
                                                [&] { AppendToFile(plainPath, record.data(), static_cast<DWORD>(record.size())); },
                                                Iter(20), Rounds(21), Slices(10)),
                                 0, "open, checks, write and close against open, write and close"));
        }
    }

    if (wanted("trace-build")) {
        progress("trace-build");
        {
            // A record built and sent nowhere (output bit 0x02 selects no target).
            Dll dll(0x0002);
            const auto call = dll.MemorySetCall;
            rows.push_back(Ratio("trace-build",
                                 bench::Compare([&] { call(FailingConfig()); }, [] { InlineFailingSet(FailingConfig()); },
                                                Iter(2000), Rounds(21), Slices(4)),
                                 0, "a failing call of the DLL building a record sent nowhere, against its check"));
        }
    }

    if (wanted("trace-debugger")) {
        progress("trace-debugger");
        {
            Dll dll(0x0008);
            const auto call = dll.MemorySetCall;
            // The text the raw call sends is finished before the loop, so the baseline is the cost
            // of OutputDebugStringA alone.
            const std::string record = std::string("E> ") + kFailingRecord + "\r\n";
            rows.push_back(Ratio("trace-debugger",
                                 bench::Compare([&] { call(FailingConfig()); }, [&] { OutputDebugStringA(record.c_str()); },
                                                Iter(200), Rounds(21), Slices(4)),
                                 1.05, "a failing call of the DLL"));
        }
    }

    if (wanted("first-failure-off")) {
        progress("first-failure-off");
        // A fresh process each round, with the trace key absent (the child
        // sees the machine's own registry, where the bench writes nothing).
        // Beside it, processes whose first act is the settings' open itself:
        // what the registry's first use costs a process.
        std::vector<double> first, later, firstOpen, laterOpen;
        bool keyPresent = false;
        const std::wstring child = L"\"" + g_bin + L"\\vyr_bench_child.exe\"";
        const auto run = [&](const std::wstring& commandLine, std::vector<double>& a, std::vector<double>& b) {
            const vyrtest::ChildResult result = vyrtest::RunChild(commandLine, 60000);
            double x = 0, y = 0;
            int present = 0;
            // The child prints two times and a flag that tells whether the trace key exists. A
            // failed child adds to neither list, so the two keep the same length and their entries
            // still belong to the same process.
            if (result.exitCode != 0 || std::sscanf(result.out.c_str(), "%lf %lf %d", &x, &y, &present) != 3) {
                std::fprintf(stderr, "child failed: %lu %s\n", result.exitCode, result.out.c_str());
                return;
            }
            // Sticks once set: a single round with the key present is enough to mark the row,
            // because that round did not measure a trace that is off.
            keyPresent = keyPresent || present != 0;
            a.push_back(x);
            b.push_back(y);
        };
        for (int round = 0; round < Rounds(41); ++round) {
            run(child, first, later);
            // Runs in the even rounds, 21 of the 41, mixed in with the others so that a slow phase
            // of the machine falls on both series.
            if (round % 2 == 0) run(child + L" open", firstOpen, laterOpen);
        }
        rows.push_back(Ratio("first-failure-off", bench::FromRounds(first, later), 1.5,
                             keyPresent ? "THE TRACE KEY WAS PRESENT"
                                        : "fresh process, trace key absent; baseline a later failing call and one failed RegOpenKeyExW"));
        rows.push_back(Ratio("first-open", bench::FromRounds(firstOpen, laterOpen), 0,
                             "the same with the process's first RegOpenKeyExW of the trace key in place of the first failure"));
    }

    if (wanted("hexdump")) {
        progress("hexdump");
        {
            // The engine writes to bench-dump.log in the work folder, the file that enginePath
            // names below. If the two names drift apart, the reset step no longer empties the
            // engine's log.
            auto engine = Engine(0x0001, L"bench-dump");
            const std::wstring baselinePath = g_work + L"\\bench-dump-baseline.log";
            const std::wstring enginePath = g_work + L"\\bench-dump.log";
            rows.push_back(Ratio("hexdump",
                                 bench::Compare(
                                     [&] {
                                         // The three values select units of 1, 2 and 4 bytes, so
                                         // one measured step covers the three layouts for both
                                         // sides.
                                         for (uint32_t flags : {0u, 0x40u, 0x80u})
                                             engine->TraceDump(1, L"dump", block.data(), static_cast<uint32_t>(block.size()), flags);
                                     },
                                     [&] {
                                         for (uint32_t flags : {0u, 0x40u, 0x80u})
                                             WriteDumpLikeARecord(baselinePath, NaiveDump(L"dump", block.data(),
                                                                                          static_cast<uint32_t>(block.size()), flags));
                                     },
                                     Iter(5), Rounds(11), 1,
                                     [&] {
                                         EmptyFile(enginePath);
                                         EmptyFile(baselinePath);
                                     }),
                                 0.33, "64 KiB in each unit to the file, against one swprintf a value"));
        }
    }

    if (wanted("hexdump-text")) {
        progress("hexdump-text");
        const TableDump table;
        size_t longest = 0;
        for (uint32_t flags : {0u, 0x40u, 0x80u})
            longest = std::max(longest, VyrBase::DumpText(L"dump", static_cast<uint32_t>(block.size()), flags).Length());
        // Sized for the longest of the three dumps. The 8 extra bytes cover the slack that
        // TableDump::Write needs for its 4-byte stores.
        std::vector<char> ours(longest + 8), theirs(longest + 8);
        bool same = true;
        for (uint32_t flags : {0u, 0x40u, 0x80u}) {
            const VyrBase::DumpText text(L"dump", static_cast<uint32_t>(block.size()), flags);
            const size_t a = static_cast<size_t>(text.Write(ours.data(), block.data()) - ours.data());
            const size_t b = static_cast<size_t>(
                table.Write(theirs.data(), "dump", block.data(), static_cast<uint32_t>(block.size()), flags) - theirs.data());
            // The lengths are compared before the bytes, so memcmp stays within what both sides
            // wrote. A difference does not stop the run: it goes into the row's note, because a
            // ratio of two different texts means nothing.
            same = same && a == b && std::memcmp(ours.data(), theirs.data(), a) == 0;
        }
        rows.push_back(Ratio("hexdump-text",
                             bench::Compare(
                                 [&] {
                                     for (uint32_t flags : {0u, 0x40u, 0x80u}) {
                                         // Constructed inside the measured step, as laying out the
                                         // dump belongs to the cost of producing it.
                                         const VyrBase::DumpText text(L"dump", static_cast<uint32_t>(block.size()), flags);
                                         text.Write(ours.data(), block.data());
                                     }
                                 },
                                 [&] {
                                     for (uint32_t flags : {0u, 0x40u, 0x80u})
                                         table.Write(theirs.data(), "dump", block.data(), static_cast<uint32_t>(block.size()), flags);
                                 },
                                 Iter(10), Rounds(21), Slices(4)),
                             1.5, same ? "64 KiB in each unit, the same bytes as a table formatter of the bench's own"
                                       : "THE TEXTS DIFFER"));
    }

    if (wanted("hexdump-file")) {
        progress("hexdump-file");
        {
            std::vector<unsigned char> mib(1u << 20);
            // The second term shifts the pattern by one every 512 bytes: byte 0 is 0 and byte 512
            // is 1, so the data does not repeat with the period of the first term.
            for (size_t i = 0; i < mib.size(); ++i) mib[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
            auto engine = Engine(0x0001, L"bench-dumpfile");
            const std::wstring enginePath = g_work + L"\\bench-dumpfile.log";
            const std::wstring baselinePath = g_work + L"\\bench-dumpfile-baseline.log";
            // The record's bytes, once, from the dump itself.
            EmptyFile(enginePath);
            // Leaves exactly one record in the log, which is then read back. The baseline thus
            // writes the very bytes that the engine produces, without formatting them.
            engine->TraceDump(1, L"dump", mib.data(), static_cast<uint32_t>(mib.size()), 0);
            std::string record;
            {
                HANDLE file = CreateFileW(enginePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
                // The low 32 bits of the size are enough: in the layout that hexdump-text
                // compares, 1 MiB takes 3 characters a byte and 18 more for each of 32768 lines,
                // about 3.7 million bytes.
                record.resize(GetFileSize(file, nullptr));
                DWORD got = 0;
                ReadFile(file, record.data(), static_cast<DWORD>(record.size()), &got, nullptr);
                CloseHandle(file);
            }
            rows.push_back(Ratio("hexdump-file",
                                 bench::Compare(
                                     [&] { engine->TraceDump(1, L"dump", mib.data(), static_cast<uint32_t>(mib.size()), 0); },
                                     [&] { AppendToCheckedFile(baselinePath, record.data(), static_cast<DWORD>(record.size())); },
                                     Iter(2), Rounds(21), Slices(2),
                                     [&] {
                                         EmptyFile(enginePath);
                                         EmptyFile(baselinePath);
                                     }),
                                 1.5, "1 MiB as bytes, against one open (checked as the trace does), write and close of its record"));
            // What any record of that size costs at least: a fresh block of
            // its size (the heap maps blocks this large anew), filled, written.
            rows.push_back(Ratio("hexdump-file-floor",
                                 bench::Compare(
                                     [&] { engine->TraceDump(1, L"dump", mib.data(), static_cast<uint32_t>(mib.size()), 0); },
                                     [&] {
                                         char* fresh = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, record.size() + 256));
                                         // The copy touches the pages of the new block for the
                                         // first time, so their cost falls into the baseline just
                                         // as it does for an engine that builds its text in a
                                         // fresh block.
                                         std::memcpy(fresh, record.data(), record.size());
                                         AppendToCheckedFile(baselinePath, fresh, static_cast<DWORD>(record.size()));
                                         HeapFree(GetProcessHeap(), 0, fresh);
                                     },
                                     Iter(2), Rounds(11), Slices(2),
                                     [&] {
                                         EmptyFile(enginePath);
                                         EmptyFile(baselinePath);
                                     }),
                                 0, "the same, against its bytes copied into a fresh block of their size first"));
        }
    }

    if (wanted("hexdump-scale")) {
        progress("hexdump-scale");
        {
            auto engine = Engine(0x0001, L"bench-scale");
            const std::wstring enginePath = g_work + L"\\bench-scale.log";
            std::vector<unsigned char> big(16u << 20);
            for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 13);
            const bench::Timing t = bench::Compare(
                [&] {
                    // A smoke run dumps 64 KiB here and once 64 KiB on the other side, so both
                    // sides still handle the same amount.
                    engine->TraceDump(1, L"big", big.data(), static_cast<uint32_t>(g_smoke ? block.size() : big.size()), 0);
                },
                [&] {
                    for (int i = 0; i < (g_smoke ? 1 : 256); ++i)
                        engine->TraceDump(1, L"small", block.data(), static_cast<uint32_t>(block.size()), 0);
                },
                1, Rounds(9), 1, [&] { EmptyFile(enginePath); });
            // Both sides dump 16 MiB, as 256 * 64 KiB = 16 MiB, so one divisor gives the time per
            // byte for each. A ratio near 1 means the cost grows in step with the size.
            rows.push_back({"hexdump-scale", bench::Micros(t.ours / (16u << 20)) + "/byte",
                            bench::Micros(t.baseline / (16u << 20)) + "/byte", t.ratio, 1.1,
                            "16 MiB once against 64 KiB 256 times, the file emptied between samples", t.low, t.high});
        }
    }

    if (wanted("record-long")) {
        progress("record-long");
        {
            auto engine = Engine(0x0001, L"bench-long");
            const std::wstring enginePath = g_work + L"\\bench-long.log";
            const std::wstring baselinePath = g_work + L"\\bench-long-baseline.log";
            std::wstring message(70000, L'\0');
            for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<wchar_t>(L'a' + i % 26);
            // The message consists of the letters a to z, so narrowing it character by character
            // loses nothing.
            const std::string record = std::string(message.begin(), message.end()) + "\r\n";
            rows.push_back(Ratio("record-long",
                                 bench::Compare([&] { TraceW(*engine, 1, L"%s", message.c_str()); },
                                                [&] { AppendToCheckedFile(baselinePath, record.data(), static_cast<DWORD>(record.size())); },
                                                Iter(10), Rounds(21), Slices(4),
                                                [&] {
                                                    EmptyFile(enginePath);
                                                    EmptyFile(baselinePath);
                                                }),
                                 1.3, "70000 characters to the file, against one open (checked), write and close of its bytes"));
            // One formatting pass into a fresh block of the message's size,
            // converted and written: what a record of that length costs at least.
            _locale_t russian = _create_locale(LC_ALL, "Russian");
            // The locale is created before the measurement and freed after it, which keeps its
            // considerable setup out of the baseline.
            rows.push_back(Ratio("record-long-floor",
                                 bench::Compare([&] { TraceW(*engine, 1, L"%s", message.c_str()); },
                                                [&] { FormatOnceAndWrite(baselinePath, russian, L"%s", message.c_str()); },
                                                Iter(10), Rounds(11), Slices(4),
                                                [&] {
                                                    EmptyFile(enginePath);
                                                    EmptyFile(baselinePath);
                                                }),
                                 0, "the same, against one formatting pass into a fresh block of its size, narrowed and written"));
            _free_locale(russian);
        }
    }

    if (wanted("record-scale")) {
        progress("record-scale");
        {
            // Built and sent nowhere: what the length costs, without the open
            // of the file that dominates a short record.
            auto engine = Engine(0x0002, L"bench-scale-record");
            const std::wstring longMessage(70000, L'l');
            const std::wstring shortMessage(1000, L's');
            const bench::Timing t = bench::Compare([&] { TraceW(*engine, 1, L"%s", longMessage.c_str()); },
                                                   [&] {
                                                       // 70 records of 1000 characters make 70000, the same
                                                       // as the long one, so both times can be divided by
                                                       // 70000 below.
                                                       for (int i = 0; i < 70; ++i) TraceW(*engine, 1, L"%s", shortMessage.c_str());
                                                   },
                                                   Iter(10), Rounds(21), Slices(4));
            rows.push_back({"record-scale", bench::Micros(t.ours / 70000) + "/char", bench::Micros(t.baseline / 70000) + "/char",
                            t.ratio, 1.2, "built alone, 70000 characters once against 1000 characters 70 times", t.low, t.high});
        }
    }

    if (wanted("load")) {
        progress("load");
        // advapi32 is loaded: this program imports it. Both DLLs stripped as
        // an install leaves them; the build tree's copies keep their debug information.
        const std::wstring stripped = g_bin + L"\\..\\bench-dlls\\";
        const std::wstring ours = stripped + L"VyrDumpConfigApi.dll";
        const std::wstring minimal = stripped + L"VyrBenchMinimal.dll";
        if (!Exists(ours) || !Exists(minimal)) {
            // The row is still added, with dashes for the times, so that the table shows the
            // benchmark was asked for but not measured.
            rows.push_back({"load", "-", "-", 0, 1.3, "stripped copies missing in bench-dlls", 0, 0});
        } else {
            rows.push_back(Ratio("load",
                                 bench::Compare([&] { LoadAndFree(ours); }, [&] { LoadAndFree(minimal); }, Iter(5),
                                                Rounds(21), Slices(4)),
                                 1.3, "LoadLibrary and FreeLibrary, stripped, against a minimal DLL of the same toolchain"));
            rows.push_back(Ratio("load-unstripped",
                                 bench::Compare([&] { LoadAndFree(g_bin + L"\\VyrDumpConfigApi.dll"); },
                                                [&] { LoadAndFree(g_bin + L"\\VyrBenchMinimal.dll"); }, Iter(5),
                                                Rounds(11), Slices(2)),
                                 0, "the same with the build tree's copies, debug information included"));
        }
    }

    if (wanted("describe")) {
        progress("describe");
        rows.push_back(Ratio("describe",
                             bench::Compare(
                                 [] {
                                     VyrBase::GetErrorDescription(ERROR_ACCESS_DENIED);
                                     VyrBase::GetErrorDescription(0x80005000);
                                 },
                                 [] {
                                     RawFormat(ERROR_ACCESS_DENIED, nullptr, VyrBase::GetMessageLanguage());
                                     // Loaded as data, the module can be searched for messages
                                     // without running its entry point. It is loaded in each step,
                                     // since the baseline stands for a lookup that keeps nothing
                                     // between calls.
                                     HMODULE module = LoadLibraryExW(SystemActiveDs().c_str(), nullptr,
                                                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
                                     RawFormat(0x80005000, module, VyrBase::GetMessageLanguage());
                                     if (module != nullptr) FreeLibrary(module);
                                 },
                                 Iter(10), Rounds(15), Slices(6)),
                             1.05, "a system code and an ActiveDS code, loaded from the system folder as an image resource"));
        // What the safe form of the module load costs against a bare name as plain data.
        rows.push_back(Ratio("describe-load",
                             bench::Compare(
                                 [] {
                                     HMODULE module = LoadLibraryExW(SystemActiveDs().c_str(), nullptr,
                                                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
                                     if (module != nullptr) FreeLibrary(module);
                                 },
                                 [] {
                                     HMODULE module = LoadLibraryExW(L"ActiveDS.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
                                     if (module != nullptr) FreeLibrary(module);
                                 },
                                 Iter(10), Rounds(15), Slices(6)),
                             0, "the system folder's ActiveDS.dll as an image resource, against the bare name as data"));
    }

    if (wanted("error-object")) {
        progress("error-object");
        rows.push_back(Ratio("error-object",
                             bench::Compare(
                                 [] {
                                     // Both sides deal with code 1010. The baseline is the
                                     // description lookup alone, so the ratio shows what the
                                     // object and its dump add to it.
                                     VyrBase::CVyrError error(VyrBase::ErrorCode(1010), L"common\\registry", 225,
                                                              L"Registry::Record::Record");
                                     error.GetDump();
                                 },
                                 [] { VyrBase::GetErrorDescription(1010); }, Iter(50), Rounds(21), Slices(4)),
                             0));
    }

    if (wanted("leak")) {
        progress("leak");
        {
            // Built before the engine and with params 0, so the DLL's trace is off while the
            // engine next to it writes to a file.
            Dll dll;
            auto engine = Engine(0x0001, L"bench-leak");
            // Takes the three counts separately so that the same mix serves for the short warm-up
            // and the long run. The log is not emptied in between, but its growth is on disk and
            // does not enter the figures.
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
            work(Iter(10000), Iter(20000), Iter(100000));
            const Usage after = Measure();
            // Converted before the subtraction: the sizes are unsigned, and a process that shrank
            // would otherwise show an enormous growth.
            const double growth = static_cast<double>(after.privateBytes) - static_cast<double>(before.privateBytes);
            char note[128];
            std::snprintf(note, sizeof note, "private bytes %+.0f, handles %+ld", growth,
                          static_cast<long>(after.handles) - static_cast<long>(before.handles));
            // The ratio compares memory, and the handles come in through the goal: it is 1.0 while
            // their number has not grown and 0.0001 if it has, a value that a memory ratio near 1
            // cannot stay below.
            rows.push_back({"leak", std::to_string(after.privateBytes) + " B, " + std::to_string(after.handles) + " handles",
                            std::to_string(before.privateBytes) + " B, " + std::to_string(before.handles) + " handles",
                            before.privateBytes != 0 ? static_cast<double>(after.privateBytes) / static_cast<double>(before.privateBytes) : 1.0,
                            after.handles <= before.handles ? 1.0 : 0.0001, note});
        }
    }

    std::fprintf(stderr, "  %5.1f s  done\n", bench::Now() - started);
    bench::Print(rows);

    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((g_work + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        // The search also returns the entries . and .., which DeleteFileW refuses without harm.
        // The folder must be empty for RemoveDirectoryW to succeed, and the search handle is
        // closed first so that it does not hold the folder open.
        do DeleteFileW((g_work + L"\\" + data.cFileName).c_str());
        while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(g_work.c_str());
    return 0;
}
