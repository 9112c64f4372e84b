// The result of dumpcfg test as text and as JSON: each outcome its own
// member, and only the members that belong to it.
#include "tools/dumpcfg/output/CrashTestJson.h"
#include "tools/dumpcfg/output/CrashTestText.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dumpcfg::CrashOutcome;
using dumpcfg::CrashTestResult;

// Fills the dump's path and facts for each outcome, even for those without a dump, so a renderer
// that prints whatever is set instead of going by the outcome is caught by the member checks.
CrashTestResult Result(CrashOutcome outcome) {
    CrashTestResult r;
    r.outcome = outcome;
    r.image = L"MyAgent.exe";
    r.canaryName = L"dumpcfg-canary-1-2.exe";
    r.canary.report = {1234, 56};
    // DumpType 0 with custom flags 0x6, which is MiniDumpWithFullMemory (0x2) plus
    // MiniDumpWithHandleData (0x4).
    r.asked = {0, 0x6};
    r.askedFrom = L"own";
    r.folder = L"C:\\Temp\\dumps";
    r.timeoutSeconds = 5;
    r.dumpPath = L"C:\\Temp\\dumps\\dumpcfg-canary-1-2.exe.1234.dmp";
    // The dump has 0x2 of the 0x6 asked, so 0x4 is what it lacks.
    r.facts.flags = 0x2;
    r.facts.hasException = r.facts.hasProcessId = true;
    r.facts.exceptionThread = 56;
    r.facts.exceptionCode = 0xC0000005;
    r.facts.processId = 1234;
    // The verdict is set by hand, not computed from the facts: 0x4 is the flag the renderers must
    // report as missing. The other outcomes keep the default verdict, although the flags in facts
    // and asked differ there too.
    if (outcome == CrashOutcome::OtherKind) r.verdict.kind = {false, 0x4, 0};
    // Refused gets both reasons and a detail, NoDump only reasons and NoCrash only a detail,
    // matching the members listed for them in kCases.
    if (outcome == CrashOutcome::NoDump || outcome == CrashOutcome::Refused) r.reasons.push_back({"folderMissing", L"w", L"f"});
    if (outcome == CrashOutcome::NoCrash || outcome == CrashOutcome::Refused) r.detail = L"why";
    return r;
}

// One row for each outcome. The member is both the value of "outcome" and the key of the object
// that holds its details.
struct RenderCase {
    CrashOutcome outcome;
    const char* member;
    const char* firstLine;
    std::vector<const char*> members;   // inside the outcome's member
};

class RenderTable : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderTable, OneMemberPerOutcome) {
    const RenderCase& c = GetParam();
    const CrashTestResult r = Result(c.outcome);
    const auto json = dumpcfg::CrashTestJson(r);
    EXPECT_EQ(json["version"], 1);
    EXPECT_EQ(json["outcome"], c.member);
    EXPECT_EQ(json["image"], "MyAgent.exe");
    // Exactly one of the five keys may be present, and it must be the one that "outcome" names.
    for (const char* other : {"configured", "otherKind", "noDump", "noCrash", "refused"})
        EXPECT_EQ(json.contains(other), std::string(other) == c.member) << other;
    std::vector<std::string> members;
    for (const auto& item : json[c.member].items()) members.push_back(item.key());
    // The expected keys are not in alphabetical order, so this also pins the order in which the
    // members are written.
    EXPECT_EQ(members, std::vector<std::string>(c.members.begin(), c.members.end()));
    EXPECT_EQ(json["leftBehind"], nlohmann::ordered_json::array());
    const std::wstring text = dumpcfg::CrashTestText(r);
    // Only the beginning of the text is compared, so firstLine may stop early, as the Configured
    // row does after the folder. Narrowing unit by unit is enough for this ASCII text.
    EXPECT_EQ(std::string(text.begin(), text.begin() + static_cast<long>(std::string(c.firstLine).size())), c.firstLine);
    // Result leaves leftBehind empty: JSON then still has the key with an empty array, while the
    // text has no such line at all.
    EXPECT_EQ(text.find(L"left:"), std::wstring::npos);
}

const RenderCase kCases[] = {
    {CrashOutcome::Configured, "configured", "dump written as configured: C:\\Temp\\dumps\\",
     {"path", "kept", "flags", "flagNames", "processId", "threadId", "exceptionCode", "exceptionAddress",
      "flagsWithoutStream"}},
    {CrashOutcome::OtherKind, "otherKind", "dump written, but not as configured",
     {"path", "kept", "flags", "flagNames", "processId", "threadId", "exceptionCode", "exceptionAddress",
      "flagsWithoutStream", "missingFlags", "extraFlags", "faults"}},
    {CrashOutcome::NoDump, "noDump", "no dump within 5 s in C:\\Temp\\dumps", {"timeoutSeconds", "reasons"}},
    {CrashOutcome::NoCrash, "noCrash", "the canary did not crash as planned: why", {"detail"}},
    {CrashOutcome::Refused, "refused", "refused: why", {"detail", "reasons"}},
};

// The member doubles as the test's name, so it must be unique in the table and made of characters
// gtest accepts in a name.
INSTANTIATE_TEST_SUITE_P(Table, RenderTable, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.member); });

TEST(Render, OtherKindNamesTheFlagsThatDiffer) {
    const CrashTestResult r = Result(CrashOutcome::OtherKind);
    EXPECT_EQ(dumpcfg::CrashTestJson(r)["otherKind"]["missingFlags"], "MiniDumpWithHandleData");
    const std::wstring text = dumpcfg::CrashTestText(r);
    EXPECT_NE(text.find(L"missing: MiniDumpWithHandleData"), std::wstring::npos);
    // The asked line shows the number of the dump type, where the setting came from (askedFrom,
    // here "own") and both flags of 0x6 by name.
    EXPECT_NE(text.find(L"asked:  custom (DumpType 0, own; CustomDumpFlags MiniDumpWithFullMemory|MiniDumpWithHandleData)"),
              std::wstring::npos);
}

// What the run made and could not take away: last in the text, each with
// why, and in JSON whatever the outcome.
TEST(Render, WhatStaysIsNamedLast) {
    for (const CrashOutcome outcome : {CrashOutcome::Configured, CrashOutcome::NoDump, CrashOutcome::NoCrash,
                                       CrashOutcome::Refused}) {
        CrashTestResult r = Result(outcome);
        // ERROR_DIR_NOT_EMPTY is 145, the number expected below. The second entry has error 0,
        // meaning no system error: the text then omits the "(error N)" part and JSON gives null.
        r.leftBehind = {{L"C:\\Temp\\w\\dumps", ERROR_DIR_NOT_EMPTY, L"it holds what the run did not make"},
                        {L"C:\\Temp\\w\\x\u202E.exe", 0, L"it is a link now"}};
        const std::wstring text = dumpcfg::CrashTestText(r);
        // U+202E reverses the display order of what follows it, so the text must spell it out as
        // <U+202E> and not pass it to the console.
        const std::wstring tail = L"  left:   C:\\Temp\\w\\dumps: it holds what the run did not make (error 145)\n"
                                  L"  left:   C:\\Temp\\w\\x<U+202E>.exe: it is a link now\n";
        // Must stop the test here: with a shorter text the unsigned subtraction below would wrap
        // and substr would throw.
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << std::string(text.begin(), text.end());
        const auto json = dumpcfg::CrashTestJson(r)["leftBehind"];
        ASSERT_EQ(json.size(), 2u);
        EXPECT_EQ(json[0]["path"], "C:\\Temp\\w\\dumps");
        EXPECT_EQ(json[0]["error"], 145);
        EXPECT_EQ(json[0]["why"], "it holds what the run did not make");
        EXPECT_TRUE(json[1]["error"].is_null());
    }
}

} // namespace
