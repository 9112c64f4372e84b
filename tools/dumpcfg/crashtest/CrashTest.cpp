#include "tools/dumpcfg/crashtest/CrashTest.h"

#include "tools/dumpcfg/apply/Dll.h"
#include "tools/dumpcfg/crashtest/ScopedHandle.h"
#include "tools/dumpcfg/crashtest/WorkFolder.h"
#include "tools/dumpcfg/settings/Effective.h"
#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/settings/Validation.h"
#include "tools/dumpcfg/util/MachineLock.h"
#include "tools/dumpcfg/util/RawValue.h"
#include "tools/dumpcfg/util/Snapshot.h"
#include "tools/dumpcfg/util/Text.h"

#include <windows.h>

#include <algorithm>
#include <set>

namespace dumpcfg {
namespace {

const wchar_t kCanaryFile[] = L"dumpcfg-canary.exe";
const wchar_t kDumpsFolder[] = L"dumps";

std::wstring BesideTool(const wchar_t* name) {
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return name;
    const std::wstring path(exe, length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

std::wstring TempFolder() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    return length == 0 || length > MAX_PATH ? std::wstring() : std::wstring(temp, length);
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

// A file that is no longer being written (the crash handler has closed it),
// never through a link at its last level; with forDelete, the handle the
// file is later deleted through (a file this account may read but not
// delete is still read, and its deletion then fails and is reported).
ScopedHandle OpenFinished(const std::wstring& path, bool forDelete) {
    const auto open = [&](DWORD access) {
        return ScopedHandle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    };
    ScopedHandle file = open(GENERIC_READ | (forDelete ? DELETE : 0));
    if (!file.valid() && forDelete && GetLastError() == ERROR_ACCESS_DENIED) file = open(GENERIC_READ);
    return file;
}

// File times count in 100 ns; a file system may keep them as coarsely as 2 s.
constexpr ULONGLONG kTimeGranularity = 2ULL * 10000000ULL;

ULONGLONG Ticks(const FILETIME& time) { return (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

ULONGLONG Now() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return Ticks(now);
}

// A plain file made since the run began.
bool MadeSince(HANDLE file, ULONGLONG runStart) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
           Ticks(info.ftCreationTime) + kTimeGranularity >= runStart;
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

// The name of the canary's dump in the folder: Windows' own name for it
// (the canary's image and process id), not there when the canary was about
// to crash; empty while there is none.
std::wstring NewDump(const std::wstring& folder, const std::wstring& expected, const std::set<std::wstring>& atCrash) {
    const std::set<std::wstring> now = DumpFiles(folder);
    const auto seen = [&](const std::wstring& name) {
        return std::any_of(atCrash.begin(), atCrash.end(), [&](const std::wstring& old) { return SameName(old, name); });
    };
    const auto found = std::find_if(now.begin(), now.end(),
                                    [&](const std::wstring& name) { return SameName(name, expected) && !seen(name); });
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

    const ULONGLONG runStart = Now();
    WorkFolder work;
    // Whatever way the run ends, it takes away what it made and says what stays.
    struct Cleanup {
        WorkFolder& work;
        std::vector<LeftBehind>& left;
        ~Cleanup() {
            const std::vector<LeftBehind> more = work.Clean();
            left.insert(left.end(), more.begin(), more.end());
        }
    } cleanup{work, result.leftBehind};
    const std::wstring temp = TempFolder();
    if (temp.empty()) return Win32Failure(L"cannot find the temporary folder", GetLastError());
    if (Failure failure = work.Create(temp)) return failure;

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
        if (Failure failure = work.MakeFolder(kDumpsFolder, result.folder)) return failure;
    }
    const std::wstring canaryPath = work.Path() + L"\\" + result.canaryName;
    if (!CopyFileW(BesideTool(kCanaryFile).c_str(), canaryPath.c_str(), TRUE)) {
        const DWORD code = GetLastError();
        // An existing file of that name is no copy of the run's.
        if (code != ERROR_FILE_EXISTS) work.Made(result.canaryName, WorkFolder::Kind::Image);
        result.outcome = CrashOutcome::NoCrash;
        result.detail = L"cannot copy " + BesideTool(kCanaryFile) + L": error " + std::to_wstring(code);
        return {};
    }
    work.Made(result.canaryName, WorkFolder::Kind::Image);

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
    // The dumps that stand when the canary is about to fault are none of its crash's.
    std::set<std::wstring> atCrash = before;
    result.canary = RunCanary(
        canaryPath, timeoutMs,
        [&](unsigned long long elapsed) {
            if (progress) progress(L"waiting for the crash handling to end (" + std::to_wstring(elapsed / 1000) + L" s)");
        },
        [&] {
            const std::set<std::wstring> now = DumpFiles(result.folder);
            atCrash.insert(now.begin(), now.end());
        });

    std::wstring why;
    const bool crashed = CanaryCrashed(result.canary, why);
    const std::wstring expected = LocalDumpName(result.canaryName, result.canary.report.processId);
    std::wstring found;
    ScopedHandle dump;
    // The dump may still be closing when the crashed process ends.
    for (ULONGLONG waited = result.canary.endedAfterMs, lastSaid = waited; crashed; waited += 100) {
        found = NewDump(result.folder, expected, atCrash);
        if (!found.empty()) {
            dump = OpenFinished(result.folder + L"\\" + found, options.inPlace && !options.keep);
            if (dump.valid()) break;
        }
        if (waited >= timeoutMs) break;
        if (waited - lastSaid >= 1000) {
            lastSaid = waited;
            if (progress) progress(L"no dump yet in " + result.folder + L" (" + std::to_wstring(waited / 1000) + L" s)");
        }
        Sleep(100);
    }
    if (dump.valid() && !MadeSince(dump.get(), runStart)) dump.Reset();
    if (dump.valid()) {
        result.dumpPath = result.folder + L"\\" + found;
        result.facts = FactsOf(dump.get());
        // Found under the canary's own name, appeared after its crash and
        // made since the run began: the canary's dump, and no other file.
        result.dumpKept = options.keep;
        if (!options.inPlace) work.Made(std::wstring(kDumpsFolder) + L"\\" + found, WorkFolder::Kind::File, options.keep);
    }
    // In place, the file proved the canary's is deleted through this very handle.
    if (!options.inPlace || options.keep) dump.Reset();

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
    const unsigned long stays = subkey.Remove();
    // The real DumpFolder may be a link the administrator made; the dump in it
    // may not, and its name may mean another file by now.
    if (options.inPlace && dump.valid() && !options.keep) {
        unsigned long error = 0;
        const std::wstring whyLeft =
            DeleteOpenedWithin(dump.get(), false, FinalFolderPath(result.folder, true), error);
        if (!whyLeft.empty()) result.leftBehind.push_back({result.dumpPath, error, whyLeft});
    }
    if (stays != 0)
        return Win32Failure(L"ROLLBACK FAILED: cannot remove " + RootedName(HKEY_LOCAL_MACHINE, AppPath(result.canaryName)),
                            stays);
    if (!options.inPlace && global.exists && progress)
        progress(L"removed " + RootedName(HKEY_LOCAL_MACHINE, AppPath(result.canaryName)));
    return {};
}

} // namespace dumpcfg
