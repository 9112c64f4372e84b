#include "crashtest/CrashTest.h"

#include "apply/Dll.h"
#include "crashtest/ScopedHandle.h"
#include "settings/Effective.h"
#include "settings/Fields.h"
#include "settings/Validation.h"
#include "util/MachineLock.h"
#include "util/RawValue.h"
#include "util/Snapshot.h"
#include "util/Text.h"

#include <windows.h>

#include <algorithm>
#include <set>

namespace dumpcfg {
namespace {

const wchar_t kCanaryFile[] = L"dumpcfg-canary.exe";

std::wstring BesideTool(const wchar_t* name) {
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return name;
    const std::wstring path(exe, length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

// A folder of the run's own under the temporary folder.
Failure MakeWorkFolder(std::wstring& folder) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) return Win32Failure(L"cannot find the temporary folder", GetLastError());
    wchar_t name[64];
    swprintf(name, 64, L"dumpcfg-test-%lu-%llx", GetCurrentProcessId(), GetTickCount64());
    folder = std::wstring(temp, length) + name;
    if (!CreateDirectoryW(folder.c_str(), nullptr))
        return Win32Failure(L"cannot create the folder " + folder, GetLastError());
    return {};
}

// A file of a process that has just ended can stay in use for a moment.
unsigned long DeleteSoon(const std::wstring& path) {
    for (int attempt = 0;; ++attempt) {
        if (DeleteFileW(path.c_str())) return 0;
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return 0;
        if ((code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED) || attempt == 40) return code;
        Sleep(50);
    }
}

// The folder and everything in it; 0 or the first code that stopped it.
unsigned long RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    unsigned long error = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            const unsigned long code = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                               (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0
                                           ? RemoveTree(path)
                                           : DeleteSoon(path);
            if (error == 0) error = code;
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    if (!RemoveDirectoryW(folder.c_str()) && error == 0 && GetLastError() != ERROR_FILE_NOT_FOUND) error = GetLastError();
    return error;
}

std::set<std::wstring> DumpFiles(const std::wstring& folder) {
    std::set<std::wstring> names;
    if (folder.empty()) return names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*.dmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.insert(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::optional<unsigned long> Number(const EffectiveValue& e) {
    return e.value ? AsNumber(*e.value) : std::nullopt;
}

// A file that is no longer being written: the crash handler has closed it.
ScopedHandle OpenFinished(const std::wstring& path) {
    return ScopedHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

DumpFacts FactsOf(HANDLE file) {
    return ReadDumpFacts([file](uint64_t offset, uint32_t size, std::vector<BYTE>& out) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        out.assign(size, 0);
        DWORD got = 0;
        if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !ReadFile(file, out.data(), size, &got, nullptr))
            return false;
        out.resize(got);
        return got == size;
    });
}

// Ctrl+C while the registry holds the run's subkey would leave it behind:
// the wait is bounded, so the run ends and cleans up first.
BOOL WINAPI HoldCtrlC(DWORD type) { return type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT; }

class CtrlCHeld {
public:
    CtrlCHeld() { SetConsoleCtrlHandler(HoldCtrlC, TRUE); }
    ~CtrlCHeld() { SetConsoleCtrlHandler(HoldCtrlC, FALSE); }
    CtrlCHeld(const CtrlCHeld&) = delete;
    CtrlCHeld& operator=(const CtrlCHeld&) = delete;
};

// The run's own subkey, set through AppConfig::Set and removed through
// AppConfig::Remove; LocalDumps existed before, so it stays.
class RunSubkey {
public:
    explicit RunSubkey(std::wstring name) : name_(std::move(name)) {}
    ~RunSubkey() { Remove(); }
    RunSubkey(const RunSubkey&) = delete;
    RunSubkey& operator=(const RunSubkey&) = delete;

    Failure Set(const std::wstring& folder, unsigned long count, const DumpKind& kind) {
        const DumpConfigApi& api = LoadDumpConfigApi();
        if (api.loadError != 0) return Win32Failure(L"cannot load VyrDumpConfigApi.dll beside dumpcfg.exe", api.loadError);
        VyrDumps::UserApps::AppConfig config{};
        config.Size = sizeof config;
        config.ExeName = name_.c_str();
        config.DumpFolder = folder.c_str();
        config.DumpCount = count;
        config.DumpType = kind.dumpType;
        config.CustomDumpFlags = kind.dumpType == 0 ? kind.customFlags : 0;
        set_ = true;   // even a failed call may have created it
        if (const unsigned long code = api.setApp(config))
            return Win32Failure(L"VyrDumps::UserApps::AppConfig::Set for " + name_, code);
        return {};
    }

    // 0, or the code that left the subkey standing.
    unsigned long Remove() {
        if (!set_) return 0;
        set_ = false;
        const DumpConfigApi& api = LoadDumpConfigApi();
        const unsigned long code = api.removeApp != nullptr ? api.removeApp(name_.c_str()) : api.loadError;
        if (code != 0 && code != ERROR_FILE_NOT_FOUND) return code;
        const KeySnapshot after = TakeSnapshot(HKEY_LOCAL_MACHINE, AppPath(name_));
        return after.exists ? ERROR_CAN_NOT_COMPLETE : after.error;
    }

private:
    std::wstring name_;
    bool set_ = false;
};

// The name of a dump the crash left in the folder: Windows' own name for it,
// else a dump that was not there before.
std::wstring NewDump(const std::wstring& folder, const std::wstring& expected, const std::set<std::wstring>& before) {
    const std::set<std::wstring> now = DumpFiles(folder);
    auto found = std::find_if(now.begin(), now.end(), [&](const std::wstring& name) { return SameName(name, expected); });
    if (found == now.end())
        found = std::find_if(now.begin(), now.end(), [&](const std::wstring& name) { return before.count(name) == 0; });
    return found == now.end() ? std::wstring() : *found;
}

void Judge(CrashTestResult& result, const std::wstring& fileName) {
    DumpExpectation expected{result.canaryName, result.canary.report.processId, result.canary.report.threadId,
                             result.asked};
    result.verdict = CheckDump(fileName, result.facts, expected);
    result.outcome = result.verdict.Sound() && result.verdict.kind.matches ? CrashOutcome::Configured
                                                                           : CrashOutcome::OtherKind;
}

bool CanaryCrashed(const CanaryRun& run, std::wstring& why) {
    if (run.startError != 0) {
        why = L"the canary could not be started: error " + std::to_wstring(run.startError);
        return false;
    }
    if (!run.reported) {
        why = L"the canary did not name its thread (is dumpcfg-canary.exe the one installed with dumpcfg?)";
        return false;
    }
    if (run.ended && (run.exitCode == kCanarySurvived || run.exitCode == kCanaryNoThread)) {
        why = run.exitCode == kCanarySurvived ? L"the canary's access violation was handled inside it; it exited 3"
                                              : L"the canary could not start its thread";
        return false;
    }
    return true;
}

} // namespace

int OutcomeExit(CrashOutcome outcome) {
    switch (outcome) {
    case CrashOutcome::Configured: return kExitSuccess;
    case CrashOutcome::OtherKind: return kExitOtherKind;
    case CrashOutcome::NoDump: return kExitNoDump;
    case CrashOutcome::NoCrash: return kExitNoCrash;
    case CrashOutcome::Refused: return kExitRefused;
    }
    return kExitInternal;
}

const char* OutcomeName(CrashOutcome outcome) {
    switch (outcome) {
    case CrashOutcome::Configured: return "configured";
    case CrashOutcome::OtherKind: return "otherKind";
    case CrashOutcome::NoDump: return "noDump";
    case CrashOutcome::NoCrash: return "noCrash";
    case CrashOutcome::Refused: return "refused";
    }
    return "internal";
}

Failure RunCrashTest(const CrashTestOptions& options, const Progress& progress, CrashTestResult& result) {
    result = {};
    result.inPlace = options.inPlace;
    result.timeoutSeconds = options.timeoutSeconds;
    result.image = options.image.value_or(L"");
    if (options.inPlace && result.image.empty())
        return {kExitUsage, L"--in-place tests one application's settings: give NAME.exe"};
    if (!result.image.empty()) {
        const std::wstring why = CheckExeName(result.image, false);
        if (!why.empty()) return {kExitUsage, L"NAME.exe: " + why};
    }
    // The run's subkey is a write like any other: from the snapshot it is
    // planned from to its removal, no other run plans from or changes the keys.
    // Declared before the subkey, so released after it is gone.
    MachineLock lock;
    if (!options.inPlace)
        if (Failure failure = LockMachine(lock)) return failure;
    const KeySnapshot global = TakeSnapshot(HKEY_LOCAL_MACHINE, kLocalDumpsKey);
    if (global.error != 0) return ReadFailure(global);
    KeySnapshot app;
    if (!result.image.empty()) {
        app = TakeSnapshot(HKEY_LOCAL_MACHINE, AppPath(result.image));
        if (app.error != 0) return ReadFailure(app);
    }
    const Effective settings = EffectiveSettings(global, app);
    const EffectiveValue& type = settings.Of(L"DumpType");
    result.asked.dumpType = Number(type).value_or(1);
    result.asked.customFlags = Number(settings.Of(L"CustomDumpFlags")).value_or(0x121);
    result.askedFrom = type.from;
    const EffectiveValue& count = settings.Of(L"DumpCount");
    std::optional<unsigned long> dumpCount = Number(count);

    std::wstring work;
    if (Failure failure = MakeWorkFolder(work)) return failure;
    struct WorkFolder {
        const std::wstring& path;
        bool keepDumps;
        ~WorkFolder() {
            if (!keepDumps) RemoveTree(path);
        }
    } workFolder{work, false};

    std::set<std::wstring> before;
    if (options.inPlace) {
        result.canaryName = result.image;
        const auto folder = settings.Of(L"DumpFolder").value;
        const auto text = folder ? AsText(*folder) : std::nullopt;
        result.folder = Expand(text.value_or(L""));
        before = DumpFiles(result.folder);
        if (dumpCount && *dumpCount != 0 && before.size() >= *dumpCount && !options.force) {
            result.outcome = CrashOutcome::Refused;
            result.detail = result.folder + L" already holds " + std::to_wstring(before.size()) + L" dumps and DumpCount is " +
                            std::to_wstring(*dumpCount) + L": the canary's dump would replace the oldest of them";
            result.reasons.push_back({"folderFull", result.detail,
                                      L"run without --in-place, make room, or give --force to let the oldest go"});
            return {};
        }
    } else {
        wchar_t name[64];
        swprintf(name, 64, L"dumpcfg-canary-%lu-%llx.exe", GetCurrentProcessId(), GetTickCount64());
        result.canaryName = name;
        result.folder = work + L"\\dumps";
        if (!CreateDirectoryW(result.folder.c_str(), nullptr))
            return Win32Failure(L"cannot create the folder " + result.folder, GetLastError());
    }
    const std::wstring canaryPath = work + L"\\" + result.canaryName;
    if (!CopyFileW(BesideTool(kCanaryFile).c_str(), canaryPath.c_str(), TRUE)) {
        result.outcome = CrashOutcome::NoCrash;
        result.detail = L"cannot copy " + BesideTool(kCanaryFile) + L": error " + std::to_wstring(GetLastError());
        return {};
    }

    CtrlCHeld ctrlC;
    RunSubkey subkey(result.canaryName);
    if (!options.inPlace && global.exists) {
        const RawValue* own = app.Find(L"DumpCount");
        const unsigned long ownCount = own && AsNumber(*own) ? *AsNumber(*own) : 0;
        if (Failure failure = subkey.Set(result.folder, ownCount, result.asked)) {
            if (const unsigned long code = subkey.Remove())
                failure.message += L"; ROLLBACK FAILED: " + AppPath(result.canaryName) + L" still stands (" +
                                   std::to_wstring(code) + L")";
            return failure;
        }
        if (progress) progress(L"set " + RootedName(HKEY_LOCAL_MACHINE, AppPath(result.canaryName)) + L" for the canary");
    }

    const unsigned long timeoutMs = options.timeoutSeconds * 1000;
    if (progress) progress(L"running " + result.canaryName + L"; waiting up to " + std::to_wstring(options.timeoutSeconds) +
                           L" s for its crash to be handled");
    result.canary = RunCanary(canaryPath, timeoutMs, [&](unsigned long long elapsed) {
        if (progress) progress(L"waiting for the crash handling to end (" + std::to_wstring(elapsed / 1000) + L" s)");
    });

    std::wstring why;
    const bool crashed = CanaryCrashed(result.canary, why);
    const std::wstring expected = LocalDumpName(result.canaryName, result.canary.report.processId);
    std::wstring found;
    ScopedHandle dump;
    // The dump may still be closing when the crashed process ends.
    for (ULONGLONG waited = result.canary.endedAfterMs, lastSaid = waited;; waited += 100) {
        found = NewDump(result.folder, expected, before);
        if (!found.empty()) {
            dump = OpenFinished(result.folder + L"\\" + found);
            if (dump.valid()) break;
        }
        if (!crashed || waited >= timeoutMs) break;
        if (waited - lastSaid >= 1000) {
            lastSaid = waited;
            if (progress) progress(L"no dump yet in " + result.folder + L" (" + std::to_wstring(waited / 1000) + L" s)");
        }
        Sleep(100);
    }
    if (dump.valid()) {
        result.dumpPath = result.folder + L"\\" + found;
        result.facts = FactsOf(dump.get());
        dump.Reset();
    }

    if (!crashed) {
        result.outcome = CrashOutcome::NoCrash;
        result.detail = why;
    } else if (!result.dumpPath.empty()) {
        Judge(result, found);
    } else {
        result.outcome = CrashOutcome::NoDump;
        Circumstances c = GatherCircumstances(result.folder, dumpCount, global.exists, result.image);
        c.canaryStillRunning = !result.canary.ended;
        result.reasons = NoDumpReasons(c);
    }

    // The registry first: nothing below may leave the subkey behind.
    if (const unsigned long code = subkey.Remove())
        return Win32Failure(L"ROLLBACK FAILED: cannot remove " + RootedName(HKEY_LOCAL_MACHINE, AppPath(result.canaryName)),
                            code);
    // The dump is the canary's only when the crash wrote it for the canary's process.
    const bool canarysDump = !result.dumpPath.empty() &&
                             (SameName(found, expected) || (result.facts.hasProcessId &&
                                                            result.facts.processId == result.canary.report.processId));
    if (options.keep && canarysDump) {
        result.dumpKept = true;
        workFolder.keepDumps = !options.inPlace;
        if (!options.inPlace) DeleteSoon(canaryPath);
    } else if (options.inPlace && canarysDump) {
        if (const unsigned long code = DeleteSoon(result.dumpPath))
            return Win32Failure(L"cannot delete the canary's dump " + result.dumpPath, code);
    }
    if (!options.inPlace && global.exists && progress)
        progress(L"removed " + RootedName(HKEY_LOCAL_MACHINE, AppPath(result.canaryName)));
    return {};
}

} // namespace dumpcfg
