// In process, through this executable's import table: what another writer
// does between a run's read and its write, and keys a listing cannot open.
#include "tests/support/Files.h"
#include "tests/support/ImportPatch.h"
#include "tests/support/Isolation.h"
#include "tests/support/RegistryHelpers.h"
#include "tools/dumpcfg/apply/DesiredState.h"
#include "tools/dumpcfg/apply/Dll.h"
#include "tools/dumpcfg/apply/StatePlans.h"
#include "tools/dumpcfg/apply/Write.h"
#include "tools/dumpcfg/output/ReportText.h"
#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/util/File.h"
#include "tools/dumpcfg/util/KeyHandle.h"
#include "tools/dumpcfg/util/KeyTree.h"
#include "tools/dumpcfg/util/Snapshot.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

using namespace dumpcfg;
using vyrtest::ImportPatch;
using vyrtest::RegValue;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

const std::wstring kVictim = L"SOFTWARE\\VyrRaceVictim";

// Plants a registry link to the victim at the level the write opens, in
// that open itself: after every read of the run, before its write.
struct Planter {
    decltype(&RegOpenKeyExW) realOpen = nullptr;
    std::wstring level;    // the name the write opens ("sub", "deep")
    std::wstring linkAt;   // where the link goes, below HKLM
    bool planting = false, planted = false;
};
Planter g_planter;

LSTATUS WINAPI PlantingOpen(HKEY parent, LPCWSTR name, DWORD options, REGSAM access, PHKEY key) {
    // Only a write's open asks to set values; the reads before it do not.
    if (!g_planter.planting && !g_planter.planted && name != nullptr && g_planter.level == name &&
        (access & KEY_SET_VALUE) != 0) {
        g_planter.planting = true;
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, g_planter.linkAt);
        g_planter.planted =
            vyrtest::CreateLink(HKEY_LOCAL_MACHINE, g_planter.linkAt, vyrtest::NativeKeyPath(HKEY_LOCAL_MACHINE, kVictim));
        g_planter.planting = false;
    }
    return g_planter.realOpen(parent, name, options, access, key);
}

// The values the link holds itself, opened as the link.
DWORD ValuesOfTheLink(const std::wstring& link) {
    KeyHandle key;
    if (key.Open(HKEY_LOCAL_MACHINE, link, KEY_QUERY_VALUE | kView64, REG_OPTION_OPEN_LINK) != 0) return 0;
    DWORD values = 0, subkeys = 0;
    key.Count(values, subkeys);
    return values;
}

struct Race {
    const char* name;
    const char* file;      // the desired state
    const wchar_t* level;  // the level the link replaces, as the write opens it
    const wchar_t* at;     // its path below a.exe
};

class CoreRace : public ::testing::TestWithParam<Race> {
protected:
    void SetUp() override {
        Clean();
        ASSERT_EQ(LoadDumpConfigApi().loadError, 0u);
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kVictim, L"keep", RegValue::Dword(7));
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kVictim + L"\\deep", L"keep", RegValue::Dword(8));
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, AppPath(L"a.exe"), L"DumpCount", RegValue::Dword(2));
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, AppPath(L"a.exe") + L"\\sub", L"w", RegValue::Dword(4));
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, AppPath(L"a.exe") + L"\\sub\\deep", L"x", RegValue::Dword(5));
    }
    void TearDown() override { Clean(); }
    void Clean() {
        for (const wchar_t* at : {L"\\sub", L"\\sub\\deep"})
            if (vyrtest::LinkExists(HKEY_LOCAL_MACHINE, AppPath(L"a.exe") + at))
                vyrtest::DeleteLink(HKEY_LOCAL_MACHINE, AppPath(L"a.exe") + at);
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kLocalDumpsKey);
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kVictim);
    }
};

TEST_P(CoreRace, ALinkPlantedAfterTheReadIsNeitherWrittenThroughNorDeleted) {
    const Race& race = GetParam();
    DesiredState desired;
    std::wstring error;
    ASSERT_TRUE(ParseDesiredState(race.file, false, desired, error)) << Narrow(error);
    std::vector<KeyPlan> plans;
    const Failure planned = PlanState(desired, plans);
    ASSERT_FALSE(planned) << Narrow(planned.message);

    g_planter = Planter{};
    g_planter.level = race.level;
    g_planter.linkAt = AppPath(L"a.exe") + race.at;
    ImportPatch patch(GetModuleHandleW(nullptr), "advapi32.dll", "RegOpenKeyExW",
                      reinterpret_cast<const void*>(&PlantingOpen));
    ASSERT_TRUE(patch.Installed());
    g_planter.realOpen = patch.Original<decltype(&RegOpenKeyExW)>();
    const WriteResult written = WritePlans(plans);
    const bool planted = g_planter.planted;
    g_planter.planted = true;   // no more planting while the test reads back

    ASSERT_TRUE(planted) << "the write never opened " << Narrow(race.level) << " for writing";
    EXPECT_EQ(written.code, kStoppedOnLink) << Narrow(WriteErrorText(written));
    EXPECT_TRUE(vyrtest::LinkExists(HKEY_LOCAL_MACHINE, g_planter.linkAt)) << "the link was deleted";
    EXPECT_EQ(ValuesOfTheLink(g_planter.linkAt), 1u) << "written into the link";
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kVictim, L"keep"), RegValue::Dword(7));
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kVictim, L"w"), RegValue::Absent());
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kVictim + L"\\deep", L"keep"), RegValue::Dword(8));
    EXPECT_TRUE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, kVictim + L"\\deep"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CoreRace,
    ::testing::Values(
        Race{"WritingAKeyBelow",
             R"({"version": 1, "apps": {"a.exe": {"dumpCount": 2, "subkeys": {"sub": {"otherValues": {"w": {"type": "REG_DWORD", "data": 9}}, "subkeys": {"deep": {"otherValues": {"x": {"type": "REG_DWORD", "data": 5}}}}}}}}})",
             L"sub", L"\\sub"},
        Race{"WritingALevelFurtherDown",
             R"({"version": 1, "apps": {"a.exe": {"dumpCount": 2, "subkeys": {"sub": {"otherValues": {"w": {"type": "REG_DWORD", "data": 4}}, "subkeys": {"deep": {"otherValues": {"x": {"type": "REG_DWORD", "data": 6}}}}}}}}})",
             L"deep", L"\\sub\\deep"},
        Race{"DeletingAKeyBelow", R"({"version": 1, "apps": {"a.exe": {"dumpCount": 2, "subkeys": {}}}})", L"sub", L"\\sub"},
        Race{"DeletingALevelFurtherDown",
             R"({"version": 1, "apps": {"a.exe": {"dumpCount": 2, "subkeys": {"sub": {"otherValues": {"w": {"type": "REG_DWORD", "data": 4}}, "subkeys": {}}}}}})",
             L"deep", L"\\sub\\deep"},
        Race{"DeletingBelowAKeyThatGoes", R"({"version": 1, "apps": {"a.exe": {"dumpCount": 2, "subkeys": {}}}})", L"deep",
             L"\\sub\\deep"}),
    [](const ::testing::TestParamInfo<Race>& param) { return std::string(param.param.name); });

// Every open of one name fails as though the key went just now.
struct Missing {
    decltype(&RegOpenKeyExW) realOpen = nullptr;
    int opens = 0;
};
Missing g_missing;

LSTATUS WINAPI MissingOpen(HKEY parent, LPCWSTR name, DWORD options, REGSAM access, PHKEY key) {
    if (name != nullptr && std::wcscmp(name, L"sub") == 0) {
        ++g_missing.opens;
        return ERROR_FILE_NOT_FOUND;
    }
    return g_missing.realOpen(parent, name, options, access, key);
}

// The listing stepped back to the same entry for ever.
TEST(CoreListing, AKeyListedThatCannotBeOpenedIsTriedAFewTimesThenReported) {
    vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kLocalDumpsKey);
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, AppPath(L"a.exe") + L"\\sub", L"w", RegValue::Dword(4));
    g_missing = Missing{};
    KeySnapshot snapshot;
    {
        ImportPatch patch(GetModuleHandleW(nullptr), "advapi32.dll", "RegOpenKeyExW",
                          reinterpret_cast<const void*>(&MissingOpen));
        ASSERT_TRUE(patch.Installed());
        g_missing.realOpen = patch.Original<decltype(&RegOpenKeyExW)>();
        snapshot = TakeTreeSnapshot(HKEY_LOCAL_MACHINE, AppPath(L"a.exe"));
    }
    vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kLocalDumpsKey);
    EXPECT_EQ(snapshot.error, static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    EXPECT_GE(g_missing.opens, 2) << "a key gone meanwhile is looked for again";
    EXPECT_LE(g_missing.opens, 10);
    EXPECT_NE(snapshot.ShownWithError().find(L"its key \"sub\" is listed but cannot be opened"), std::wstring::npos)
        << Narrow(snapshot.ShownWithError());
    const Failure failure = ReadFailure(snapshot);
    EXPECT_EQ(failure.exitCode, 1000 + ERROR_FILE_NOT_FOUND);
}

// The final path of a file named raced.json as though a folder on its way
// had become a link since the folders were proved: one level further down.
decltype(&GetFinalPathNameByHandleW) g_realFinalPath = nullptr;

DWORD WINAPI RacedFinalPath(HANDLE file, LPWSTR path, DWORD units, DWORD flags) {
    const DWORD length = g_realFinalPath(file, path, units, flags);
    if (length == 0 || length >= units) return length;
    std::wstring text(path, length);
    const std::wstring name = L"\\raced.json";
    if (text.size() < name.size() || _wcsicmp(text.c_str() + text.size() - name.size(), name.c_str()) != 0) return length;
    text.insert(text.size() - name.size(), L"\\elsewhere");
    if (text.size() >= units) return static_cast<DWORD>(text.size() + 1);
    std::wmemcpy(path, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// The checks of the new file's handle refused it: the empty file the create
// made is deleted through that handle, not left where the link led.
TEST(CoreFile, ANewFileRefusedAfterItsCreateIsDeletedThroughItsHandle) {
    const std::wstring path = vyrtest::WorkDirectory() + L"\\raced.json";
    DeleteFileW(path.c_str());
    FileWrite written;
    {
        ImportPatch patch(GetModuleHandleW(nullptr), "kernel32.dll", "GetFinalPathNameByHandleW",
                          reinterpret_cast<const void*>(&RacedFinalPath));
        ASSERT_TRUE(patch.Installed());
        g_realFinalPath = patch.Original<decltype(&GetFinalPathNameByHandleW)>();
        written = WriteNewFile(path, "bytes of the export\n", false);
    }
    EXPECT_NE(written.refused, L"");
    EXPECT_EQ(written.refused.find(L"could not be deleted"), std::wstring::npos) << Narrow(written.refused);
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "the refused file stays";
    DeleteFileW(path.c_str());

    // Without the race the same call writes the file.
    written = WriteNewFile(path, "bytes of the export\n", false);
    EXPECT_EQ(written.refused, L"") << Narrow(written.refused);
    EXPECT_EQ(written.error, 0u);
    EXPECT_EQ(vyrtest::ReadBytes(path), "bytes of the export\n");
    DeleteFileW(path.c_str());
}

} // namespace
