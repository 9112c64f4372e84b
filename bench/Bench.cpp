// Every hot path against the raw Win32 calls it is made of, side by side in
// one process. Usage: vyr_bench.exe [--smoke]
#include "CTraceImpl.h"
#include "CVyrError.h"
#include "ErrorDescription.h"
#include "Harness.h"
#include "ModuleTrace.h"
#include "VyrDumpConfigApi.h"

#include <windows.h>

#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace {

bool g_smoke = false;
int Iter(int n) { return g_smoke ? 2 : n; }
int Rounds(int n) { return g_smoke ? 1 : n; }

const wchar_t kCrashControl[] = L"System\\CurrentControlSet\\Control\\CrashControl";
const wchar_t kLocalDumps[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";
const wchar_t kTraceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace";

std::wstring g_work;

// The bench's registry is a private key, as in the tests.
class PrivateLocalMachine {
public:
    PrivateLocalMachine() {
        path_ = L"Software\\VyrDumpConfigApiBench\\" + std::to_wstring(GetCurrentProcessId());
        RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, key_);
    }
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

void SetDword(const wchar_t* key, const wchar_t* name, DWORD value) {
    HKEY handle = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
    RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(handle);
}

void SetString(const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

// An engine configured through the registry, as the module trace would be.
std::unique_ptr<VyrBase::CTraceImpl> Engine(DWORD params, const wchar_t* fileName) {
    SetDword(kTraceKey, L"EnableMask", 0xFF);
    SetDword(kTraceKey, L"ParamsMask", params);
    SetString(kTraceKey, L"TracePath", g_work);
    auto engine = std::make_unique<VyrBase::CTraceImpl>(fileName);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTraceKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kTraceKey);
    return engine;
}

void TraceW(VyrBase::CTraceImpl& engine, uint32_t level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    engine.TraceVW(level, format, args);
    va_end(args);
}

void AppendToFile(const std::wstring& path, const void* bytes, DWORD size) {
    HANDLE file = CreateFileW(path.c_str(), SYNCHRONIZE | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes, size, &written, nullptr);
    CloseHandle(file);
}

// The same open as the trace's, with the same checks of the handle before
// the write: a disk file, one link, no reparse point, its final name.
void AppendToCheckedFile(const std::wstring& path, const void* bytes, DWORD size) {
    HANDLE file = CreateFileW(path.c_str(), SYNCHRONIZE | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | SECURITY_SQOS_PRESENT |
                                  SECURITY_IDENTIFICATION,
                              nullptr);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    FILE_STANDARD_INFO standard{};
    wchar_t final[1024];
    const DWORD length = GetFinalPathNameByHandleW(file, final, 1024, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    const wchar_t* name = std::wcsrchr(path.c_str(), L'\\');
    const wchar_t* finalName = length > 0 && length < 1024 ? std::wcsrchr(final, L'\\') : nullptr;
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
        GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
        standard.NumberOfLinks == 1 && name != nullptr &&
        finalName != nullptr && CompareStringOrdinal(name, -1, finalName, -1, TRUE) == CSTR_EQUAL) {
        DWORD written = 0;
        WriteFile(file, bytes, size, &written, nullptr);
    }
    CloseHandle(file);
}

bench::Row Ratio(const char* name, const bench::Timing& t, double goal, std::string note = {}) {
    return {name, bench::Micros(t.ours), bench::Micros(t.baseline), t.ours / t.baseline, goal, std::move(note)};
}

// --- the setters against the same registry calls written inline ---

const VyrDumps::Memory::Config& MemoryConfig() {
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

void InlineMemorySet() {
    const auto& c = MemoryConfig();
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCrashControl, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, &disposition) != 0)
        return;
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
    RegCloseKey(key);
}

const VyrDumps::UserApps::Config kUserApps{L"%LOCALAPPDATA%\\CrashDumps", 0, 1};

void InlineUserAppsSet() {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLocalDumps, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key,
                        &disposition) != 0)
        return;
    if (RegSetValueExW(key, L"DumpFolder", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(kUserApps.DumpFolder),
                       static_cast<DWORD>((wcslen(kUserApps.DumpFolder) + 1) * 2)) == 0) {
        RegDeleteValueW(key, L"DumpCount");
        const DWORD type = kUserApps.DumpType;
        RegSetValueExW(key, L"DumpType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), 4);
    }
    RegCloseKey(key);
}

// --- the trace ---

__attribute__((noinline)) void KeepLastError() { SetLastError(GetLastError()); }

std::string FullHeaderRecord(const std::string& message) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    char header[160];
    std::snprintf(header, sizeof header, "%02u.%02u.%04u %02u:%02u:%02u.%03u[VyrDumpConfigApi] [%08lX] [%lX:%lX] E> ",
                  t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, session,
                  GetCurrentProcessId(), GetCurrentThreadId());
    return header + message + "\r\n";
}

// The straightforward dump: one swprintf a value, into a std::wstring.
std::wstring NaiveDump(const wchar_t* caption, const unsigned char* data, uint32_t size, uint32_t flags) {
    const uint32_t unit = (flags & 0x80) ? 4 : (flags & 0x40) ? 2 : 1;
    const uint32_t perLine = unit == 4 ? 8 : unit == 2 ? 16 : 32;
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
        std::memcpy(&value, data + i * unit, unit);
        std::swprintf(cell, 32, L" %0*X", static_cast<int>(unit * 2), value);
        text += cell;
    }
    if (units % perLine != 0) text += L"\r\n";
    return text;
}

void WriteDumpLikeARecord(const std::wstring& path, const std::wstring& text) {
    std::string bytes(text.size(), '\0');
    WideCharToMultiByte(1251, 0, text.data(), static_cast<int>(text.size()), bytes.data(), static_cast<int>(bytes.size()),
                        nullptr, nullptr);
    bytes += "\r\n";
    AppendToFile(path, bytes.data(), static_cast<DWORD>(bytes.size()));
}

// --- description lookup ---

void RawFormat(DWORD id, HMODULE module, DWORD language) {
    wchar_t* text = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                        (module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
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

} // namespace

int main(int argc, char** argv) {
    const char* only = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) g_smoke = true;
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
    }

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    g_work = std::wstring(temp) + L"vyrbench-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(g_work.c_str(), nullptr);
    PrivateLocalMachine registry;
    std::vector<bench::Row> rows;
    const auto progress = [](const char* name) { std::fprintf(stderr, "  measuring %s...\n", name); };
    std::vector<unsigned char> block(64 * 1024);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 31);
    const auto wanted = [only](const char* name) { return only == nullptr || std::strcmp(only, name) == 0; };

    if (wanted("memory-set")) {
        progress("memory-set");
        rows.push_back(Ratio("memory-set", bench::Compare([] { VyrDumps::Memory::Config::Set(MemoryConfig()); }, InlineMemorySet,
                                                          Iter(100), Rounds(21)),
                             1.02));
    }

    if (wanted("userapps-set")) {
        progress("userapps-set");
        rows.push_back(Ratio("userapps-set", bench::Compare([] { VyrDumps::UserApps::Config::Set(kUserApps); }, InlineUserAppsSet,
                                                            Iter(200), Rounds(21)),
                             1.02));
    }

    if (wanted("trace-off")) {
        progress("trace-off");
        rows.push_back(Ratio("trace-off",
                             bench::Compare([] { GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] RegCloseKey(), 0x%08X",
                                                                         L"Registry::Key::Close", 6u); },
                                            KeepLastError, Iter(200000), Rounds(21)),
                             1.5));
    }

    if (wanted("trace-file")) {
        progress("trace-file");
        {
            auto engine = Engine(0xFFFF & ~(0x0010u | 0x0100u | 0x0008u), L"bench-file");
            const std::wstring baselinePath = g_work + L"\\bench-file-baseline.log";
            rows.push_back(Ratio("trace-file",
                                 bench::Compare([&] { TraceW(*engine, 8, L"[%s] RegCloseKey(), 0x%08X", L"Registry::Key::Close", 6u); },
                                                [&] {
                                                    const std::string record = FullHeaderRecord("[Registry::Key::Close] RegCloseKey(), 0x00000006");
                                                    AppendToCheckedFile(baselinePath, record.data(), static_cast<DWORD>(record.size()));
                                                },
                                                Iter(200), Rounds(21)),
                                 1.05, "baseline formats the same header with snprintf, opens and checks as the trace does"));
            // What the checks of the handle add to a record's open, write and close.
            const std::string record = FullHeaderRecord("[Registry::Key::Close] RegCloseKey(), 0x00000006");
            const std::wstring plainPath = g_work + L"\\bench-file-plain.log";
            rows.push_back(Ratio("trace-file-checks",
                                 bench::Compare([&] { AppendToCheckedFile(baselinePath, record.data(), static_cast<DWORD>(record.size())); },
                                                [&] { AppendToFile(plainPath, record.data(), static_cast<DWORD>(record.size())); },
                                                Iter(200), Rounds(21)),
                                 0, "open, checks, write and close against open, write and close"));
        }
    }

    if (wanted("trace-build")) {
        progress("trace-build");
        {
            // A record built and sent nowhere (output bit 0x02 selects no target).
            auto engine = Engine(0x0002, L"bench-build");
            rows.push_back(Ratio("trace-build",
                                 bench::Compare([&] { TraceW(*engine, 8, L"[%s] RegCloseKey(), 0x%08X", L"Registry::Key::Close", 6u); },
                                                KeepLastError, Iter(20000), Rounds(21)),
                                 0, "building a record alone, against GetLastError and SetLastError"));
        }
    }

    if (wanted("trace-debugger")) {
        progress("trace-debugger");
        {
            auto engine = Engine(0x0008, L"bench-debugger");
            const char record[] = "E> [Registry::Key::Close] RegCloseKey(), 0x00000006\r\n";
            rows.push_back(Ratio("trace-debugger",
                                 bench::Compare([&] { TraceW(*engine, 8, L"[%s] RegCloseKey(), 0x%08X", L"Registry::Key::Close", 6u); },
                                                [&] { OutputDebugStringA(record); }, Iter(2000), Rounds(21)),
                                 1.05));
        }

    }

    if (wanted("hexdump")) {
        progress("hexdump");
        {
            auto engine = Engine(0x0001, L"bench-dump");
            const std::wstring baselinePath = g_work + L"\\bench-dump-baseline.log";
            rows.push_back(Ratio("hexdump",
                                 bench::Compare(
                                     [&] {
                                         for (uint32_t flags : {0u, 0x40u, 0x80u})
                                             engine->TraceDump(1, L"dump", block.data(), static_cast<uint32_t>(block.size()), flags);
                                     },
                                     [&] {
                                         for (uint32_t flags : {0u, 0x40u, 0x80u})
                                             WriteDumpLikeARecord(baselinePath, NaiveDump(L"dump", block.data(),
                                                                                          static_cast<uint32_t>(block.size()), flags));
                                     },
                                     Iter(5), Rounds(11)),
                                 0.33));
        }
    }

    if (wanted("hexdump-scale")) {
        progress("hexdump-scale");
        {
            auto engine = Engine(0x0001, L"bench-scale");
            std::vector<unsigned char> big(16u << 20);
            for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 13);
            const bench::Timing t = bench::Compare(
                [&] {
                    engine->TraceDump(1, L"big", big.data(), static_cast<uint32_t>(g_smoke ? block.size() : big.size()), 0);
                },
                [&] {
                    for (int i = 0; i < (g_smoke ? 1 : 256); ++i)
                        engine->TraceDump(1, L"small", block.data(), static_cast<uint32_t>(block.size()), 0);
                },
                1, Rounds(5));
            rows.push_back({"hexdump-scale", bench::Micros(t.ours / (16u << 20)) + "/byte",
                            bench::Micros(t.baseline / (16u << 20)) + "/byte", t.ours / t.baseline, 1.2,
                            "16 MiB once against 64 KiB 256 times"});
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
                                     HMODULE module = LoadLibraryExW(L"ActiveDS.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
                                     RawFormat(0x80005000, module, VyrBase::GetMessageLanguage());
                                     if (module != nullptr) FreeLibrary(module);
                                 },
                                 Iter(200), Rounds(21)),
                             1.05, "a system code and an ActiveDS code"));
    }

    if (wanted("error-object")) {
        progress("error-object");
        rows.push_back(Ratio("error-object",
                             bench::Compare(
                                 [] {
                                     VyrBase::CVyrError error(VyrBase::ErrorCode(1010), L"common\\registry", 225,
                                                              L"Registry::Record::Record");
                                     error.GetDump();
                                 },
                                 [] { VyrBase::GetErrorDescription(1010); }, Iter(200), Rounds(21)),
                             0));
    }

    if (wanted("leak")) {
        progress("leak");
        {
            auto engine = Engine(0x0001, L"bench-leak");
            const auto work = [&](int setters, int records, int errors) {
                VyrDumps::Memory::Config invalid = MemoryConfig();
                invalid.DumpFile = L"";
                for (int i = 0; i < setters; ++i) {
                    VyrDumps::Memory::Config::Set(MemoryConfig());
                    VyrDumps::UserApps::Config::Set(kUserApps);
                    VyrDumps::Memory::Config::Set(invalid);
                }
                for (int i = 0; i < records; ++i) TraceW(*engine, 8, L"record %d", i);
                for (int i = 0; i < errors; ++i) {
                    VyrBase::CVyrError error(VyrBase::ErrorCode(1010), L"f", 1, L"g");
                    error.GetDump();
                }
            };
            work(100, 100, 100);  // settle the heap and the process-wide state first
            const Usage before = Measure();
            work(Iter(100000), Iter(100000), Iter(100000));
            const Usage after = Measure();
            const double growth = static_cast<double>(after.privateBytes) - static_cast<double>(before.privateBytes);
            char note[128];
            std::snprintf(note, sizeof note, "private bytes %+.0f, handles %+ld", growth,
                          static_cast<long>(after.handles) - static_cast<long>(before.handles));
            rows.push_back({"leak", std::to_string(after.privateBytes) + " B, " + std::to_string(after.handles) + " handles",
                            std::to_string(before.privateBytes) + " B, " + std::to_string(before.handles) + " handles",
                            before.privateBytes != 0 ? static_cast<double>(after.privateBytes) / static_cast<double>(before.privateBytes) : 1.0,
                            after.handles <= before.handles ? 1.0 : 0.0001, note});
        }
    }

    bench::Print(rows);

    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((g_work + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do DeleteFileW((g_work + L"\\" + data.cFileName).c_str());
        while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(g_work.c_str());
    return 0;
}
