// Plans made in process from snapshots the tests write down: what a command
// or a file plans for a key as it stands, and what the plan says it does.
#include "tests/support/CaseName.h"
#include "tools/dumpcfg/apply/DesiredState.h"
#include "tools/dumpcfg/apply/Plan.h"
#include "tools/dumpcfg/output/ReportText.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace dumpcfg;

// Cuts each wide character down to one char with no UTF-8 conversion, so text outside ASCII comes
// out garbled. That is enough here because the result goes only into failure messages;
// expectations compare the wide strings themselves.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Builds a key that stands, with its subkeys given by name only. The trees below them are left
// unset, so a listed subkey counts as not read; AppSnapshot() fills them in, and a test that needs
// an absent key builds its KeySnapshot by hand.
KeySnapshot Snapshot(const wchar_t* path, std::vector<NamedValue> values, std::vector<std::wstring> subkeys = {}) {
    KeySnapshot key;
    key.path = path;
    key.exists = true;
    key.values = std::move(values);
    key.subkeys = std::move(subkeys);
    return key;
}

// The reference points into plan.values, so it holds only while the plan lives and is not planned
// again. A missing step throws, which fails the test at once instead of handing back something to
// dereference.
const ValueStep& StepOf(const KeyPlan& plan, const wchar_t* name) {
    for (const ValueStep& step : plan.values)
        if (SameName(step.field->name, name)) return step;
    throw std::logic_error("no step for that value");
}

// A plain substring search over the whole table, so the text decides how strict the check is. A
// closing newline pins the end of the line: "the key is removed\n" does not match a line that goes
// on with ", and with it Other".
bool Says(const KeyPlan& plan, const wchar_t* line) {
    return PlanTable(plan, false).find(line) != std::wstring::npos;
}

struct StopRow {
    const char* name;
    std::vector<NamedValue> values;
    std::vector<std::wstring> subkeys;
    // Expected of both Drift() and CallsDll(): a stop that changes something goes through the DLL,
    // and one with nothing to change makes no call.
    bool drift;
    const wchar_t* says;
};

class StopPlan : public ::testing::TestWithParam<StopRow> {};

// user-apps --stop: the global values go; the key goes only when no
// application's subkey is left, and the plan says which.
TEST_P(StopPlan, SaysWhatStopping) {
    KeyPlan plan;
    // The desired state is empty, so whatever the plan changes comes from StopKey() and the
    // snapshot alone.
    const Failure failure = PlanKey(StopKey(), Snapshot(kLocalDumpsKey, GetParam().values, GetParam().subkeys), {}, plan);
    ASSERT_FALSE(failure) << Narrow(failure.message);
    EXPECT_EQ(plan.Drift(), GetParam().drift);
    EXPECT_EQ(plan.CallsDll(), GetParam().drift);
    EXPECT_TRUE(Says(plan, GetParam().says)) << Narrow(PlanTable(plan, false));
    // Holds for the rows without drift too: whether or not the key itself stays, no step may leave
    // a value behind.
    for (const ValueStep& step : plan.values) EXPECT_FALSE(step.after) << Narrow(step.field->name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopPlan,
    ::testing::Values(
        StopRow{"ValuesAndAnApplicationLeft", {{L"DumpCount", RawValue::Dword(3)}}, {L"a.exe"}, true,
                L"the key stays: it holds applications' subkeys"},
        StopRow{"OnlyAnApplicationLeft", {}, {L"a.exe"}, false, L"the key stays: it holds applications' subkeys"},
        StopRow{"ValuesAlone", {{L"DumpCount", RawValue::Dword(3)}}, {}, true, L"the key is removed\n"},
        StopRow{"EmptyKey", {}, {}, true, L"the key is removed\n"},
        StopRow{"OtherValuesGoWithIt", {{L"Other", RawValue::Dword(1)}}, {}, true, L"the key is removed, and with it Other"}),
    vyrtest::CaseName());

// Trees nest through the subkeys argument: Tree(L"child", {}, {Tree(L"deeper", {})}) is child with
// child\deeper below it. The link flag marks a key that stands as a registry link.
KeyTree Tree(const wchar_t* name, std::vector<NamedValue> values, std::vector<KeyTree> subkeys = {}, bool link = false) {
    KeyTree tree;
    tree.name = name;
    tree.values = std::move(values);
    tree.subkeys = std::move(subkeys);
    tree.link = link;
    return tree;
}

KeySnapshot AppSnapshot(std::vector<NamedValue> values, std::vector<KeyTree> trees) {
    KeySnapshot key = Snapshot(L"LocalDumps\\a.exe", std::move(values));
    // The names are copied before the trees are moved on the next line; in the other order this
    // loop would run over an emptied vector and subkeys would no longer agree with trees.
    for (const KeyTree& tree : trees) key.subkeys.push_back(tree.name);
    key.trees = std::move(trees);
    // Set even when there are no trees, so that "read, and nothing below" stays distinct from "not
    // read", which blocks a removal when subkeys are listed.
    key.treesRead = true;
    return key;
}

// Removing a subkey takes the keys below it, which the plan read for a
// rollback; one it did not read, or a link below, is refused before anything
// is written.
TEST(AppPlan, RemovingASubkeyTakesTheKeysBelowButNeverALink) {
    DesiredKey desired;
    desired.removeKey = true;
    // One plan serves all three calls, so the later expectations also rest on PlanKey replacing
    // what the call before left in it: the second leaves a block for ERROR_DIR_NOT_EMPTY, and the
    // third must show the one for the link instead.
    KeyPlan plan;
    plan.app = L"a.exe";
    ASSERT_FALSE(PlanKey(AppKey(), AppSnapshot({}, {Tree(L"child", {}, {Tree(L"deeper", {})})}), desired, plan));
    EXPECT_FALSE(plan.blocked) << Narrow(plan.blocked.message);
    EXPECT_TRUE(plan.Drift());
    EXPECT_TRUE(plan.RemovesThroughDll());

    // Snapshot() lists child without its tree. PlanKey still returns no failure: the refusal is
    // recorded in plan.blocked, apart from the returned Failure, so both have to be looked at.
    ASSERT_FALSE(PlanKey(AppKey(), Snapshot(L"LocalDumps\\a.exe", {}, {L"child"}), desired, plan));
    EXPECT_EQ(plan.blocked.exitCode, Win32Exit(ERROR_DIR_NOT_EMPTY)) << "not read: nothing to roll back to";

    // The link sits two levels down, below an ordinary key, so looking only at the direct subkeys
    // would miss it. The message has to give its path from the application's subkey, child\link.
    ASSERT_FALSE(PlanKey(AppKey(), AppSnapshot({}, {Tree(L"child", {}, {Tree(L"link", {}, {}, true)})}), desired, plan));
    EXPECT_TRUE(plan.Differs());
    EXPECT_EQ(plan.blocked.exitCode, Win32Exit(kStoppedOnLink)) << Narrow(plan.blocked.message);
    EXPECT_NE(plan.blocked.message.find(L"child\\link"), std::wstring::npos) << Narrow(plan.blocked.message);
}

struct OthersRow {
    const char* name;
    std::vector<NamedValue> stored;
    std::vector<KeyTree> below;
    const char* file;   // of one application, a.exe
    bool drift;
    std::vector<const wchar_t*> says;   // lines of the plan, runs of blanks as one
    // The plain Win32 code, before Win32Exit() is applied; 0 means the plan is not blocked. It
    // comes last with a default so that most rows can leave it out.
    unsigned long blocked = 0;
};

// Takes out one blank per pass until no two stand together, so "a", four blanks, "b" needs three
// passes. The table and the expected lines both go through it, which frees the rows from the
// table's column widths; newlines are kept and still pin the end of a line.
std::wstring OneBlank(std::wstring text) {
    for (size_t at; (at = text.find(L"  ")) != std::wstring::npos;) text.erase(at, 1);
    return text;
}

class OthersPlan : public ::testing::TestWithParam<OthersRow> {};

// What the file asks of the values outside the fields and the keys below, as
// planned against what stands: given lists are complete, left out ones stay.
TEST_P(OthersPlan, PlansEachValueAndKeyThatChanges) {
    DesiredState state;
    std::wstring error;
    ASSERT_TRUE(ParseDesiredState(GetParam().file, false, state, error))
        << Narrow(error);
    KeyPlan plan;
    plan.app = L"a.exe";
    // The desired state comes from the parser rather than being built by hand, so each row covers
    // the file's wording and the planning together. at(0) takes the one application the row's file
    // names.
    ASSERT_FALSE(PlanKey(AppKey(), AppSnapshot(GetParam().stored, GetParam().below), state.apps.at(0).second, plan));
    const std::wstring table = OneBlank(PlanTable(plan, false));
    EXPECT_EQ(plan.Drift(), GetParam().drift) << Narrow(table);
    for (const wchar_t* line : GetParam().says) EXPECT_NE(table.find(OneBlank(line)), std::wstring::npos) << Narrow(line) << "\n" << Narrow(table);
    // Zero is handled apart on both sides, so "not blocked" compares as 0 with 0 and Win32Exit()
    // is applied only to a real code.
    EXPECT_EQ(plan.blocked ? plan.blocked.exitCode : 0, GetParam().blocked ? Win32Exit(GetParam().blocked) : 0);
    if (!GetParam().drift) {
        EXPECT_EQ(DriftLines(plan), L"") << Narrow(DriftLines(plan));
    }
}

// An empty object and a missing member differ at each level. In ValuesOfAKeyBelowLeftOut, s has
// "subkeys": {} but no otherValues, so s\t goes while s\v stays. Likewise a link blocks the plan
// only when the file's subkeys would remove it; with subkeys left out it is not touched. In
// TheUnnamedValueAdded the raw string leaves \n to the JSON parser, which makes it a real newline,
// and the table prints that as <U+000A> so the value keeps to one line.
INSTANTIATE_TEST_SUITE_P(
    Cases, OthersPlan,
    ::testing::Values(
        OthersRow{"LeftOutKeepsThem", {{L"Extra", RawValue::Dword(1)}}, {Tree(L"s", {{L"v", RawValue::Dword(1)}})},
                  R"({"version": 1, "apps": {"a.exe": {"dumpCount": null}}})", false, {}},
        OthersRow{"ListedIsTheCompleteSet", {{L"Extra", RawValue::Dword(1)}, {L"Keep", RawValue::Dword(2)}}, {},
                  R"({"version": 1, "apps": {"a.exe": {"otherValues": {"keep": {"type": "REG_DWORD", "data": 2}}}}})", true,
                  {L"  Extra (absent) (was REG_DWORD 1)\n"}},
        OthersRow{"NullDeletes", {{L"Extra", RawValue::Dword(1)}}, {}, R"({"version": 1, "apps": {"a.exe": {"otherValues": {"Extra": null}}}})", true,
                  {L"  Extra (absent) (was REG_DWORD 1)\n"}},
        OthersRow{"TheUnnamedValueAdded", {}, {}, R"({"version": 1, "apps": {"a.exe": {"otherValues": {"": {"type": "REG_SZ", "data": "x\ny"}}}}})", true,
                  {L"  (default) REG_SZ x<U+000A>y (was (absent))\n"}},
        OthersRow{"AKeyRemovedWithAllBelow", {}, {Tree(L"s", {{L"v", RawValue::Dword(1)}}, {Tree(L"t", {})})},
                  R"({"version": 1, "apps": {"a.exe": {"subkeys": {}}}})", true,
                  {L"  s\\ the key is removed\n", L"  s\\v (absent) (was REG_DWORD 1)\n", L"  s\\t\\ the key is removed\n"}},
        OthersRow{"AKeyRemovedByNull", {}, {Tree(L"s", {}), Tree(L"k", {})}, R"({"version": 1, "apps": {"a.exe": {"subkeys": {"s": null}}}})", true,
                  {L"  s\\ the key is removed\n"}},
        OthersRow{"AKeyCreatedTwoLevelsDeep", {}, {},
                  R"({"version": 1, "apps": {"a.exe": {"subkeys": {"n": {"subkeys": {"m": {"otherValues": {"x": {"type": "REG_DWORD", "data": 3}}}}}}}}})", true,
                  {L"  n\\ the key is created\n", L"  n\\m\\ the key is created\n", L"  n\\m\\x REG_DWORD 3 (was (absent))\n"}},
        OthersRow{"TheSameInOtherCase", {{L"Extra", RawValue::Dword(1)}}, {Tree(L"S", {{L"v", RawValue::Dword(1)}})},
                  R"({"version": 1, "apps": {"a.exe": {"otherValues": {"EXTRA": {"type": "REG_DWORD", "data": 1}}, "subkeys": {"s": {"otherValues": {"V": {"type": "REG_DWORD", "data": 1}}}}}}})",
                  false, {}},
        OthersRow{"ValuesOfAKeyBelowLeftOut", {}, {Tree(L"s", {{L"v", RawValue::Dword(1)}}, {Tree(L"t", {})})},
                  R"({"version": 1, "apps": {"a.exe": {"subkeys": {"s": {"subkeys": {}}}}}})", true, {L"  s\\t\\ the key is removed\n"}},
        OthersRow{"ALinkBelowIsNeverWritten", {}, {Tree(L"s", {}, {}, true)}, R"({"version": 1, "apps": {"a.exe": {"subkeys": {}}}})", true, {},
                  kStoppedOnLink},
        OthersRow{"ALinkLeftAloneIsNoFault", {}, {Tree(L"s", {}, {}, true)}, R"({"version": 1, "apps": {"a.exe": {"otherValues": {}}}})", false, {}}),
    vyrtest::CaseName());

TEST(AppPlan, RemovingASubkeyWithValuesOnlyIsPlanned) {
    DesiredKey desired;
    desired.removeKey = true;
    KeyPlan plan;
    plan.app = L"a.exe";
    const Failure failure =
        PlanKey(AppKey(), Snapshot(L"LocalDumps\\a.exe", {{L"DumpCount", RawValue::Dword(3)}}), desired, plan);
    ASSERT_FALSE(failure) << Narrow(failure.message);
    EXPECT_TRUE(plan.Drift());
    EXPECT_TRUE(plan.RemovesThroughDll());
    // The newline matters: DumpCount is one of the key's own fields, so the line ends there and
    // does not list it as going along with the key.
    EXPECT_TRUE(Says(plan, L"the key is removed\n"));
}

struct EmptyTextRow {
    const char* name;
    const wchar_t* field;
    RawValue stored;
    RawValue asked;
    // Index of the one DLL record the plan must call, compared with the whole set plan.calls, so
    // calling a second record fails the row too.
    int record;
};

class EmptyTextPlan : public ::testing::TestWithParam<EmptyTextRow> {};

// --dedicated-dump-file "" or a count of 0: the DLL is given the empty value
// and removes it, and the plan says the value goes.
TEST_P(EmptyTextPlan, IsPlannedAsARemoval) {
    DesiredKey desired;
    desired.values[GetParam().field] = Desired{Desired::Kind::Plain, GetParam().asked};
    KeyPlan plan;
    const Failure failure =
        PlanKey(MemoryKey(), Snapshot(kCrashControlKey, {{GetParam().field, GetParam().stored}}), desired, plan);
    ASSERT_FALSE(failure) << Narrow(failure.message);
    const ValueStep& step = StepOf(plan, GetParam().field);
    // The step and the record say different things on purpose. For DumpFileSize, stored 512 and
    // asked 0, the step has nothing after it, yet record 1 is called and is handed the 0. direct
    // stays false because the DLL does the removing, not the tool.
    EXPECT_TRUE(step.named);
    EXPECT_FALSE(step.direct);
    EXPECT_FALSE(step.after);
    EXPECT_TRUE(plan.Drift());
    EXPECT_EQ(plan.calls, std::set<int>{GetParam().record});
    EXPECT_EQ(plan.record.at(GetParam().field), GetParam().asked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyTextPlan,
    ::testing::Values(EmptyTextRow{"EmptyDedicatedDumpFile", L"DedicatedDumpFile", RawValue::Text(L"D:\\d.sys", REG_SZ),
                                   RawValue::Text(L"", REG_SZ), 1},
                      EmptyTextRow{"DumpFileSizeZero", L"DumpFileSize", RawValue::Dword(512), RawValue::Dword(0), 1},
                      EmptyTextRow{"MinidumpsCountZero", L"MinidumpsCount", RawValue::Dword(5), RawValue::Dword(0), 0}),
    vyrtest::CaseName());

TEST(MemoryPlan, ValuesNotAskedForAreReadBackAsTheDllWritesThem) {
    DesiredKey desired;
    // Only this value is asked for, but the DLL writes a record whole, so the other values of
    // record 0 have to be planned as well.
    desired.values[L"CrashDumpEnabled"] = Desired{Desired::Kind::Plain, RawValue::Dword(2)};
    KeyPlan plan;
    const Failure failure = PlanKey(
        MemoryKey(),
        Snapshot(kCrashControlKey, {{L"AutoReboot", RawValue::Dword(5)}, {L"DumpFileSize", RawValue::Dword(512)}}),
        desired, plan);
    ASSERT_FALSE(failure) << Narrow(failure.message);
    // The Config record is written: a flag of 5 comes back as 1.
    EXPECT_EQ(StepOf(plan, L"AutoReboot").after, RawValue::Dword(1));
    EXPECT_EQ(plan.record.at(L"AutoReboot"), RawValue::Dword(1));
    // Absent, Windows' default is what the DLL writes.
    EXPECT_EQ(StepOf(plan, L"DumpFile").after, RawValue::Text(L"%SystemRoot%\\MEMORY.DMP"));
    // The DumpFileConfig record is not called: its values stay as they are.
    EXPECT_EQ(plan.calls, std::set<int>{0});
    EXPECT_EQ(StepOf(plan, L"DumpFileSize").after, RawValue::Dword(512));
    // Nothing is handed over for a record that is not called; an entry here would mean the plan
    // passes on a value it has no call for.
    EXPECT_EQ(plan.record.count(L"DumpFileSize"), 0u);
}

TEST(MemoryPlan, AValueTheDllCannotWriteBackIsAFailure) {
    DesiredKey desired;
    desired.values[L"CrashDumpEnabled"] = Desired{Desired::Kind::Plain, RawValue::Dword(2)};
    KeyPlan plan;
    // AutoReboot is not asked for, but it shares the record with CrashDumpEnabled and would have
    // to be written back. Stored as text it cannot be given as a flag, so PlanKey returns a
    // failure, unlike the refusals that are put in plan.blocked.
    const Failure failure =
        PlanKey(MemoryKey(), Snapshot(kCrashControlKey, {{L"AutoReboot", RawValue::Text(L"1")}}), desired, plan);
    EXPECT_EQ(failure.exitCode, Win32Exit(ERROR_DATATYPE_MISMATCH)) << Narrow(failure.message);
}

TEST(AppPlan, AnEmptyObjectCreatesTheSubkeyThroughTheDll) {
    DesiredKey desired;
    // No value is asked for, so this flag alone makes the plan create the key.
    desired.createKey = true;
    KeyPlan plan;
    // Built by hand because Snapshot() marks its key as existing; only the path is set.
    KeySnapshot absent;
    absent.path = L"LocalDumps\\a.exe";
    const Failure failure = PlanKey(AppKey(), absent, desired, plan);
    ASSERT_FALSE(failure) << Narrow(failure.message);
    EXPECT_TRUE(plan.Drift());
    EXPECT_EQ(plan.calls, std::set<int>{0});
    // DumpType inherits the global one: the tool deletes what the DLL writes.
    EXPECT_TRUE(StepOf(plan, L"DumpType").direct);
    EXPECT_FALSE(StepOf(plan, L"DumpType").after);
    EXPECT_TRUE(Says(plan, L"the key is created\n"));
}

TEST(AppPlan, AnExistingSubkeyWithNothingAskedIsNoDrift) {
    DesiredKey desired;
    // The same request as for the absent key, now against one that stands: it is already met, so
    // planning the same file again after a run brings no DLL call and no DumpType to delete
    // afterwards.
    desired.createKey = true;
    KeyPlan plan;
    const Failure failure = PlanKey(AppKey(), Snapshot(L"LocalDumps\\a.exe", {}), desired, plan);
    ASSERT_FALSE(failure) << Narrow(failure.message);
    EXPECT_FALSE(plan.Drift());
    EXPECT_FALSE(plan.CallsDll());
}

} // namespace
