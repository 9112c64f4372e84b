// TraceSettings::Read: precedence of the trace key, the module subkey and the
// force values, the log file path, and values that cannot be read.
#include "tests/support/CaseName.h"
#include "tests/support/ImportPatch.h"
#include "tests/trace/TraceFixture.h"

#include <optional>

namespace {

using vyrtest::RegValue;
using vyrtest::ValueMap;

// Builds fresh settings for the module whose subkey WriteTrace fills, so both keys take part in
// Read. The object comes back even when Read returns false, so that a test can look at what a
// failed read left behind; ok receives the result for tests that check it. ModuleName has to be
// set before Read, since the expected log file names are built from it.
std::unique_ptr<TraceSettings> ReadSettings(bool* ok = nullptr) {
    auto settings = std::make_unique<TraceSettings>();
    settings->ModuleName = L"VyrDumpConfigApi";
    const bool read = settings->Read();
    if (ok != nullptr) *ok = read;
    return settings;
}

// One row of the table: the values written to the trace key and the module subkey, then the four
// numbers Read must arrive at. context is signed because -1 is the expected mask when no
// ContextMask applies.
struct NumbersCase {
    const char* name;
    ValueMap traceKey;
    ValueMap moduleKey;
    uint32_t enable, params, common;
    int32_t context;
};

class SettingsNumbers : public vyrtest::TraceTest, public ::testing::WithParamInterface<NumbersCase> {};

// TraceTest::SetUp has deleted the trace key, so a row sees only its own values and none from the
// row before. The registry is written first because ReadSettings reads it at once.
TEST_P(SettingsNumbers, CombineAsSpecified) {
    const NumbersCase& c = GetParam();
    vyrtest::WriteTrace(c.traceKey, c.moduleKey);
    // Starts as the opposite of what is expected, so the assertion cannot pass on the initial
    // value.
    bool ok = false;
    const auto s = ReadSettings(&ok);
    // Stops here on a failed read; the masks would then be defaults, and rows that expect 0 would
    // pass for the wrong reason.
    ASSERT_TRUE(ok);
    EXPECT_EQ(s->EnableMask.load(), c.enable);
    EXPECT_EQ(s->ParamsMask.load(), c.params);
    EXPECT_EQ(s->CommonFileFlag.load(), c.common);
    EXPECT_EQ(s->ContextMask.load(), c.context);
}

RegValue D(DWORD value) { return RegValue::Dword(value); }

// A force value beats the module subkey, which beats the trace key: with EnableMask 0xFF in the
// trace key, 0 in the subkey and ForceEnableMask 8, the result is 8. EmptyTraceKey still writes
// one unrelated value, because WriteTrace creates no key for an empty map and Read would fail.
// Data is taken by size, not by type: the bytes 01 30 become 0x3001 with the upper half zero,
// while eight bytes do not fit and count as absent. ContextMask 5 from the subkey is dropped for
// -1 only when DisableContextFlag is not zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsNumbers,
    ::testing::Values(
        NumbersCase{"EmptyTraceKey", {{L"Other", D(1)}}, {}, 0, 0, 0, -1},
        NumbersCase{"TraceKeyOnly", {{L"EnableMask", D(8)}, {L"ParamsMask", D(1)}}, {}, 8, 1, 0, -1},
        NumbersCase{"ModuleOverridesTraceKey", {{L"EnableMask", D(0xFF)}, {L"ParamsMask", D(9)}},
                    {{L"EnableMask", D(0)}}, 0, 9, 0, -1},
        NumbersCase{"ForceOverridesModule", {{L"EnableMask", D(0xFF)}, {L"ForceEnableMask", D(8)}},
                    {{L"EnableMask", D(0)}}, 8, 0, 0, -1},
        NumbersCase{"ForceParamsAndCommon", {{L"ForceParamsMask", D(0x10)}, {L"ForceCommonFileFlag", D(0)}},
                    {{L"ParamsMask", D(1)}, {L"CommonFileFlag", D(1)}}, 0, 0x10, 0, -1},
        NumbersCase{"ModuleContext", {}, {{L"ContextMask", D(5)}}, 0, 0, 0, 5},
        NumbersCase{"DisableContextFlag", {{L"DisableContextFlag", D(1)}}, {{L"ContextMask", D(5)}}, 0, 0, 0, -1},
        NumbersCase{"DisableContextFlagZero", {{L"DisableContextFlag", D(0)}}, {{L"ContextMask", D(5)}}, 0, 0, 0, 5},
        NumbersCase{"TypeIsIgnored", {{L"EnableMask", RegValue{true, REG_BINARY, {8, 0, 0, 0}}}}, {}, 8, 0, 0, -1},
        NumbersCase{"EightBytesCannotBeRead", {{L"EnableMask", RegValue{true, REG_QWORD, {8, 0, 0, 0, 0, 0, 0, 0}}}},
                    {}, 0, 0, 0, -1},
        NumbersCase{"ShortDataIsZeroExtended", {{L"ParamsMask", RegValue{true, REG_BINARY, {0x01, 0x30}}}}, {}, 0,
                    0x3001, 0, -1}),
    vyrtest::CaseName());

// temp, tmp and windir are optional because a variable that is not set differs from one with a
// value: nullopt removes it from the environment for this row.
struct PathCase {
    const char* name;
    ValueMap traceKey;
    ValueMap moduleKey;
    std::optional<std::wstring> temp, tmp, windir;
    std::wstring expected;
};

// The environment belongs to the whole process, so the three variables are saved before each test
// and put back after it. Otherwise a folder such as T:\temp would leak into later tests that need
// a real one.
class SettingsPath : public vyrtest::TraceTest, public ::testing::WithParamInterface<PathCase> {
protected:
    void SetUp() override {
        // The base call deletes the trace key; an override that left it out would let earlier
        // registry values into the test.
        TraceTest::SetUp();
        for (const wchar_t* name : {L"Temp", L"Tmp", L"windir"}) {
            // Room for 32767 units and the terminator, the longest value Windows allows for a
            // variable.
            wchar_t value[32768];
            const DWORD length = GetEnvironmentVariableW(name, value, 32768);
            // On success the returned length leaves out the terminator, so it is the exact string
            // length. Zero is stored as nullopt, and TearDown then removes the variable.
            saved_.emplace_back(name, length != 0 ? std::optional<std::wstring>(std::wstring(value, length))
                                                  : std::nullopt);
        }
    }
    void TearDown() override {
        // A null value makes SetEnvironmentVariableW delete the variable, which restores one that
        // was not there before.
        for (const auto& [name, value] : saved_) SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    }
    static void Set(const wchar_t* name, const std::optional<std::wstring>& value) {
        SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
    }
    // Name and former value of each variable, in the order SetUp read them; nullopt stands for not
    // set.
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

// All three variables are set or removed in every row, so the machine's own Temp cannot decide the
// result. Environment and registry must both be in place before ReadSettings runs.
TEST_P(SettingsPath, BuildsTheLogFilePath) {
    const PathCase& c = GetParam();
    Set(L"Temp", c.temp);
    Set(L"Tmp", c.tmp);
    Set(L"windir", c.windir);
    vyrtest::WriteTrace(c.traceKey, c.moduleKey);
    // Compared as narrow text so that a mismatch prints readably; the paths in the table are plain
    // ASCII, so nothing is lost.
    EXPECT_EQ(vyrtest::Narrow(ReadSettings()->FilePath), vyrtest::Narrow(c.expected));
}

RegValue S(const std::wstring& text) { return RegValue::String(text, REG_SZ); }
// Folders below a drive's root of 519 and 520 units.
const std::wstring k519 = L"X:\\" + std::wstring(516, L'x');
// Three units of root plus 517 letters make 520. With a terminator that is 521 units, one more
// than the rows below show can be read, while the 519 units of the other constant still fit.
// Different letters show in a failure which folder was used.
const std::wstring k520 = L"Y:\\" + std::wstring(517, L'y');

// The system's own Temp folder, the default's last resort before "C:\".
std::wstring SystemTemp() {
    // Asks the system instead of reading windir, because the rows that use this folder remove that
    // variable or give it an unusable value.
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemWindowsDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, length) + L"\\Temp";
}

// A string of exactly 520 units stored without its terminator: 1040 bytes.
RegValue Unterminated(const std::wstring& text) {
    RegValue value = RegValue::String(text, REG_SZ);
    // Two bytes are one UTF-16 unit, the terminator: 521 units in 1042 bytes become 520 units in
    // 1040.
    value.data.resize(value.data.size() - 2);
    return value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsPath,
    ::testing::Values(
        PathCase{"TracePath", {{L"TracePath", S(L"D:\\logs")}}, {}, L"T", {}, {}, L"D:\\logs\\VyrDumpConfigApi.log"},
        PathCase{"TracePathWithBackslash", {{L"TracePath", S(L"D:\\logs\\")}}, {}, {}, {}, {},
                 L"D:\\logs\\VyrDumpConfigApi.log"},
        // Not below a local drive's root: as if not set.
        PathCase{"EmptyTracePath", {{L"TracePath", S(L"")}}, {}, L"T:\\t", {}, {}, L"T:\\t\\VyrDumpConfigApi.log"},
        PathCase{"TracePathTypeIgnored", {{L"TracePath", RegValue::String(L"E:\\x", REG_EXPAND_SZ)}}, {}, {}, {}, {},
                 L"E:\\x\\VyrDumpConfigApi.log"},
        PathCase{"TempFirst", {{L"X", D(0)}}, {}, L"T:\\temp", L"E:\\t", L"W:\\win", L"T:\\temp\\VyrDumpConfigApi.log"},
        PathCase{"TmpWithoutTemp", {{L"X", D(0)}}, {}, {}, L"E:\\t", L"W:\\win", L"E:\\t\\VyrDumpConfigApi.log"},
        PathCase{"WindirLast", {{L"X", D(0)}}, {}, {}, {}, L"W:\\win", L"W:\\win\\VyrDumpConfigApi.log"},
        PathCase{"NoEnvironment", {{L"X", D(0)}}, {}, {}, {}, {}, SystemTemp() + L"\\VyrDumpConfigApi.log"},
        PathCase{"TempOf519Units", {{L"X", D(0)}}, {}, k519, L"E:\\t", {}, k519 + L"\\VyrDumpConfigApi.log"},
        PathCase{"RelativeTempOf519Units", {{L"X", D(0)}}, {}, std::wstring(519, L'x'), L"E:\\t", {}, L"E:\\t\\VyrDumpConfigApi.log"},
        PathCase{"TempTooLongFallsThrough", {{L"X", D(0)}}, {}, k520, L"E:\\t", {}, L"E:\\t\\VyrDumpConfigApi.log"},
        PathCase{"TempOf521Units", {{L"X", D(0)}}, {}, std::wstring(521, L'z'), {}, L"W:\\w", L"W:\\w\\VyrDumpConfigApi.log"},
        PathCase{"AllOfThe32767Units", {{L"X", D(0)}}, {}, std::wstring(32767, L'z'), std::wstring(32767, L'y'),
                 std::wstring(32767, L'x'), SystemTemp() + L"\\VyrDumpConfigApi.log"},
        PathCase{"TracePath520WithNulCannotBeRead", {{L"TracePath", S(k520)}}, {}, L"T:\\", {}, {},
                 L"T:\\VyrDumpConfigApi.log"},
        PathCase{"TracePath520WithoutNulIsWhole", {{L"TracePath", Unterminated(k520)}}, {}, L"T:\\", {}, {},
                 k520 + L"\\VyrDumpConfigApi.log"},
        PathCase{"TracePathStopsAtNul", {{L"TracePath", RegValue{true, REG_SZ, {'A', 0, ':', 0, '\\', 0, 0, 0, 'Z', 0}}}}, {},
                 {}, {}, {}, L"A:\\VyrDumpConfigApi.log"},
        PathCase{"CommonFileName", {{L"TracePath", S(L"D:\\logs")}},
                 {{L"CommonFileFlag", D(1)}, {L"CommonFileName", S(L"D:\\logs\\all.txt")}}, {}, {}, {},
                 L"D:\\logs\\all.txt"},
        PathCase{"CommonFileNameExactlyAsStored", {}, {{L"CommonFileFlag", D(1)}, {L"CommonFileName", S(L"D:\\x.lg")}}, {},
                 {}, {}, L"D:\\x.lg"},
        PathCase{"ForcedCommonNeverReadsTheName", {{L"TracePath", S(L"D:\\l")}, {L"ForceCommonFileFlag", D(1)}},
                 {{L"CommonFileName", S(L"D:\\logs\\all.txt")}}, {}, {}, {}, L"D:\\l\\VyrTrace.log"},
        PathCase{"CommonNameButForcedOff", {{L"TracePath", S(L"D:\\l")}, {L"ForceCommonFileFlag", D(0)}},
                 {{L"CommonFileFlag", D(1)}, {L"CommonFileName", S(L"D:\\logs\\all.txt")}}, {}, {}, {},
                 L"D:\\l\\VyrDumpConfigApi.log"},
        PathCase{"CommonWithoutName", {{L"TracePath", S(L"D:\\l")}, {L"CommonFileFlag", D(2)}}, {}, {}, {}, {},
                 L"D:\\l\\VyrTrace.log"},
        // Only a folder below a local drive's root is used; any other counts
        // as not set, a TracePath falls back to the default folder, a shared
        // file to the shared name in the folder.
        PathCase{"PipeTemp", {{L"X", D(0)}}, {}, L"\\\\.\\pipe\\x", L"E:\\t", {}, L"E:\\t\\VyrDumpConfigApi.log"},
        PathCase{"LongFormPipeTemp", {{L"X", D(0)}}, {}, L"\\\\?\\pipe\\x", L"E:\\t", {}, L"E:\\t\\VyrDumpConfigApi.log"},
        PathCase{"ShareTemp", {{L"X", D(0)}}, {}, L"\\\\127.0.0.1\\share\\x", L"E:\\t", {}, L"E:\\t\\VyrDumpConfigApi.log"},
        PathCase{"LongFormShareTemp", {{L"X", D(0)}}, {}, L"\\\\?\\UNC\\127.0.0.1\\share", L"E:\\t", {},
                 L"E:\\t\\VyrDumpConfigApi.log"},
        PathCase{"DeviceFormDriveTemp", {{L"X", D(0)}}, {}, L"\\\\.\\C:\\x", L"E:\\t", {}, L"E:\\t\\VyrDumpConfigApi.log"},
        PathCase{"RelativeTemp", {{L"X", D(0)}}, {}, L"logs", L"E:\\t", {}, L"E:\\t\\VyrDumpConfigApi.log"},
        PathCase{"DriveRelativeTemp", {{L"X", D(0)}}, {}, L"C:logs", L"E:\\t", {}, L"E:\\t\\VyrDumpConfigApi.log"},
        PathCase{"RootRelativeTemp", {{L"X", D(0)}}, {}, L"\\logs", L"E:\\t", {}, L"E:\\t\\VyrDumpConfigApi.log"},
        PathCase{"LongFormDriveTemp", {{L"X", D(0)}}, {}, L"\\\\?\\T:\\t", L"E:\\t", {},
                 L"\\\\?\\T:\\t\\VyrDumpConfigApi.log"},
        PathCase{"NoUsableEnvironment", {{L"X", D(0)}}, {}, L"\\\\.\\pipe\\x", L"logs", L"\\\\h\\s",
                 SystemTemp() + L"\\VyrDumpConfigApi.log"},
        // The rule holds for the path the folder becomes: a drive alone gets
        // its backslash there, and a slash after the drive is a separator.
        PathCase{"DriveAloneTracePath", {{L"TracePath", S(L"C:")}}, {}, L"T:\\t", {}, {}, L"C:\\VyrDumpConfigApi.log"},
        PathCase{"OtherDriveAloneTracePath", {{L"TracePath", S(L"D:")}}, {}, L"T:\\t", {}, {}, L"D:\\VyrDumpConfigApi.log"},
        PathCase{"DriveAloneTemp", {{L"X", D(0)}}, {}, L"C:", L"E:\\t", {}, L"C:\\VyrDumpConfigApi.log"},
        PathCase{"SlashAfterTheDriveTracePath", {{L"TracePath", S(L"C:/pt/slash")}}, {}, L"T:\\t", {}, {},
                 L"C:/pt/slash\\VyrDumpConfigApi.log"},
        PathCase{"SlashAfterTheDriveTemp", {{L"X", D(0)}}, {}, L"C:/users/x/Temp", L"E:\\t", {},
                 L"C:/users/x/Temp\\VyrDumpConfigApi.log"},
        PathCase{"SlashAfterTheDriveCommonFileName", {{L"TracePath", S(L"D:\\l")}},
                 {{L"CommonFileFlag", D(1)}, {L"CommonFileName", S(L"D:/logs/all.txt")}}, {}, {}, {}, L"D:/logs/all.txt"},
        // Still no local drive path: a drive-relative folder, a slashed long
        // form (no separator there), a drive alone as the shared file.
        PathCase{"DriveRelativeTracePath", {{L"TracePath", S(L"C:logs")}}, {}, L"T:\\t", {}, {},
                 L"T:\\t\\VyrDumpConfigApi.log"},
        PathCase{"SlashedLongFormTemp", {{L"X", D(0)}}, {}, L"\\\\?\\C:/x", L"E:\\t", {}, L"E:\\t\\VyrDumpConfigApi.log"},
        PathCase{"DriveAloneCommonFileName", {{L"TracePath", S(L"D:\\l")}},
                 {{L"CommonFileFlag", D(1)}, {L"CommonFileName", S(L"D:")}}, {}, {}, {}, L"D:\\l\\VyrTrace.log"},
        PathCase{"ShareTracePath", {{L"TracePath", S(L"\\\\127.0.0.1\\share\\logs")}}, {}, L"T:\\t", {}, {},
                 L"T:\\t\\VyrDumpConfigApi.log"},
        PathCase{"PipeTracePath", {{L"TracePath", S(L"\\\\.\\pipe\\logs")}}, {}, L"T:\\t", {}, {},
                 L"T:\\t\\VyrDumpConfigApi.log"},
        PathCase{"RelativeTracePath", {{L"TracePath", S(L"logs")}}, {}, L"T:\\t", {}, {}, L"T:\\t\\VyrDumpConfigApi.log"},
        PathCase{"LongFormTracePath", {{L"TracePath", S(L"\\\\?\\D:\\logs")}}, {}, L"T:\\t", {}, {},
                 L"\\\\?\\D:\\logs\\VyrDumpConfigApi.log"},
        PathCase{"ShareCommonFileName", {{L"TracePath", S(L"D:\\l")}},
                 {{L"CommonFileFlag", D(1)}, {L"CommonFileName", S(L"\\\\127.0.0.1\\share\\all.txt")}}, {}, {}, {},
                 L"D:\\l\\VyrTrace.log"},
        PathCase{"RelativeCommonFileName", {{L"TracePath", S(L"D:\\l")}},
                 {{L"CommonFileFlag", D(1)}, {L"CommonFileName", S(L"x.lg")}}, {}, {}, {}, L"D:\\l\\VyrTrace.log"}),
    vyrtest::CaseName());

// Wine maps no drive letter to a share: the drive's type comes from the import table.
UINT WINAPI DriveRIsRemote(LPCWSTR root) { return root[0] == L'R' || root[0] == L'r' ? DRIVE_REMOTE : DRIVE_FIXED; }

// Runs once and without a parameter, so it must not call GetParam; it uses the fixture for saving
// and restoring the environment.
TEST_F(SettingsPath, ANetworkDriveCountsAsNotSet) {
    // The null module name selects this executable, so the replaced import is the one that code
    // linked into the test calls.
    vyrtest::ImportPatch patch(GetModuleHandleW(nullptr), "kernel32.dll", "GetDriveTypeW",
                               reinterpret_cast<const void*>(&DriveRIsRemote));
    // Without the patch the real system would be asked about R:, and the result would depend on
    // the machine's drives.
    ASSERT_TRUE(patch.Installed());
    Set(L"Temp", L"R:\\temp");
    Set(L"Tmp", L"E:\\t");
    vyrtest::WriteTrace({{L"TracePath", S(L"R:\\logs")}});
    // Both TracePath and Temp lie on R:, so the search goes on to Tmp. windir is left alone
    // because it comes after Tmp.
    EXPECT_EQ(vyrtest::Narrow(ReadSettings()->FilePath), "E:\\t\\VyrDumpConfigApi.log");
    // WriteTrace adds to what is there, so TracePath still names R:\logs and the folder is again
    // E:\t. The lower case drive letter is refused as well, which leaves the shared name
    // VyrTrace.log in that folder.
    vyrtest::WriteTrace({}, {{L"CommonFileFlag", D(1)}, {L"CommonFileName", S(L"r:\\all.txt")}});
    EXPECT_EQ(vyrtest::Narrow(ReadSettings()->FilePath), "E:\\t\\VyrTrace.log");
}

// A file name and what ApplyLogExtension must return for it.
struct ExtensionCase {
    const char* name;
    const wchar_t* fileName;
    const wchar_t* expected;
};

// Derives from TestWithParam directly, since these cases set up neither registry values nor
// environment variables.
class LogExtension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(LogExtension, FollowsTheRule) {
    EXPECT_EQ(vyrtest::Narrow(ApplyLogExtension(GetParam().fileName)), vyrtest::Narrow(GetParam().expected));
}

// A name is kept only when exactly three characters follow its last dot. One that ends in a dot
// gets just "log", and others get ".log" added, so trace.lg becomes trace.lg.log. In a.b\name the
// dot belongs to the folder and has six characters after it, so the name still gets the extension.
INSTANTIATE_TEST_SUITE_P(Cases, LogExtension,
                         ::testing::Values(ExtensionCase{"NoDot", L"VyrDumpConfigApi", L"VyrDumpConfigApi.log"},
                                           ExtensionCase{"EndsInDot", L"trace.", L"trace.log"},
                                           ExtensionCase{"ThreeAfterDot", L"trace.txt", L"trace.txt"},
                                           ExtensionCase{"TwoAfterDot", L"trace.lg", L"trace.lg.log"},
                                           ExtensionCase{"FourAfterDot", L"trace.text", L"trace.text.log"},
                                           ExtensionCase{"DotInFolder", L"a.b\\name", L"a.b\\name.log"},
                                           ExtensionCase{"Empty", L"", L".log"},
                                           ExtensionCase{"OnlyDot", L".", L".log"},
                                           ExtensionCase{"DotAndThree", L".abc", L".abc"}),
                         vyrtest::CaseName());


} // namespace
namespace {

class SettingsRead : public vyrtest::TraceTest {};

// Uses one object for both reads, because ReadSettings would make a new one and hide whether old
// values survive. The first read gives 8, 3 and the path below D:\a; the second finds no key and
// must leave all three as they were.
TEST_F(SettingsRead, MissingTraceKeyChangesNothing) {
    TraceSettings settings;
    settings.ModuleName = L"VyrDumpConfigApi";
    vyrtest::WriteTrace({{L"EnableMask", RegValue::Dword(8)}, {L"TracePath", RegValue::String(L"D:\\a", REG_SZ)}},
                        {{L"ContextMask", RegValue::Dword(3)}});
    ASSERT_TRUE(settings.Read());
    // Takes the module subkey along with the trace key, so neither is left for the second read.
    vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, vyrtest::kTraceKeyPath);
    EXPECT_FALSE(settings.Read());
    EXPECT_EQ(settings.EnableMask.load(), 8u);
    EXPECT_EQ(settings.ContextMask.load(), 3);
    EXPECT_EQ(vyrtest::Narrow(settings.FilePath), "D:\\a\\VyrDumpConfigApi.log");
}

TEST_F(SettingsRead, NoTraceKeyLeavesTheDefaults) {
    bool ok = true;
    // Nothing is written first: SetUp has deleted the trace key, so Read has nothing to open.
    const auto s = ReadSettings(&ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(s->FilePath.empty());
    // The OR is zero only when all three values are zero, so one check covers them.
    EXPECT_EQ(s->EnableMask.load() | s->ParamsMask.load() | s->CommonFileFlag.load(), 0u);
    // 0 is the value before any successful read; a read that succeeds without a ContextMask gives
    // -1 instead.
    EXPECT_EQ(s->ContextMask.load(), 0);
}

} // namespace
