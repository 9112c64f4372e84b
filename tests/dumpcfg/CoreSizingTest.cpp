// The kernel dump's sizing rules, called in process: what each dump type
// needs, the bounds a file is judged by, and the page-file lines they read.
#include "tests/support/CaseName.h"
#include "tools/dumpcfg/diagnose/DumpSize.h"
#include "tools/dumpcfg/diagnose/PageFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dumpcfg;

// Sizes are in megabytes, as RAM of 4096 and a least size of 4097 show. An errorBelow of 0 means
// that no size is an error, and both bounds are fillers where needed is false.
struct NeedRow {
    const char* name;
    DWORD enabled;
    bool active;
    ULONGLONG ram;
    bool needed;
    ULONGLONG errorBelow, warnBelow;
};

class NeedTable : public ::testing::TestWithParam<NeedRow> {};

TEST_P(NeedTable, GivesTheBoundsOfTheDumpType) {
    const NeedRow& row = GetParam();
    const auto need = NeedFor(row.enabled, row.active, row.ram);
    ASSERT_EQ(need.has_value(), row.needed);
    // The assertion above has already ended the test if the two sides disagree. What gets here
    // without a value is a row that expects none, and reading the bounds through the empty
    // optional would be undefined.
    if (!need) return;
    EXPECT_EQ(need->errorBelow, row.errorBelow);
    EXPECT_EQ(need->warnBelow, row.warnBelow);
}

// The complete dump warns below 4353, which is 256 above its least size of 4097. The active flag
// moves a complete dump (1) to the kernel bounds, 0 and 1366, and changes nothing for type 2,
// which has them already. For the small dump both bounds are 2, so there is no range left for a
// warning: a file is either too small or enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, NeedTable,
    ::testing::Values(
        // A complete dump holds all of memory and a header: RAM + 1 MB at least.
        NeedRow{"CompleteNeedsRamAndOneMegabyte", 1, false, 4096, true, 4097, 4353},
        // A third of RAM, rounded up: 4096 / 3 is 1365.3.
        NeedRow{"KernelThirdRoundsUp", 2, false, 4096, true, 0, 1366},
        NeedRow{"KernelThirdOfAMultipleOfThree", 2, false, 3000, true, 0, 1000},
        NeedRow{"KernelThirdJustAboveAMultiple", 2, false, 3001, true, 0, 1001},
        NeedRow{"AutomaticAsKernel", 7, false, 4096, true, 0, 1366},
        NeedRow{"ActiveAsKernel", 1, true, 4096, true, 0, 1366},
        NeedRow{"FilterPagesOnlyForComplete", 2, true, 4096, true, 0, 1366},
        NeedRow{"SmallTwoMegabytes", 3, false, 4096, true, 2, 2},
        NeedRow{"NoneNeedsNothing", 0, false, 4096, false, 0, 0},
        NeedRow{"UnknownTypeNeedsNothing", 4, false, 4096, false, 0, 0}),
    vyrtest::CaseName());

struct JudgeRow {
    const char* name;
    ULONGLONG size;
    Severity severity;
};

class JudgeTable : public ::testing::TestWithParam<JudgeRow> {};

// The bounds are strict: a file of exactly the size needed is enough.
TEST_P(JudgeTable, JudgesAFileAgainstACompleteDumpOf4096) {
    // These arguments give the bounds 4097 and 4353, the first row of NeedTable. If that row
    // changes, the sizes in this table must change with it.
    const auto need = NeedFor(1, false, 4096);
    ASSERT_TRUE(need);
    EXPECT_EQ(Judge(GetParam().size, *need), GetParam().severity);
}

// The sizes sit on both sides of each bound: 4096 is below 4097 and an error, 4097 is not and only
// warns, 4352 is still below 4353 and warns, 4353 is enough. A comparison changed from less than
// to less than or equal would fail here.
INSTANTIATE_TEST_SUITE_P(Cases, JudgeTable,
                         ::testing::Values(JudgeRow{"Zero", 0, Severity::Error},
                                           JudgeRow{"JustRam", 4096, Severity::Error},
                                           JudgeRow{"ExactlyTheLeast", 4097, Severity::Warning},
                                           JudgeRow{"OneShortOfRoomToSpare", 4352, Severity::Warning},
                                           JudgeRow{"ExactlyEnough", 4353, Severity::Info},
                                           JudgeRow{"More", 8192, Severity::Info}),
                         vyrtest::CaseName());

TEST(Judge, AKernelDumpHasNoErrorBoundOnlyAWarning) {
    // 3000 divides evenly by three, so the warning bound is exactly 1000 and 999 is the last size
    // that warns. The error bound is 0, and no unsigned size lies below it, so even a file of size
    // 0 gives no more than a warning.
    const auto need = NeedFor(2, false, 3000);
    ASSERT_TRUE(need);
    EXPECT_EQ(Judge(0, *need), Severity::Warning);
    EXPECT_EQ(Judge(999, *need), Severity::Warning);
    EXPECT_EQ(Judge(1000, *need), Severity::Info);
}

// A drive of 0 means that the path names no drive letter. An initialMiB of 0 is ambiguous by
// itself, since it occurs both with a system-managed file and with a fixed entry such as "0 4096".
struct PageFileRow {
    const char* name;
    const wchar_t* entry;
    wchar_t drive;
    bool systemManaged;
    ULONGLONG initialMiB;
};

class PageFileTable : public ::testing::TestWithParam<PageFileRow> {};

TEST_P(PageFileTable, ReadsTheDriveAndTheSizesFromTheLastBlanks) {
    const PageFile file = ParsePageFile(GetParam().entry);
    EXPECT_EQ(file.drive, GetParam().drive);
    EXPECT_EQ(file.systemManaged, GetParam().systemManaged);
    EXPECT_EQ(file.initialMiB, GetParam().initialMiB);
}

// Sizes count only as a pair at the end of the entry. That keeps blanks in the path intact, and a
// single number, as in "C:\pagefile.sys 1024", is taken as part of the path and leaves the file
// system-managed. With a pair, both numbers must be 0 for that. The drive letter comes back in
// upper case, and the question mark that stands for every drive is kept as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageFileTable,
    ::testing::Values(PageFileRow{"FixedSize", L"C:\\pagefile.sys 1024 4096", L'C', false, 1024},
                      PageFileRow{"ZeroZeroIsSystemManaged", L"C:\\pagefile.sys 0 0", L'C', true, 0},
                      PageFileRow{"NoSizesIsSystemManaged", L"d:\\pagefile.sys", L'D', true, 0},
                      PageFileRow{"EveryDrive", L"?:\\pagefile.sys", L'?', true, 0},
                      // A maximum of 0 with an initial size is a fixed size, not Windows' choice.
                      PageFileRow{"MaximumZeroIsNotSystemManaged", L"C:\\pagefile.sys 1024 0", L'C', false, 1024},
                      PageFileRow{"InitialZeroIsNotSystemManaged", L"C:\\pagefile.sys 0 4096", L'C', false, 0},
                      PageFileRow{"BlanksInThePath", L"E:\\page files\\my pagefile.sys 2048 2048", L'E', false, 2048},
                      PageFileRow{"BlanksInThePathNoSizes", L"E:\\page files\\pagefile.sys", L'E', true, 0},
                      PageFileRow{"OneNumberIsPartOfThePath", L"C:\\pagefile.sys 1024", L'C', true, 0},
                      PageFileRow{"NoDrive", L"\\\\server\\pagefile.sys 16 16", 0, false, 16}),
    vyrtest::CaseName());

// Builds the registry layout of a multi-string: each line ends in a NUL and one more NUL ends the
// list, so the lines a and b become a, NUL, b, NUL, NUL. An empty line must not be passed, because
// its lone NUL would read as the end of the list.
RawValue MultiString(const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const std::wstring& line : lines) text += line + L'\0';
    text += L'\0';
    RawValue value;
    value.type = REG_MULTI_SZ;
    const auto* bytes = reinterpret_cast<const BYTE*>(text.data());
    // The size is in bytes and includes all the NULs, because it comes from the length of the
    // string and not from a search for a terminator.
    value.data.assign(bytes, bytes + text.size() * sizeof(wchar_t));
    return value;
}

TEST(PageFileLines, AMultiStringGivesEachLineAStringOneLineAnythingElseNone) {
    const auto lines = Lines(MultiString({L"C:\\pagefile.sys 0 0", L"D:\\pagefile.sys 16 32"}));
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<std::wstring>{L"C:\\pagefile.sys 0 0", L"D:\\pagefile.sys 16 32"}));
    const auto one = Lines(RawValue::Text(L"C:\\pagefile.sys", REG_SZ));
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, std::vector<std::wstring>{L"C:\\pagefile.sys"});
    // A number gives no list at all, which differs from a list without lines; the assertions above
    // guard the other two results before they are dereferenced.
    EXPECT_FALSE(Lines(RawValue::Dword(1)));
}

struct ExistingRow {
    const char* name;
    const wchar_t* line;
    bool onC;
};

class ExistingPageFileTable : public ::testing::TestWithParam<ExistingRow> {};

TEST_P(ExistingPageFileTable, FindsThePageFileOnTheBootDrive) {
    EXPECT_EQ(HasPageFileOn({GetParam().line}, L'C'), GetParam().onC);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExistingPageFileTable,
                         ::testing::Values(ExistingRow{"NtPrefixStripped", L"\\??\\C:\\pagefile.sys", true},
                                           ExistingRow{"LowerCaseDrive", L"\\??\\c:\\pagefile.sys", true},
                                           ExistingRow{"WithoutPrefix", L"C:\\pagefile.sys", true},
                                           ExistingRow{"OtherDrive", L"\\??\\D:\\pagefile.sys", false},
                                           ExistingRow{"DeviceOnly", L"\\??\\", false}),
                         vyrtest::CaseName());

} // namespace
