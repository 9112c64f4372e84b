/*
 * Turns the report of one run and its exit status into a single JSON document. ReportJson passes
 * each plan to PlanJson, the outcomes to KeysJson and the warnings to FindingJson, and adds the
 * exit code with its meaning. Top-level members with nothing to say are written as null or [], so
 * the same names are there each time; only "unreached" is left out when empty.
 */
#include "tools/dumpcfg/output/ReportJson.h"

#include "tools/dumpcfg/apply/PlanText.h"
#include "tools/dumpcfg/output/FindingsJson.h"
#include "tools/dumpcfg/settings/ValueJson.h"
#include "tools/dumpcfg/util/Text.h"

#include <algorithm>
#include <iterator>

namespace dumpcfg {
namespace {

// Null stands for a value that is absent, so a value about to be created has a null "before" and
// one about to be deleted a null "after".
OrderedJson ValueOrNull(const std::wstring& name, const std::optional<RawValue>& value) {
    return value ? ShownJson(name, *value) : OrderedJson(nullptr);
}

OrderedJson PlanJson(const KeyPlan& plan) {
    OrderedJson json;
    json["key"] = ToUtf8(Shown(plan.Shown()));
    json["exists"] = plan.before.exists;
    // True only when the key would really be made: a plan that asks for a key which already exists
    // gives false.
    json["createKey"] = plan.createKey && !plan.before.exists;
    // Covers both ways to remove a key. It tells what was asked for, not that the key will go: for
    // the same plan PlanTable can print that the key stays because of what it holds.
    json["removeKey"] = plan.removeKey || plan.RemovesThroughDll();
    json["drift"] = plan.Drift();
    OrderedJson values = OrderedJson::array();
    for (const ValueStep& step : plan.values) {
        OrderedJson value;
        value["name"] = ToUtf8(step.field->name);
        value["before"] = ValueOrNull(step.field->name, step.before);
        value["after"] = ValueOrNull(step.field->name, step.after);
        // Fields are listed whether or not they change, so this member tells the two apart.
        value["changes"] = step.Changes();
        values.push_back(value);
    }
    json["values"] = values;
    // Values outside the fields and keys below, each that changes.
    OrderedJson others = OrderedJson::array(), subkeys = OrderedJson::array();
    for (const OtherStep& step : OtherRows(plan)) {
        // Unlike the fields above, unchanged rows are skipped, which is why these rows carry no
        // "changes".
        if (!step.Changes()) continue;
        OrderedJson row;
        row["subkey"] = ToUtf8(Shown(step.subkey));
        // A row about a key has no value, only its existence before and after. A key to be created
        // gives "exists": false and "existsAfter": true.
        if (step.keyStep) {
            row["exists"] = step.existed;
            row["existsAfter"] = step.exists;
            subkeys.push_back(row);
            continue;
        }
        row["name"] = ToUtf8(Shown(step.name));
        row["before"] = ValueOrNull(step.name, step.before);
        row["after"] = ValueOrNull(step.name, step.after);
        others.push_back(row);
    }
    json["otherValues"] = others;
    json["subkeys"] = subkeys;
    return json;
}

// The return after the switch serves Unchanged and would also catch a state outside the
// enumeration.
const char* StateName(KeyOutcome::State state) {
    switch (state) {
    case KeyOutcome::State::Written: return "written";
    case KeyOutcome::State::Failed: return "failed";
    case KeyOutcome::State::Unchanged: break;
    }
    return "unchanged";
}

const char* RollbackName(RollbackOutcome::State state) {
    switch (state) {
    case RollbackOutcome::State::AbsentAsBefore: return "absent as before";
    case RollbackOutcome::State::NothingChanged: return "nothing changed";
    case RollbackOutcome::State::Restored: return "restored";
    case RollbackOutcome::State::Failed: break;
    }
    // Shared by Failed and anything unlisted, so an unknown state is never reported as a
    // successful rollback.
    return "failed";
}

OrderedJson KeysJson(const Report& report) {
    OrderedJson keys = OrderedJson::array();
    // Once there is a write result, it alone supplies the outcomes and report.keys is not looked
    // at; that list serves runs that wrote nothing.
    if (report.written) {
        for (const KeyOutcome& key : report.written->keys) {
            OrderedJson item;
            item["key"] = ToUtf8(Shown(key.shown));
            item["outcome"] = StateName(key.state);
            // The step and code go only with a failure, so a reader should test the outcome before
            // asking for them.
            if (key.state == KeyOutcome::State::Failed) {
                item["step"] = ToUtf8(Shown(key.operation));
                item["code"] = key.code;
            }
            keys.push_back(item);
        }
        // Rollbacks follow all key outcomes as entries of their own. A key found in both lists
        // therefore appears twice, for example first as "written" and later as "rolled back:
        // restored", and the later entry tells how it ended.
        for (const RollbackOutcome& rollback : report.written->rollbacks) {
            OrderedJson item;
            item["key"] = ToUtf8(Shown(rollback.shown));
            item["outcome"] = std::string("rolled back: ") + RollbackName(rollback.state);
            if (!rollback.Ok()) {
                item["step"] = ToUtf8(Shown(rollback.operation));
                item["code"] = rollback.code;
            }
            keys.push_back(item);
        }
        return keys;
    }
    for (const auto& [key, outcome] : report.keys) {
        OrderedJson item;
        item["key"] = ToUtf8(Shown(key));
        item["outcome"] = ToUtf8(outcome);
        keys.push_back(item);
    }
    return keys;
}

} // namespace

std::string ReportJson(const Report& report, const Failure& result) {
    OrderedJson doc;
    doc["version"] = 1;
    doc["command"] = report.command.empty() ? OrderedJson(nullptr) : OrderedJson(report.command);
    doc["dryRun"] = report.dryRun;
    doc["check"] = report.check;
    doc["file"] = report.file.empty() ? OrderedJson(nullptr) : OrderedJson(ToUtf8(Shown(report.file)));
    OrderedJson plan = OrderedJson::array();
    std::transform(report.plans.begin(), report.plans.end(), std::back_inserter(plan), PlanJson);
    doc["plan"] = plan;
    doc["keys"] = KeysJson(report);
    OrderedJson warnings = OrderedJson::array();
    std::transform(report.warnings.begin(), report.warnings.end(), std::back_inserter(warnings), FindingJson);
    doc["warnings"] = warnings;
    // Present only when a key that should be gone is left. Each entry names the subkeys and values
    // that hold the key and, in "reach", text passed on as it stands.
    if (!report.unreached.empty()) {
        OrderedJson unreached = OrderedJson::array();
        for (const Unreached& key : report.unreached) {
            OrderedJson item, held;
            item["key"] = ToUtf8(Shown(key.key));
            OrderedJson subkeys = OrderedJson::array(), values = OrderedJson::array();
            // Names are escaped by Shown before they become UTF-8, as elsewhere in this document.
            const auto shown = [](const std::wstring& name) { return OrderedJson(ToUtf8(Shown(name))); };
            std::transform(key.subkeys.begin(), key.subkeys.end(), std::back_inserter(subkeys), shown);
            std::transform(key.values.begin(), key.values.end(), std::back_inserter(values), shown);
            held["subkeys"] = subkeys;
            held["values"] = values;
            item["heldBy"] = held;
            item["reach"] = ToUtf8(key.reach);
            unreached.push_back(item);
        }
        doc["unreached"] = unreached;
    }
    OrderedJson exit;
    // The code comes from the result passed in, not from the report, so the caller must settle the
    // exit status before this call.
    exit["code"] = result.exitCode;
    exit["meaning"] = ToUtf8(ExitMeaning(result.exitCode));
    doc["exit"] = exit;
    doc["message"] = result.message.empty() ? OrderedJson(nullptr) : OrderedJson(ToUtf8(Shown(result.message)));
    return doc.dump(2) + "\n";
}

} // namespace dumpcfg
