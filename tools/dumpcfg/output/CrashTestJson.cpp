/*
 * Turns the result of a crash test into a JSON document. CrashTestJson writes the fields common to
 * all outcomes, then returns as soon as an outcome has no more to tell: refused and no-crash
 * first, then no-dump, and last the outcomes that have a dump to describe. Each of these returns
 * includes the leftBehind list. CrashTestDocument adds the exit status and makes the text. The
 * ordered type keeps insertion order, so moving a statement moves its key in the output.
 */
#include "tools/dumpcfg/output/CrashTestJson.h"

#include "tools/dumpcfg/settings/DumpFlags.h"
#include "tools/dumpcfg/util/Text.h"

#include <algorithm>
#include <iterator>

namespace dumpcfg {
namespace {

// Names cover the low 32 bits only; CrashTestJson writes the dump's flags as a number next to
// their names.
std::wstring Names(uint64_t flags) { return DumpFlagNames(static_cast<DWORD>(flags)); }

nlohmann::ordered_json Reasons(const std::vector<Reason>& reasons) {
    // Starting from array() makes an empty list print as [] and not as null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    std::transform(reasons.begin(), reasons.end(), std::back_inserter(list), [](const Reason& reason) {
        return nlohmann::ordered_json{{"id", reason.id}, {"what", ToUtf8(reason.what)}, {"fix", ToUtf8(reason.fix)}};
    });
    return list;
}

// Null stands for "not known", which keeps a real 0 distinct from a missing value.
nlohmann::ordered_json Number(bool known, unsigned long value) {
    return known ? nlohmann::ordered_json(value) : nlohmann::ordered_json();
}

nlohmann::ordered_json LeftJson(const CrashTestResult& r) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // An error of 0 is written as null, so a number in that field is an actual error code.
    std::transform(r.leftBehind.begin(), r.leftBehind.end(), std::back_inserter(list), [](const LeftBehind& left) {
        return nlohmann::ordered_json{{"path", ToUtf8(left.path)},
                                      {"error", left.error != 0 ? nlohmann::ordered_json(left.error) : nlohmann::ordered_json()},
                                      {"why", ToUtf8(left.why)}};
    });
    return list;
}

} // namespace

nlohmann::ordered_json CrashTestJson(const CrashTestResult& r) {
    nlohmann::ordered_json json{{"version", 1}, {"outcome", OutcomeName(r.outcome)},
                                {"mode", r.inPlace ? "inPlace" : "isolated"},
                                {"image", r.image.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(ToUtf8(r.image))}};
    nlohmann::ordered_json details;
    // Both outcomes give a detail text, but only a refusal has reasons.
    if (r.outcome == CrashOutcome::Refused) {
        details = {{"detail", ToUtf8(r.detail)}, {"reasons", Reasons(r.reasons)}};
    } else if (r.outcome == CrashOutcome::NoCrash) {
        details = {{"detail", ToUtf8(r.detail)}};
    }
    if (r.outcome == CrashOutcome::Refused || r.outcome == CrashOutcome::NoCrash) {
        // The details sit under the outcome's own name, so a reader can take the "outcome" string
        // as the key to look up.
        json[OutcomeName(r.outcome)] = details;
        json["leftBehind"] = LeftJson(r);
        return json;
    }
    json["canary"] = {{"name", ToUtf8(r.canaryName)},
                      {"processId", r.canary.report.processId},
                      {"threadId", r.canary.report.threadId}};
    // Custom flags mean something only with dump type 0; for type 2, say, customDumpFlags is null.
    json["asked"] = {{"kind", ToUtf8(KindName(r.asked))},
                     {"dumpType", r.asked.dumpType},
                     {"customDumpFlags", Number(r.asked.dumpType == 0, r.asked.customFlags)},
                     {"from", ToUtf8(r.askedFrom)}};
    json["folder"] = ToUtf8(r.folder);
    if (r.outcome == CrashOutcome::NoDump) {
        json["noDump"] = {{"timeoutSeconds", r.timeoutSeconds}, {"reasons", Reasons(r.reasons)}};
        json["leftBehind"] = LeftJson(r);
        return json;
    }
    // The process id has a presence flag of its own, while thread id, exception code and address
    // all hang on hasException: a dump without an exception record shows those three as null.
    details = {{"path", ToUtf8(r.dumpPath)},
               {"kept", r.dumpKept},
               {"flags", r.facts.flags},
               {"flagNames", ToUtf8(Names(r.facts.flags))},
               {"processId", Number(r.facts.hasProcessId, r.facts.processId)},
               {"threadId", Number(r.facts.hasException, r.facts.exceptionThread)},
               {"exceptionCode", Number(r.facts.hasException, r.facts.exceptionCode)},
               {"exceptionAddress", r.facts.hasException ? nlohmann::ordered_json(r.facts.exceptionAddress)
                                                         : nlohmann::ordered_json()},
               {"flagsWithoutStream", ToUtf8(r.verdict.flagsWithoutStream != 0 ? Names(r.verdict.flagsWithoutStream) : L"")}};
    // Only this outcome tells how the dump differs from the kind asked for. A zero mask becomes an
    // empty string and is not passed to Names.
    if (r.outcome == CrashOutcome::OtherKind) {
        details["missingFlags"] = ToUtf8(r.verdict.kind.missing != 0 ? Names(r.verdict.kind.missing) : L"");
        details["extraFlags"] = ToUtf8(r.verdict.kind.extra != 0 ? Names(r.verdict.kind.extra) : L"");
        nlohmann::ordered_json faults = nlohmann::ordered_json::array();
        std::transform(r.verdict.faults.begin(), r.verdict.faults.end(), std::back_inserter(faults),
                       [](const std::wstring& fault) { return nlohmann::ordered_json(ToUtf8(fault)); });
        details["faults"] = faults;
    }
    json[OutcomeName(r.outcome)] = details;
    json["leftBehind"] = LeftJson(r);
    return json;
}

std::string CrashTestDocument(const CrashTestResult& result, int exitCode) {
    nlohmann::ordered_json doc = CrashTestJson(result);
    doc["exit"] = {{"code", exitCode}, {"meaning", ToUtf8(ExitMeaning(exitCode))}};
    // dump throws on strings that are not valid UTF-8, which is why wide text goes through ToUtf8
    // before it is stored.
    return doc.dump(2) + "\n";
}

} // namespace dumpcfg
