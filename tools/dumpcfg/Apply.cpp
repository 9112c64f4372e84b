/*
 * Compares the machine with a desired state file and either reports the differences or writes
 * them. RunApply reads and parses the file, takes snapshots of the registry keys and turns each
 * requested section into a KeyPlan. All plans are complete before the first write, so a section
 * that cannot be planned leaves the machine unchanged. The plans then go to the drift report, the
 * dry run table or WritePlans.
 */
#include "Commands.h"

#include "DesiredState.h"
#include "util/Text.h"
#include "Write.h"

#include <vector>

namespace dumpcfg {
namespace {

constexpr DWORD kLargestFile = 1024 * 1024;

// The whole file, or a failure; a file above 1 MiB is no desired state.
Failure ReadDesiredFile(const std::wstring& path, std::string& bytes) {
    // Sharing for reading only keeps others from opening the file for writing while it is read.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Win32Failure(L"cannot read " + Shown(path), GetLastError());
    Failure failure;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        failure = Win32Failure(L"cannot read " + Shown(path), GetLastError());
    } else if (size.QuadPart > kLargestFile) {
        failure = {kExitInvalidFile, Shown(path) + L": larger than 1 MiB (" + std::to_wstring(size.QuadPart) +
                                         L" bytes); not a desired state"};
    } else {
        // Read no more than the bound even if the file grows meanwhile.
        std::vector<char> chunk(kLargestFile + 1);
        DWORD got = 0;
        // The buffer is one byte larger than the limit, and each read asks only for what is left
        // of it. A file of exactly 1048576 bytes leaves room for one more byte and ends with got
        // at 0; a byte that does arrive brings the total to 1048577 and proves the file too large.
        while (bytes.size() <= kLargestFile &&
               ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size() - bytes.size()), &got, nullptr) && got > 0)
            bytes.append(chunk.data(), got);
        if (bytes.size() > kLargestFile)
            failure = {kExitInvalidFile, Shown(path) + L": larger than 1 MiB; not a desired state"};
    }
    CloseHandle(file);
    return failure;
}

std::wstring DriftLines(const KeyPlan& plan) {
    std::wstring text;
    // Reports only values the file names; a step for another value does not show up here even if
    // it changes something.
    for (const ValueStep& step : plan.values)
        if (step.named && step.Changes())
            text += L"drift " + plan.Shown() + L"\\" + step.field->name + L": " + Describe(step.field->name, step.before) +
                    L" -> " + Describe(step.field->name, step.after) + L"\n";
    // An application's subkey goes whenever its removal is asked for. Another key goes only when
    // it holds nothing else, so no removal line is printed for a key that would stay.
    const bool removes = plan.def->writer == Writer::App ? plan.removeKey : !plan.HoldsOthers();
    if (plan.removeKey && plan.before.exists && removes)
        text += L"drift " + plan.Shown() + L": the key exists -> (absent)\n";
    if (plan.createKey && !plan.before.exists) text += L"drift " + plan.Shown() + L": (absent) -> the key exists\n";
    return text;
}

} // namespace

// Of the modes, check comes first and ends the run before dryRun is looked at. Without drift
// nothing is written in any mode.
Failure RunApply(const std::wstring& path, bool check, bool dryRun, bool force) {
    std::string bytes;
    if (Failure failure = ReadDesiredFile(path, bytes)) return failure;
    DesiredState desired;
    std::wstring error;
    if (!ParseDesiredState(bytes, force, desired, error)) return {kExitInvalidFile, Shown(path) + L": " + error};

    // Applications' subkeys before LocalDumps itself: a subkey the file removes
    // must be gone before the key can go.
    std::vector<KeyPlan> plans;
    if (desired.memory) {
        KeyPlan plan;
        if (Failure failure = PlanKey(MemoryKey(), TakeSnapshot(HKEY_LOCAL_MACHINE, kCrashControlKey), *desired.memory, plan))
            return failure;
        plans.push_back(std::move(plan));
    }
    if (desired.userApps || !desired.apps.empty()) {
        // One snapshot serves the applications and LocalDumps itself, so their plans start from
        // the same state.
        const KeySnapshot localDumps = TakeSnapshot(HKEY_LOCAL_MACHINE, kLocalDumpsKey);
        std::vector<std::wstring> going;
        for (const auto& [name, asked] : desired.apps) {
            KeyPlan plan;
            if (Failure failure = PlanApp(localDumps, name, asked, plan)) return failure;
            if (asked.removeKey) going.push_back(name);
            plans.push_back(std::move(plan));
        }
        if (desired.userApps) {
            KeyPlan plan;
            // Tells the plan for LocalDumps which subkeys earlier plans remove, so that they need
            // not stand in the way of removing the key.
            plan.subkeysGoing = going;
            if (Failure failure = PlanKey(UserAppsKey(), localDumps, *desired.userApps, plan)) return failure;
            plans.push_back(std::move(plan));
        }
    }

    bool drift = false;
    for (const KeyPlan& plan : plans) drift = drift || plan.Drift();
    if (check) {
        std::wstring text;
        for (const KeyPlan& plan : plans) text += DriftLines(plan);
        Out(drift ? text : L"The machine matches " + Shown(path) + L".\n");
        // Drift is reported through the exit code alone; the message stays empty because the text
        // has already been printed.
        return {drift ? kExitDrift : kExitSuccess, L""};
    }
    if (!drift) {
        Out(L"No change: the machine matches " + Shown(path) + L".\n");
        return {};
    }
    std::wstring text;
    // The table leaves out plans without drift, though WritePlans later receives all of them in
    // the order built above.
    for (const KeyPlan& plan : plans)
        if (plan.Drift()) text += PlanTable(plan, dryRun);
    Out(text);
    if (dryRun) {
        Out(L"Dry run: nothing written.\n");
        return {};
    }
    return WritePlans(plans);
}

} // namespace dumpcfg
