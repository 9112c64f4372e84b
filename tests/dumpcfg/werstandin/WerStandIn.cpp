// What Windows Error Reporting does for local dumps, for a platform that has
// none: registered as the AeDebug debugger, it is started for a crashed
// process with its id and an event, reads the LocalDumps settings that hold
// for the crashed image (its own subkey, else the global key, else Windows'
// defaults), and writes a minidump of that kind, named IMAGE.PID.dmp, into
// the DumpFolder. Without LocalDumps, with DumpCount 0 or into a folder that
// does not exist it writes none; it evicts no older dump.
//
//   werstandin [--write MODE] [--log FILE] [--hold EVENTNAME] PID EVENT
//
// MODE "configured" (the default) writes the kind the settings ask; "other"
// another kind (a full dump for a mini one, a mini dump otherwise);
// "nothing" ends at once, as a debugger that writes no dump does;
// "headerOnly" a file of a header with the asked flags, an exception and a
// misc-info stream and nothing else; "shortException" the asked dump whose
// exception stream the directory gives as 12 bytes; "andAnother" the asked
// dump and a copy named for another process (the stand-in's own).
#include "tools/dumpcfg/util/RawValue.h"
#include "tools/dumpcfg/util/Snapshot.h"

#include <windows.h>
#include <dbghelp.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

const wchar_t kLocalDumps[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";

FILE* g_log = nullptr;

void Log(const wchar_t* format, ...) {
    if (g_log == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfwprintf(g_log, format, args);
    va_end(args);
    std::fputwc(L'\n', g_log);
    std::fflush(g_log);
}

class Handle {
public:
    explicit Handle(HANDLE h = nullptr) : h_(h) {}
    ~Handle() {
        if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

std::optional<DWORD> Number(const dumpcfg::KeySnapshot& key, const wchar_t* name) {
    const dumpcfg::RawValue* value = key.Find(name);
    return value ? dumpcfg::AsNumber(*value) : std::nullopt;
}

// The text as stored; the folder is expanded once, later, as one text.
std::optional<std::wstring> Text(const dumpcfg::KeySnapshot& key, const wchar_t* name) {
    const dumpcfg::RawValue* value = key.Find(name);
    return value ? dumpcfg::AsText(*value) : std::nullopt;
}

struct Settings {
    std::wstring folder = L"%LOCALAPPDATA%\\CrashDumps";
    DWORD count = 10, type = 1, flags = 0x121;
};

Settings Effective(const dumpcfg::KeySnapshot& global, const std::wstring& image) {
    Settings s;
    for (const dumpcfg::KeySnapshot& key : {global, dumpcfg::TakeSnapshot(HKEY_LOCAL_MACHINE, std::wstring(kLocalDumps) + L"\\" + image)}) {
        if (auto folder = Text(key, L"DumpFolder")) s.folder = *folder;
        if (auto count = Number(key, L"DumpCount")) s.count = *count;
        if (auto type = Number(key, L"DumpType")) s.type = *type;
        if (auto flags = Number(key, L"CustomDumpFlags")) s.flags = *flags;
    }
    return s;
}

// Started from a crash with almost no environment: LOCALAPPDATA is the
// account's known folder then.
std::wstring ExpandFolder(const std::wstring& folder) {
    std::wstring text = folder;
    const std::wstring local = L"%LOCALAPPDATA%";
    wchar_t known[MAX_PATH];
    if (GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0) == 0 && text.find(local) != std::wstring::npos &&
        SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, known)))
        text.replace(text.find(local), local.size(), known);
    wchar_t expanded[4096];
    const DWORD length = ExpandEnvironmentStringsW(text.c_str(), expanded, 4096);
    return length > 0 && length <= 4096 ? std::wstring(expanded) : text;
}

constexpr MINIDUMP_TYPE kFull = static_cast<MINIDUMP_TYPE>(
    MiniDumpWithFullMemory | MiniDumpWithHandleData | MiniDumpWithUnloadedModules | MiniDumpWithFullMemoryInfo |
    MiniDumpWithThreadInfo);

MINIDUMP_TYPE KindFor(const Settings& s, bool other) {
    MINIDUMP_TYPE asked = MiniDumpNormal;
    if (s.type == 2) asked = kFull;
    else if (s.type == 0) asked = static_cast<MINIDUMP_TYPE>(s.flags);
    if (!other) return asked;
    return s.type == 1 ? kFull : MiniDumpNormal;
}

// A file of a header, a directory, an exception and a misc-info stream:
// what a crash handler that only pretends writes.
bool WriteHeaderOnly(HANDLE file, DWORD pid, DWORD threadId, const EXCEPTION_RECORD& record, MINIDUMP_TYPE kind) {
    MINIDUMP_HEADER header{};
    header.Signature = 0x504D444Du;   // "MDMP", little-endian
    header.Version = MINIDUMP_VERSION;
    header.NumberOfStreams = 2;
    header.StreamDirectoryRva = sizeof header;
    header.Flags = kind;
    MINIDUMP_EXCEPTION_STREAM exception{};
    exception.ThreadId = threadId;
    exception.ExceptionRecord.ExceptionCode = record.ExceptionCode;
    exception.ExceptionRecord.ExceptionAddress = reinterpret_cast<ULONG64>(record.ExceptionAddress);
    MINIDUMP_MISC_INFO misc{};
    misc.SizeOfInfo = sizeof misc;
    misc.Flags1 = MINIDUMP_MISC1_PROCESS_ID;
    misc.ProcessId = pid;
    MINIDUMP_DIRECTORY directory[2]{};
    directory[0].StreamType = ExceptionStream;
    directory[0].Location = {sizeof exception, static_cast<RVA>(sizeof header + sizeof directory)};
    directory[1].StreamType = MiscInfoStream;
    directory[1].Location = {sizeof misc, static_cast<RVA>(sizeof header + sizeof directory + sizeof exception)};
    std::vector<BYTE> bytes;
    const auto add = [&bytes](const void* data, size_t size) {
        bytes.insert(bytes.end(), static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
    };
    add(&header, sizeof header);
    add(directory, sizeof directory);
    add(&exception, sizeof exception);
    add(&misc, sizeof misc);
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
}

// The directory's entry of the exception stream says 12 bytes.
bool ShortenException(HANDLE file) {
    MINIDUMP_HEADER header{};
    DWORD done = 0;
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0 || !ReadFile(file, &header, sizeof header, &done, nullptr))
        return false;
    for (ULONG32 i = 0; i < header.NumberOfStreams; ++i) {
        MINIDUMP_DIRECTORY entry{};
        const LONG at = static_cast<LONG>(header.StreamDirectoryRva + i * sizeof entry);
        if (SetFilePointer(file, at, nullptr, FILE_BEGIN) != static_cast<DWORD>(at) ||
            !ReadFile(file, &entry, sizeof entry, &done, nullptr))
            return false;
        if (entry.StreamType != ExceptionStream) continue;
        entry.Location.DataSize = 12;
        return SetFilePointer(file, at, nullptr, FILE_BEGIN) == static_cast<DWORD>(at) &&
               WriteFile(file, &entry, sizeof entry, &done, nullptr);
    }
    return false;
}

bool WriteDump(HANDLE process, DWORD pid, DWORD threadId, const EXCEPTION_RECORD& record, const std::wstring& image,
               const std::wstring& mode) {
    const bool other = mode == L"other";
    // Without LocalDumps Windows Error Reporting keeps no local dumps at all.
    const dumpcfg::KeySnapshot global = dumpcfg::TakeSnapshot(HKEY_LOCAL_MACHINE, kLocalDumps);
    if (!global.exists) {
        Log(L"LocalDumps does not exist: no dump");
        return true;
    }
    const Settings s = Effective(global, image);
    if (s.count == 0) {
        Log(L"DumpCount 0: no dump");
        return true;
    }
    const std::wstring path = ExpandFolder(s.folder) + L"\\" + image + L"." + std::to_wstring(pid) + L".dmp";
    const MINIDUMP_TYPE kind = KindFor(s, other);
    Handle thread(OpenThread(THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, threadId));
    CONTEXT context{};
    context.ContextFlags = CONTEXT_ALL;
    if (!thread.valid() || !GetThreadContext(thread.get(), &context)) {
        Log(L"cannot read the context of thread %lu: %lu", threadId, GetLastError());
        return false;
    }
    EXCEPTION_RECORD copy = record;
    EXCEPTION_POINTERS pointers{&copy, &context};
    MINIDUMP_EXCEPTION_INFORMATION exception{threadId, &pointers, FALSE};
    {
        Handle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
        if (!file.valid()) {
            Log(L"cannot create %ls: %lu", path.c_str(), GetLastError());
            return false;
        }
        if (mode == L"headerOnly") {
            if (!WriteHeaderOnly(file.get(), pid, threadId, record, kind)) {
                Log(L"cannot write %ls: %lu", path.c_str(), GetLastError());
                return false;
            }
        } else if (!MiniDumpWriteDump(process, pid, file.get(), kind, &exception, nullptr, nullptr)) {
            Log(L"MiniDumpWriteDump failed: 0x%08lx", GetLastError());
            return false;
        } else if (mode == L"shortException" && !ShortenException(file.get())) {
            Log(L"cannot shorten the exception stream of %ls", path.c_str());
            return false;
        }
    }
    Log(L"wrote %ls, type 0x%lx", path.c_str(), static_cast<unsigned long>(kind));
    if (mode == L"andAnother") {
        const std::wstring another =
            ExpandFolder(s.folder) + L"\\" + image + L"." + std::to_wstring(GetCurrentProcessId()) + L".dmp";
        if (!CopyFileW(path.c_str(), another.c_str(), TRUE)) {
            Log(L"cannot write %ls: %lu", another.c_str(), GetLastError());
            return false;
        }
        Log(L"wrote %ls too", another.c_str());
    }
    return true;
}

std::wstring ImageName(HANDLE process) {
    wchar_t path[MAX_PATH];
    DWORD length = MAX_PATH;
    if (!QueryFullProcessImageNameW(process, 0, path, &length)) return L"";
    std::wstring full(path, length);
    return full.substr(full.find_last_of(L"\\/") + 1);
}

// Attaches to the crashed process, lets it go on from the AeDebug wait,
// takes its last-chance exception and writes the dump from there; the
// process then ends with the exception unhandled.
int HandleCrash(DWORD pid, HANDLE event, const std::wstring& mode) {
    Handle process(OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid));
    if (!process.valid()) {
        Log(L"cannot open process %lu: %lu", pid, GetLastError());
        return 1;
    }
    const std::wstring image = ImageName(process.get());
    if (!DebugActiveProcess(pid)) {
        Log(L"cannot attach to %lu: %lu", pid, GetLastError());
        return 1;
    }
    DebugSetProcessKillOnExit(TRUE);
    if (event != nullptr) SetEvent(event);
    bool written = false;
    for (;;) {
        DEBUG_EVENT debugEvent{};
        if (!WaitForDebugEvent(&debugEvent, 60000)) {
            Log(L"no debug event: %lu", GetLastError());
            return 1;
        }
        DWORD status = DBG_CONTINUE;
        switch (debugEvent.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (debugEvent.u.CreateProcessInfo.hFile != nullptr) CloseHandle(debugEvent.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (debugEvent.u.LoadDll.hFile != nullptr) CloseHandle(debugEvent.u.LoadDll.hFile);
            break;
        case EXCEPTION_DEBUG_EVENT: {
            const EXCEPTION_RECORD& record = debugEvent.u.Exception.ExceptionRecord;
            // The attach's own break-in is no crash.
            if (record.ExceptionCode == EXCEPTION_BREAKPOINT && !written) break;
            Log(L"exception 0x%08lx on thread %lu, first chance %lu", record.ExceptionCode, debugEvent.dwThreadId,
                debugEvent.u.Exception.dwFirstChance);
            if (!written) {
                written = true;
                WriteDump(process.get(), pid, debugEvent.dwThreadId, record, image, mode);
            }
            // The process ends with its exception's code, as after Windows
            // Error Reporting: a crash must never look like a clean exit.
            TerminateProcess(process.get(), record.ExceptionCode);
            break;
        }
        case EXIT_PROCESS_DEBUG_EVENT:
            ContinueDebugEvent(debugEvent.dwProcessId, debugEvent.dwThreadId, DBG_CONTINUE);
            return 0;
        default: break;
        }
        ContinueDebugEvent(debugEvent.dwProcessId, debugEvent.dwThreadId, status);
    }
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) return 2;
    std::wstring mode = L"configured";
    const wchar_t* hold = nullptr;   // a named event the test sets to let the crash go on
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == L'-'; i += 2) {
        if (std::wcscmp(argv[i], L"--write") == 0) mode = argv[i + 1];
        else if (std::wcscmp(argv[i], L"--log") == 0) g_log = _wfopen(argv[i + 1], L"a");
        else if (std::wcscmp(argv[i], L"--hold") == 0) hold = argv[i + 1];
    }
    const wchar_t* modes[] = {L"configured", L"other", L"nothing", L"headerOnly", L"shortException", L"andAnother"};
    if (argc - i != 2 || std::find(std::begin(modes), std::end(modes), mode) == std::end(modes)) return 2;
    const DWORD pid = std::wcstoul(argv[i], nullptr, 10);
    HANDLE event = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(std::wcstoul(argv[i + 1], nullptr, 10)));
    Log(L"crash of process %lu, writing %ls", pid, mode.c_str());
    if (hold != nullptr) {
        // Bounded: a test that never lets go leaves a crash that ends in a minute.
        Handle go(OpenEventW(SYNCHRONIZE, FALSE, hold));
        const DWORD waited = go.valid() ? WaitForSingleObject(go.get(), 60000) : WAIT_FAILED;
        Log(L"held until %ls: %lu", hold, waited);
    }
    if (mode == L"nothing") return 0;
    return HandleCrash(pid, event, mode);
}
