/*
 * Builds the text a person reads after one crash test. Body opens with a line chosen by the
 * outcome and follows it with the evidence: what was tested, what was asked for and what the dump
 * held. Left adds a line for each thing that stays behind. CrashTestText joins the two, so those
 * last lines appear even for the outcomes where Body returns early.
 */
#include "tools/dumpcfg/output/CrashTestText.h"

#include "tools/dumpcfg/settings/DumpFlags.h"
#include "tools/dumpcfg/util/Text.h"

namespace dumpcfg {
namespace {

std::wstring Hex(uint64_t number) {
    // "0x", at most 16 digits and the terminator take 19 characters, so 24 are enough. Short
    // numbers are padded to eight digits: 5 becomes 0x00000005.
    wchar_t text[24];
    swprintf(text, 24, L"0x%08llX", static_cast<unsigned long long>(number));
    return text;
}

std::wstring Names(uint64_t flags) { return DumpFlagNames(static_cast<DWORD>(flags)); }

std::wstring Asked(const CrashTestResult& r) {
    std::wstring text = KindName(r.asked) + L" (DumpType " + std::to_wstring(r.asked.dumpType) + L", " + r.askedFrom;
    // Windows reads CustomDumpFlags only when DumpType is 0, so for other types the flags would
    // mislead.
    if (r.asked.dumpType == 0) text += L"; CustomDumpFlags " + Names(r.asked.customFlags);
    return text + L")";
}

std::wstring Whose(const CrashTestResult& r) {
    return r.image.empty() ? std::wstring(L"the global settings") : Shown(r.image) + L"'s settings";
}

std::wstring Left(const CrashTestResult& r) {
    std::wstring text;
    for (const LeftBehind& left : r.leftBehind) text += L"  left:   " + LeftBehindText(left) + L"\n";
    return text;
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
    // Returns at once: without the planned crash there is nothing to say about a dump, so the
    // tested and asked lines are left out.
    case CrashOutcome::NoCrash: return L"the canary did not crash as planned: " + Shown(r.detail) + L"\n";
    case CrashOutcome::Refused:
        text = L"refused: " + Shown(r.detail) + L"\n";
        // A refusal lists only what to do about each reason; the no-dump case below prints the
        // reason as well.
        for (const Reason& reason : r.reasons) text += L"  " + Shown(reason.fix) + L"\n";
        return text;
    }
    text += L"  tested: " + Whose(r) + (r.inPlace ? L", in place" : L", isolated") + L"; the canary crashed as " +
            Shown(r.canaryName) + L", process " + std::to_wstring(r.canary.report.processId) + L", thread " +
            std::to_wstring(r.canary.report.threadId) + L"\n";
    text += L"  asked:  " + Asked(r) + L"\n";
    // Must return before the lines below, which describe a dump that was found.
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
    // Extra flags need not spoil the match: they are labelled "more" when the kind still matches
    // and "extra" when it does not.
    if (r.verdict.kind.extra != 0)
        text += std::wstring(r.verdict.kind.matches ? L"  more:   " : L"  extra:  ") + Names(r.verdict.kind.extra) + L"\n";
    for (const std::wstring& fault : r.verdict.faults) text += L"  fault:  " + Shown(fault) + L"\n";
    text += r.dumpKept ? L"  kept the dump\n" : L"  deleted the dump\n";
    return text;
}

} // namespace

std::wstring LeftBehindText(const LeftBehind& left) {
    // An error of 0 means there is no code to show, so the text ends after the reason; 5 would add
    // " (error 5)".
    return Shown(left.path) + L": " + Shown(left.why) +
           (left.error != 0 ? L" (error " + std::to_wstring(left.error) + L")" : std::wstring());
}

std::wstring CrashTestText(const CrashTestResult& r) { return Body(r) + Left(r); }

} // namespace dumpcfg
