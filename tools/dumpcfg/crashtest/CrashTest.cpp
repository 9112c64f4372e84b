#include "tools/dumpcfg/crashtest/CrashTest.h"

#include "base/win/Handles.h"
#include "tools/dumpcfg/crashtest/CanaryDump.h"
#include "tools/dumpcfg/crashtest/RunSubkey.h"
#include "tools/dumpcfg/crashtest/WorkFolder.h"
#include "tools/dumpcfg/settings/Effective.h"
#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/settings/Validation.h"
#include "tools/dumpcfg/util/MachineLock.h"
#include "tools/dumpcfg/util/RawValue.h"
#include "tools/dumpcfg/util/Snapshot.h"
#include "tools/dumpcfg/util/Text.h"

#include <windows.h>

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

// Empty both for a value that is not set and for one AsNumber cannot read; the caller chooses what
// to use instead.
std::optional<unsigned long> Number(const EffectiveValue& e) {
    return e.value ? AsNumber(*e.value) : std::nullopt;
}

// Ctrl+C while the registry holds the run's subkey would leave it behind:
// the wait is bounded, so the run ends and cleans up first.
BOOL WINAPI HoldCtrlC(DWORD type) { return type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT; }

// While it lives, Ctrl+C and Ctrl+Break are reported as handled and do not reach the default
// handler, which would end the process. Copying is disabled because a copy's destructor would take
// the handler off too early.
class CtrlCHeld {
public:
    CtrlCHeld() { SetConsoleCtrlHandler(HoldCtrlC, TRUE); }
    ~CtrlCHeld() { SetConsoleCtrlHandler(HoldCtrlC, FALSE); }
    CtrlCHeld(const CtrlCHeld&) = delete;
    CtrlCHeld& operator=(const CtrlCHeld&) = delete;
};

// Configured takes both a sound dump and the kind asked for; a damaged dump of the right kind
// therefore ends as OtherKind too.
void Judge(CrashTestResult& result, const std::wstring& fileName) {
    DumpExpectation expected{result.canaryName, result.canary.report.processId, result.canary.report.threadId,
                             result.asked};
    result.verdict = CheckDump(fileName, result.facts, expected);
    result.outcome = result.verdict.Sound() && result.verdict.kind.matches ? CrashOutcome::Configured
                                                                           : CrashOutcome::OtherKind;
}

// The checks go in the order of the run, since a canary that did not start has no report and no
// exit code of its own. One still running at the deadline counts as crashed, because its crash
// handling may be what hangs.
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

// A step's word: none to go on with the run, else how the run ends (an
// empty failure: with the outcome the step put in the result).
using Ending = std::optional<Failure>;

Failure TakeOptions(const CrashTestOptions& options, CrashTestResult& result) {
    result.inPlace = options.inPlace;
    result.timeoutSeconds = options.timeoutSeconds;
    result.image = options.image.value_or(L"");
    if (options.inPlace && result.image.empty())
        return {kExitUsage, L"--in-place tests one application's settings: give NAME.exe"};
    if (!result.image.empty()) {
        const std::wstring why = CheckExeName(result.image, false);
        if (!why.empty()) return {kExitUsage, L"NAME.exe: " + why};
    }
    return {};
}

// The keys the run is planned from and what they ask for.
struct RunSettings {
    KeySnapshot global;
    KeySnapshot app;
    Effective effective;
    std::optional<unsigned long> dumpCount;
};

Failure ReadSettings(CrashTestResult& result, RunSettings& settings) {
    settings.global = TakeSnapshot(HKEY_LOCAL_MACHINE, kLocalDumpsKey);
    if (settings.global.error != 0) return ReadFailure(settings.global);
    if (!result.image.empty()) {
        settings.app = TakeSnapshot(HKEY_LOCAL_MACHINE, AppPath(result.image));
        if (settings.app.error != 0) return ReadFailure(settings.app);
    }
    settings.effective = EffectiveSettings(settings.global, settings.app);
    const EffectiveValue& type = settings.effective.Of(L"DumpType");
    result.asked.dumpType = Number(type).value_or(1);
    result.asked.customFlags = Number(settings.effective.Of(L"CustomDumpFlags")).value_or(0x121);
    result.askedFrom = type.from;
    settings.dumpCount = Number(settings.effective.Of(L"DumpCount"));
    return {};
}

// Whatever way the run ends, it takes away what it made and says what stays.
struct CleanOnExit {
    WorkFolder& work;
    std::vector<LeftBehind>& left;
    ~CleanOnExit() {
        const std::vector<LeftBehind> more = work.Clean();
        left.insert(left.end(), more.begin(), more.end());
    }
};

Failure MakeWorkFolder(WorkFolder& work) {
    const std::wstring temp = TempFolder();
    if (temp.empty()) return Win32Failure(L"cannot find the temporary folder", GetLastError());
    return work.Create(temp);
}

// In place: the canary crashes under the image's own name into its real
// DumpFolder, refused when the dump would replace one that stands.
Ending InPlaceFolder(const CrashTestOptions& options, const RunSettings& settings, CrashTestResult& result,
                     std::set<std::wstring>& before) {
    result.canaryName = result.image;
    const auto folder = settings.effective.Of(L"DumpFolder").value;
    const auto text = folder ? AsText(*folder) : std::nullopt;
    result.folder = Expand(text.value_or(L""));
    before = DumpFiles(result.folder);
    const std::optional<unsigned long>& dumpCount = settings.dumpCount;
    if (dumpCount && *dumpCount != 0 && before.size() >= *dumpCount && !options.force) {
        result.outcome = CrashOutcome::Refused;
        result.detail = result.folder + L" already holds " + std::to_wstring(before.size()) + L" dumps and DumpCount is " +
                        std::to_wstring(*dumpCount) + L": the canary's dump would replace the oldest of them";
        result.reasons.push_back({"folderFull", result.detail,
                                  L"run without --in-place, make room, or give --force to let the oldest go"});
        return Failure{};
    }
    return std::nullopt;
}

// Isolated: a name of the run's own and a dumps folder in the work folder.
Failure IsolatedFolder(WorkFolder& work, CrashTestResult& result) {
    wchar_t name[64];
    swprintf(name, 64, L"dumpcfg-canary-%lu-%llx.exe", GetCurrentProcessId(), GetTickCount64());
    result.canaryName = name;
    return work.MakeFolder(kDumpsFolder, result.folder);
}

Ending ChooseFolder(const CrashTestOptions& options, const RunSettings& settings, WorkFolder& work,
                    CrashTestResult& result, std::set<std::wstring>& before) {
    if (options.inPlace) return InPlaceFolder(options, settings, result, before);
    if (Failure failure = IsolatedFolder(work, result)) return failure;
    return std::nullopt;
}

Ending CopyCanary(const std::wstring& canaryPath, WorkFolder& work, CrashTestResult& result) {
    if (!CopyFileW(BesideTool(kCanaryFile).c_str(), canaryPath.c_str(), TRUE)) {
        const DWORD code = GetLastError();
        // An existing file of that name is no copy of the run's.
        if (code != ERROR_FILE_EXISTS) work.Made(result.canaryName, WorkFolder::Kind::Image);
        result.outcome = CrashOutcome::NoCrash;
        result.detail = L"cannot copy " + BesideTool(kCanaryFile) + L": error " + std::to_wstring(code);
        return Failure{};
    }
    work.Made(result.canaryName, WorkFolder::Kind::Image);
    return std::nullopt;
}

Failure SetSubkey(const KeySnapshot& app, const Progress& progress, RunSubkey& subkey, const CrashTestResult& result) {
    const RawValue* own = app.Find(L"DumpCount");
    const unsigned long ownCount = own && AsNumber(*own) ? *AsNumber(*own) : 0;
    if (Failure failure = subkey.Set(result.folder, ownCount, result.asked)) {
        if (const unsigned long code = subkey.Remove())
            failure.message += L"; ROLLBACK FAILED: " + AppPath(result.canaryName) + L" still stands (" +
                               std::to_wstring(code) + L")";
        return failure;
    }
    if (progress) progress(L"set " + RootedName(HKEY_LOCAL_MACHINE, AppPath(result.canaryName)) + L" for the canary");
    return {};
}

// Runs the canary; returns the dumps that stood when it was about to fault,
// which are none of its crash's.
std::set<std::wstring> RunAndWatch(const std::wstring& canaryPath, const CrashTestOptions& options,
                                   const Progress& progress, const std::set<std::wstring>& before,
                                   CrashTestResult& result) {
    if (progress) progress(L"running " + result.canaryName + L"; waiting up to " + std::to_wstring(options.timeoutSeconds) +
                           L" s for its crash to be handled");
    std::set<std::wstring> atCrash = before;
    result.canary = RunCanary(
        canaryPath, options.timeoutSeconds * 1000,
        [&](unsigned long long elapsed) {
            if (progress) progress(L"waiting for the crash handling to end (" + std::to_wstring(elapsed / 1000) + L" s)");
        },
        [&] {
            const std::set<std::wstring> now = DumpFiles(result.folder);
            atCrash.insert(now.begin(), now.end());
        });
    return atCrash;
}

// The canary's dump, opened once it is finished, or none by the timeout;
// found is its name in the folder.
VyrWin::KernelHandle WaitForDump(const CrashTestOptions& options, const Progress& progress,
                                 const std::set<std::wstring>& atCrash, const CrashTestResult& result,
                                 std::wstring& found) {
    const unsigned long timeoutMs = options.timeoutSeconds * 1000;
    const std::wstring expected = LocalDumpName(result.canaryName, result.canary.report.processId);
    VyrWin::KernelHandle dump;
    // The dump may still be closing when the crashed process ends.
    for (ULONGLONG waited = result.canary.endedAfterMs, lastSaid = waited;; waited += 100) {
        found = NewDump(result.folder, expected, atCrash);
        if (!found.empty()) {
            dump = OpenFinished(result.folder + L"\\" + found, options.inPlace && !options.keep);
            if (dump.Valid()) break;
        }
        if (waited >= timeoutMs) break;
        if (waited - lastSaid >= 1000) {
            lastSaid = waited;
            if (progress) progress(L"no dump yet in " + result.folder + L" (" + std::to_wstring(waited / 1000) + L" s)");
        }
        Sleep(100);
    }
    return dump;
}

// Found under the canary's own name, appeared after its crash and made
// since the run began: the canary's dump, and no other file.
void TakeDump(HANDLE dump, const std::wstring& found, const CrashTestOptions& options, WorkFolder& work,
              CrashTestResult& result) {
    result.dumpPath = result.folder + L"\\" + found;
    result.facts = FactsOf(dump);
    result.dumpKept = options.keep;
    if (!options.inPlace) work.Made(std::wstring(kDumpsFolder) + L"\\" + found, WorkFolder::Kind::File, options.keep);
}

void Conclude(bool crashed, const std::wstring& why, const std::wstring& found, const RunSettings& settings,
              CrashTestResult& result) {
    if (!crashed) {
        result.outcome = CrashOutcome::NoCrash;
        result.detail = why;
    } else if (!result.dumpPath.empty()) {
        Judge(result, found);
    } else {
        result.outcome = CrashOutcome::NoDump;
        Circumstances c = GatherCircumstances(result.folder, settings.dumpCount, settings.global.exists, result.image);
        c.canaryStillRunning = !result.canary.ended;
        result.reasons = NoDumpReasons(c);
    }
}

// Takes the subkey away, then in place the canary's dump unless kept.
Failure EndRun(const CrashTestOptions& options, const Progress& progress, bool localDumpsExists, RunSubkey& subkey,
               const VyrWin::KernelHandle& dump, CrashTestResult& result) {
    // The registry first: nothing below may leave the subkey behind.
    const unsigned long stays = subkey.Remove();
    // The real DumpFolder may be a link the administrator made; the dump in it
    // may not, and its name may mean another file by now.
    if (options.inPlace && dump.Valid() && !options.keep) {
        unsigned long error = 0;
        const std::wstring whyLeft =
            DeleteOpenedWithin(dump.Get(), false, FinalFolderPath(result.folder, true), error);
        if (!whyLeft.empty()) result.leftBehind.push_back({result.dumpPath, error, whyLeft});
    }
    if (stays != 0)
        return Win32Failure(L"ROLLBACK FAILED: cannot remove " + RootedName(HKEY_LOCAL_MACHINE, AppPath(result.canaryName)),
                            stays);
    if (!options.inPlace && localDumpsExists && progress)
        progress(L"removed " + RootedName(HKEY_LOCAL_MACHINE, AppPath(result.canaryName)));
    return {};
}

} // namespace

// There is no default label; a value outside the enumeration falls through to kExitInternal.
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
    if (Failure failure = TakeOptions(options, result)) return failure;
    // The run's subkey is a write like any other: from the snapshot it is
    // planned from to its removal, no other run plans from or changes the keys.
    // Declared before the subkey, so released after it is gone.
    MachineLock lock;
    if (!options.inPlace)
        if (Failure failure = LockMachine(lock)) return failure;
    RunSettings settings;
    if (Failure failure = ReadSettings(result, settings)) return failure;

    const ULONGLONG runStart = FileTimeNow();
    WorkFolder work;
    CleanOnExit cleanup{work, result.leftBehind};
    if (Failure failure = MakeWorkFolder(work)) return failure;
    std::set<std::wstring> before;
    if (const Ending end = ChooseFolder(options, settings, work, result, before)) return *end;
    const std::wstring canaryPath = work.Path() + L"\\" + result.canaryName;
    if (const Ending end = CopyCanary(canaryPath, work, result)) return *end;

    CtrlCHeld ctrlC;
    RunSubkey subkey(result.canaryName);
    if (!options.inPlace && settings.global.exists)
        if (Failure failure = SetSubkey(settings.app, progress, subkey, result)) return failure;

    const std::set<std::wstring> atCrash = RunAndWatch(canaryPath, options, progress, before, result);
    std::wstring why;
    const bool crashed = CanaryCrashed(result.canary, why);
    std::wstring found;
    VyrWin::KernelHandle dump = crashed ? WaitForDump(options, progress, atCrash, result, found) : VyrWin::KernelHandle();
    if (dump.Valid() && !MadeSince(dump.Get(), runStart)) dump.Reset();
    if (dump.Valid()) TakeDump(dump.Get(), found, options, work, result);
    // In place, the file proved the canary's is deleted through this very handle.
    if (!options.inPlace || options.keep) dump.Reset();
    Conclude(crashed, why, found, settings, result);
    return EndRun(options, progress, settings.global.exists, subkey, dump, result);
}

} // namespace dumpcfg
