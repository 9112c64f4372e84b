#include "tools/dumpcfg/commands/Command.h"
#include "tools/dumpcfg/apply/DesiredState.h"
#include "tools/dumpcfg/output/ReportText.h"
#include "tools/dumpcfg/commands/Report.h"
#include "tools/dumpcfg/apply/StatePlans.h"
#include "tools/dumpcfg/apply/Unreached.h"
#include "tools/dumpcfg/commands/Writing.h"
#include "tools/dumpcfg/util/File.h"
#include "tools/dumpcfg/util/Text.h"

#include <algorithm>
#include <vector>

namespace dumpcfg {
namespace {

constexpr DWORD kLargestFile = 1024 * 1024;

// The whole file, or a failure; a file above 1 MiB is no desired state.
Failure ReadDesiredFile(const std::wstring& path, std::string& bytes) {
    BoundedRead read = ReadBounded(path, kLargestFile);
    // The causes are told apart in this order: a refused path is a usage error, a system error
    // keeps its code, and excess size makes the file invalid. The size is named only where it is
    // known. bytes is assigned after the last test, so a failure leaves the caller's string as it
    // was.
    if (!read.refused.empty()) return {kExitUsage, L"cannot read " + Shown(path) + L": " + read.refused};
    if (read.error != 0) return Win32Failure(L"cannot read " + Shown(path), read.error);
    if (read.tooLarge && read.sizeKnown)
        return {kExitInvalidFile,
                Shown(path) + L": larger than 1 MiB (" + std::to_wstring(read.size) + L" bytes); not a desired state"};
    if (read.tooLarge) return {kExitInvalidFile, Shown(path) + L": larger than 1 MiB; not a desired state"};
    bytes = std::move(read.bytes);
    return {};
}

// The file read and parsed, with force as ParseDesiredState takes it.
Failure ReadDesiredState(const std::wstring& path, bool force, DesiredState& desired) {
    std::string bytes;
    if (Failure failure = ReadDesiredFile(path, bytes)) return failure;
    std::wstring error;
    if (!ParseDesiredState(bytes, force, desired, error)) return {kExitInvalidFile, Shown(path) + L": " + error};
    return {};
}

// apply FILE: the desired state in the file; with --check only the drift.
class Apply final : public Command {
public:
    explicit Apply(CLI::App& cmd) {
        cmd.add_option("FILE", file_, "Desired state (JSON, schema version 1)")->required()->type_name("");
        cmd.add_flag("--check", check_, "Print the drift, write nothing; exit 0 when the machine matches, 1 when not");
        cmd.add_flag("--dry-run", dryRun_, "Print the plan; write nothing");
        cmd.add_flag("--force", force_, "Accept numbers outside the values Windows documents, and relative or non-local paths");
        AddJsonFlag(cmd);
    }

    Failure Run(const CLI::App&) override {
        const std::wstring path = FromUtf8(file_);
        TheReport().file = path;
        DesiredState desired;
        // A check writes nothing: any number the file gives is compared.
        if (Failure failure = ReadDesiredState(path, force_ || check_, desired)) return failure;
        // Checks and dry runs write nothing and need no lock.
        MachineLock lock;
        if (!check_ && !dryRun_)
            if (Failure failure = LockMachine(lock)) return failure;
        std::vector<KeyPlan> plans;
        if (Failure failure = PlanState(desired, plans)) return failure;
        return CheckOrWrite(path, plans);
    }

private:
    // What the plans come to: the drift (--check), nothing to write, or the write.
    Failure CheckOrWrite(const std::wstring& path, const std::vector<KeyPlan>& plans) const {
        Report& report = TheReport();
        report.check = check_;
        bool drift = false, differs = false;
        for (const KeyPlan& plan : plans) {
            drift = drift || plan.Drift();
            differs = differs || plan.Differs();
        }
        std::wstring differences;
        for (const KeyPlan& plan : plans) differences += DriftLines(plan);
        if (check_ || !drift) {
            report.plans = plans;
            report.Outcomes(check_ ? L"drift" : L"stays", L"matches", &KeyPlan::Differs);
        }
        if (check_) {
            report.Say(differs ? differences : L"The machine matches " + Shown(path) + L".\n");
            return {differs ? kExitDrift : kExitSuccess, L""};
        }
        const auto blocked = std::find_if(plans.begin(), plans.end(), [](const KeyPlan& plan) { return bool(plan.blocked); });
        if (blocked != plans.end()) return blocked->blocked;
        // A run that leaves a key the file asks to be gone did not reach the file's state.
        report.unreached = UnreachedKeys(plans, true);
        if (!drift) {
            report.Say(differs ? differences + L"Nothing to write: apply cannot make what differs (above).\n"
                               : L"No change: the machine matches " + Shown(path) + L".\n");
            return UnreachedFailure(report.unreached);
        }
        if (Failure failure = PlanAndWrite(report, plans, dryRun_)) return failure;
        return UnreachedFailure(report.unreached);
    }

    std::string file_;
    bool check_ = false, dryRun_ = false, force_ = false;
};

} // namespace

std::unique_ptr<Command> SetupApply(CLI::App& cmd) { return std::make_unique<Apply>(cmd); }

} // namespace dumpcfg
