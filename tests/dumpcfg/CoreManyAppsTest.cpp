// A machine of many applications planned and written in process, against
// this process's private HKLM: each application's plan among hundreds is the
// plan it gets on a machine of its own, names matched as the registry
// matches them, and the run writes each as planned.
#include "tests/support/RegistryHelpers.h"
#include "tools/dumpcfg/apply/DesiredState.h"
#include "tools/dumpcfg/apply/Dll.h"
#include "tools/dumpcfg/apply/Planned.h"
#include "tools/dumpcfg/apply/StatePlans.h"
#include "tools/dumpcfg/apply/Write.h"
#include "tools/dumpcfg/output/ReportText.h"
#include "tools/dumpcfg/util/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace dumpcfg;
using vyrtest::RegValue;
using vyrtest::ValueMap;

// One kind of application: its subkey on the machine (absent: none), the
// file's member for it (null: none), what the plan says, whether the subkey
// stands after the run and the DumpCount it leaves.
struct Kind {
    const wchar_t* machineName;   // %d: the application's number
    const char* fileName;         // the same application as the file names it; %d likewise
    bool present;
    ValueMap values;
    const wchar_t* below;         // a key below the subkey, holding one value; null: none
    const char* asked;            // the member's members, or "null"; none: the file leaves it out
    bool drift;
    bool existsAfter;
    RegValue countAfter;
};

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {L"Changes%d.exe", "Changes%d.exe", true, {{L"DumpCount", RegValue::Dword(3)}, {L"DumpType", RegValue::Dword(1)}},
         nullptr, R"("dumpCount": 5)", true, true, RegValue::Dword(5)},
        {L"Matches%d.exe", "Matches%d.exe", true, {{L"DumpCount", RegValue::Dword(3)}}, nullptr, R"("dumpCount": 3)",
         false, true, RegValue::Dword(3)},
        {L"Created%d.exe", "Created%d.exe", false, {}, nullptr, R"("dumpType": 2)", true, true, RegValue::Absent()},
        {L"Removed%d.exe", "Removed%d.exe", true, {{L"DumpCount", RegValue::Dword(3)}}, nullptr, "null", true,
         false, RegValue::Absent()},
        {L"Untouched%d.exe", "Untouched%d.exe", true, {{L"DumpCount", RegValue::Dword(8)}}, nullptr, nullptr, false,
         true, RegValue::Dword(8)},
        {L"CASE%d.EXE", "case%d.exe", true, {{L"DumpCount", RegValue::Dword(3)}}, nullptr, R"("dumpCount": 7)", true,
         true, RegValue::Dword(7)},
        {L"\u00C4PP%d.exe", "\xC3\xA4pp%d.exe", true, {{L"DumpCount", RegValue::Dword(3)}}, nullptr,
         R"("dumpCount": 4)", true, true, RegValue::Dword(4)},
        {L"Others%d.exe", "Others%d.exe", true,
         {{L"DumpCount", RegValue::Dword(3)}, {L"Extra", RegValue::String(L"x", REG_SZ)}}, nullptr,
         R"("dumpCount": 3, "otherValues": {})", true, true, RegValue::Dword(3)},
        {L"Below%d.exe", "Below%d.exe", true, {{L"DumpCount", RegValue::Dword(3)}}, L"below",
         R"("dumpCount": 3, "subkeys": {})", true, true, RegValue::Dword(3)},
    };
    return kinds;
}

// The pattern with its %d replaced by the number.
template <typename Char>
std::basic_string<Char> Numbered(const Char* pattern, int number) {
    std::basic_string<Char> name = pattern;
    const std::string digits = std::to_string(number);
    const size_t at = name.find(static_cast<Char>('%'));
    return name.replace(at, 2, std::basic_string<Char>(digits.begin(), digits.end()));
}

std::wstring AppKey(const std::wstring& name) { return std::wstring(kLocalDumpsKey) + L"\\" + name; }

// The machine: copies applications of each kind; the file: each one it
// names, and the global count.
void Seed(int copies) {
    vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kLocalDumpsKey);
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kLocalDumpsKey, L"DumpType", RegValue::Dword(1));
    for (int i = 0; i < copies; ++i)
        for (const Kind& kind : Kinds()) {
            if (!kind.present) continue;
            const std::wstring key = AppKey(Numbered(kind.machineName, i));
            for (const auto& [name, value] : kind.values) vyrtest::WriteValue(HKEY_LOCAL_MACHINE, key, name, value);
            if (kind.below != nullptr)
                vyrtest::WriteValue(HKEY_LOCAL_MACHINE, key + L"\\" + kind.below, L"v", RegValue::Dword(1));
        }
}

DesiredState File(int copies) {
    std::string json = R"({"version": 1, "userApps": {"dumpCount": 2}, "apps": {)";
    bool first = true;
    for (int i = 0; i < copies; ++i)
        for (const Kind& kind : Kinds()) {
            if (kind.asked == nullptr) continue;
            const std::string asked = kind.asked;
            json += std::string(first ? "" : ", ") + "\"" + Numbered(kind.fileName, i) + "\": " +
                    (asked == "null" ? asked : "{" + asked + "}");
            first = false;
        }
    json += "}}";
    DesiredState state;
    std::wstring error;
    EXPECT_TRUE(ParseDesiredState(json, false, state, error)) << ToUtf8(error);
    return state;
}

std::vector<KeyPlan> Plans(int copies) {
    std::vector<KeyPlan> plans;
    const Failure failure = PlanState(File(copies), plans);
    EXPECT_FALSE(failure) << ToUtf8(failure.message);
    return plans;
}

// Everything a plan says: its table, its drift lines, and what it hands the DLL.
std::string Described(const KeyPlan& plan) {
    std::wstring text = PlanTable(plan, false) + DriftLines(plan);
    text += plan.Drift() ? L"drift" : L"no drift";
    text += plan.Differs() ? L", differs" : L", matches";
    for (const int record : plan.calls) text += L", calls " + std::to_wstring(record);
    for (const auto& [name, value] : plan.record) text += L", " + name + (value ? L" given" : L" none");
    return ToUtf8(text);
}

// The application's own plan among all of them, by the file's name.
const KeyPlan* PlanOf(const std::vector<KeyPlan>& plans, const std::wstring& app) {
    const auto found = std::find_if(plans.begin(), plans.end(), [&](const KeyPlan& p) {
        return p.def->writer == Writer::App && p.app == app;
    });
    return found == plans.end() ? nullptr : &*found;
}

constexpr int kCopies = 40;

class ManyApps : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(LoadDumpConfigApi().loadError, 0u); }
    void TearDown() override { vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kLocalDumpsKey); }
};

// Each kind's first application planned on a machine holding only the kinds'
// first applications, then among 40 of each: the same plan, word for word.
TEST_F(ManyApps, EachApplicationIsPlannedAsOnAMachineOfItsOwn) {
    Seed(1);
    const std::vector<KeyPlan> alone = Plans(1);
    Seed(kCopies);
    const std::vector<KeyPlan> many = Plans(kCopies);
    for (const Kind& kind : Kinds()) {
        if (kind.asked == nullptr) continue;
        const std::wstring app = FromUtf8(Numbered(kind.fileName, 0));
        SCOPED_TRACE(ToUtf8(app));
        const KeyPlan* own = PlanOf(alone, FromUtf8(Numbered(kind.fileName, 0)));
        ASSERT_NE(own, nullptr);
        for (int i = 0; i < kCopies; ++i) {
            const KeyPlan* among = PlanOf(many, FromUtf8(Numbered(kind.fileName, i)));
            ASSERT_NE(among, nullptr) << i;
            EXPECT_EQ(among->Drift(), kind.drift) << i;
            EXPECT_EQ(among->before.exists, kind.present) << i;
            if (i == 0) {
                EXPECT_EQ(Described(*among), Described(*own));
            }
        }
    }
    const KeyPlan& global = many.back();
    ASSERT_EQ(global.def->writer, Writer::UserApps);
    EXPECT_TRUE(global.Drift());
    EXPECT_TRUE(global.SubkeysStay()) << "the applications left and those the file does not name stay";
    EXPECT_EQ(global.before.subkeys.size(), static_cast<size_t>(kCopies) * (Kinds().size() - 1));
}

// LocalDumps as the run leaves it, and then as the run wrote it: each
// application once, the removed ones gone, the created ones there, every
// count as planned; no key was read as changed by another writer.
TEST_F(ManyApps, TheRunWritesEachApplicationAsPlanned) {
    Seed(kCopies);
    const std::vector<KeyPlan> plans = Plans(kCopies);
    std::vector<std::wstring> expected;
    for (int i = 0; i < kCopies; ++i)
        for (const Kind& kind : Kinds())
            if (kind.existsAfter) expected.push_back(Numbered(kind.machineName, i));
    const auto sameNames = [](std::vector<std::wstring> names, std::vector<std::wstring> wanted) {
        const auto order = [](const std::wstring& a, const std::wstring& b) {
            return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
        };
        std::sort(names.begin(), names.end(), order);
        std::sort(wanted.begin(), wanted.end(), order);
        return names.size() == wanted.size() &&
               std::equal(names.begin(), names.end(), wanted.begin(), [](const std::wstring& a, const std::wstring& b) {
                   return SameName(a, b);
               });
    };
    const std::vector<KeySnapshot> planned = PlannedKeys(plans);
    const auto localDumps = std::find_if(planned.begin(), planned.end(),
                                         [](const KeySnapshot& key) { return SameName(key.path, kLocalDumpsKey); });
    ASSERT_NE(localDumps, planned.end());
    EXPECT_TRUE(sameNames(localDumps->subkeys, expected));

    const WriteResult result = WritePlans(plans);
    ASSERT_FALSE(result.Failed()) << ToUtf8(WriteErrorText(result));
    EXPECT_TRUE(result.replanned.empty()) << ToUtf8(WriteErrorText(result));
    EXPECT_TRUE(sameNames(TakeSnapshot(HKEY_LOCAL_MACHINE, kLocalDumpsKey).subkeys, expected));
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kLocalDumpsKey, L"DumpCount"), RegValue::Dword(2));
    for (int i = 0; i < kCopies; ++i)
        for (const Kind& kind : Kinds()) {
            const std::wstring key = AppKey(Numbered(kind.machineName, i));
            EXPECT_EQ(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, key), kind.existsAfter) << ToUtf8(key);
            EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, key, L"DumpCount"), kind.countAfter) << ToUtf8(key);
            if (kind.below != nullptr) {
                EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, key + L"\\" + kind.below)) << ToUtf8(key);
            }
            if (kind.values.count(L"Extra") != 0) {
                EXPECT_FALSE(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, key, L"Extra").present) << ToUtf8(key);
            }
        }
}

} // namespace
