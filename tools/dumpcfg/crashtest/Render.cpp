#include "tools/dumpcfg/crashtest/Render.h"

#include "tools/dumpcfg/settings/DumpFlags.h"
#include "tools/dumpcfg/util/Text.h"

#include <algorithm>
#include <iterator>

namespace dumpcfg {
namespace {

// Pads to eight digits, so 5 gives 0x00000005. A full 64-bit number takes 2 + 16 characters and
// the terminator, which fits the 24.
std::wstring Hex(uint64_t number) {
    wchar_t text[24];
    swprintf(text, 24, L"0x%08llX", static_cast<unsigned long long>(number));
    return text;
}

// Names only the low 32 bits, since the cast narrows the number to a DWORD.
std::wstring Names(uint64_t flags) { return DumpFlagNames(static_cast<DWORD>(flags)); }

std::wstring Asked(const CrashTestResult& r) {
    std::wstring text = KindName(r.asked) + L" (DumpType " + std::to_wstring(r.asked.dumpType) + L", " + r.askedFrom;
    // Custom flags have a meaning only with DumpType 0, so other types leave them out; the JSON
    // form gives null for them there.
    if (r.asked.dumpType == 0) text += L"; CustomDumpFlags " + Names(r.asked.customFlags);
    return text + L")";
}

std::wstring Whose(const CrashTestResult& r) {
    return r.image.empty() ? std::wstring(L"the global settings") : Shown(r.image) + L"'s settings";
}

// Starts from an explicit array, so that no reasons give [] and not null.
nlohmann::ordered_json Reasons(const std::vector<Reason>& reasons) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    std::transform(reasons.begin(), reasons.end(), std::back_inserter(list), [](const Reason& reason) {
        return nlohmann::ordered_json{{"id", reason.id}, {"what", ToUtf8(reason.what)}, {"fix", ToUtf8(reason.fix)}};
    });
    return list;
}

// A default-constructed JSON value is null, which lets a reader tell an unknown number from a real
// 0.
nlohmann::ordered_json Number(bool known, unsigned long value) {
    return known ? nlohmann::ordered_json(value) : nlohmann::ordered_json();
}

std::wstring Left(const CrashTestResult& r) {
    std::wstring text;
    for (const LeftBehind& left : r.leftBehind) text += L"  left:   " + LeftBehindText(left) + L"\n";
    return text;
}

nlohmann::ordered_json LeftJson(const CrashTestResult& r) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    std::transform(r.leftBehind.begin(), r.leftBehind.end(), std::back_inserter(list), [](const LeftBehind& left) {
        return nlohmann::ordered_json{{"path", ToUtf8(left.path)},
                                      {"error", left.error != 0 ? nlohmann::ordered_json(left.error) : nlohmann::ordered_json()},
                                      {"why", ToUtf8(left.why)}};
    });
    return list;
}

std::wstring Body(const CrashTestResult& r) {
    std::wstring text;
    const std::wstring dump = Shown(r.dumpPath);
    switch (r.outcome) {
    case CrashOutcome::Configured:
        text = L"dump written as configured: " + dump + L"\n";
        break;
    case CrashOutcome::OtherKind:
        text = L"dump written, but not as configured: " + dump + L"\n";
        break;
    case CrashOutcome::NoDump:
        text = L"no dump within " + std::to_wstring(r.timeoutSeconds) + L" s in " + Shown(r.folder) + L"\n";
        break;
    case CrashOutcome::NoCrash: return L"the canary did not crash as planned: " + Shown(r.detail) + L"\n";
    case CrashOutcome::Refused:
        text = L"refused: " + Shown(r.detail) + L"\n";
        for (const Reason& reason : r.reasons) text += L"  " + Shown(reason.fix) + L"\n";
        return text;
    }
    text += L"  tested: " + Whose(r) + (r.inPlace ? L", in place" : L", isolated") + L"; the canary crashed as " +
            Shown(r.canaryName) + L", process " + std::to_wstring(r.canary.report.processId) + L", thread " +
            std::to_wstring(r.canary.report.threadId) + L"\n";
    text += L"  asked:  " + Asked(r) + L"\n";
    if (r.outcome == CrashOutcome::NoDump) {
        if (r.reasons.empty()) text += L"  no reason the tool can see\n";
        for (const Reason& reason : r.reasons)
            text += L"  reason: " + Shown(reason.what) + L"\n          " + Shown(reason.fix) + L"\n";
        return text;
    }
    text += L"  found:  flags " + Names(r.facts.flags) + L"; exception " + Hex(r.facts.exceptionCode) + L" at " +
            Hex(r.facts.exceptionAddress) + L" on thread " + std::to_wstring(r.facts.exceptionThread) + L", process " +
            std::to_wstring(r.facts.processId) + L"\n";
    if (r.verdict.flagsWithoutStream != 0)
        text += L"  not written by the crash handler (no stream): " + Names(r.verdict.flagsWithoutStream) + L"\n";
    if (r.verdict.kind.missing != 0) text += L"  missing: " + Names(r.verdict.kind.missing) + L"\n";
    if (r.verdict.kind.extra != 0)
        text += std::wstring(r.verdict.kind.matches ? L"  more:   " : L"  extra:  ") + Names(r.verdict.kind.extra) + L"\n";
    for (const std::wstring& fault : r.verdict.faults) text += L"  fault:  " + Shown(fault) + L"\n";
    text += r.dumpKept ? L"  kept the dump\n" : L"  deleted the dump\n";
    return text;
}

} // namespace

std::wstring LeftBehindText(const LeftBehind& left) {
    return Shown(left.path) + L": " + Shown(left.why) +
           (left.error != 0 ? L" (error " + std::to_wstring(left.error) + L")" : std::wstring());
}

std::wstring CrashTestText(const CrashTestResult& r) { return Body(r) + Left(r); }

nlohmann::ordered_json CrashTestJson(const CrashTestResult& r) {
    nlohmann::ordered_json json{{"version", 1}, {"outcome", OutcomeName(r.outcome)},
                                {"mode", r.inPlace ? "inPlace" : "isolated"},
                                {"image", r.image.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(ToUtf8(r.image))}};
    nlohmann::ordered_json details;
    if (r.outcome == CrashOutcome::Refused) {
        details = {{"detail", ToUtf8(r.detail)}, {"reasons", Reasons(r.reasons)}};
    } else if (r.outcome == CrashOutcome::NoCrash) {
        details = {{"detail", ToUtf8(r.detail)}};
    }
    if (r.outcome == CrashOutcome::Refused || r.outcome == CrashOutcome::NoCrash) {
        json[OutcomeName(r.outcome)] = details;
        json["leftBehind"] = LeftJson(r);
        return json;
    }
    json["canary"] = {{"name", ToUtf8(r.canaryName)},
                      {"processId", r.canary.report.processId},
                      {"threadId", r.canary.report.threadId}};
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

} // namespace dumpcfg
