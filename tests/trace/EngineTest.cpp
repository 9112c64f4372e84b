// The engine's states and queries, Reload, and the caller's last error kept
// through every operation.
#include "base/trace/CVyrTrace.h"
#include "tests/support/CaseName.h"
#include "tests/support/ImportPatch.h"
#include "tests/trace/TraceFixture.h"

#include <functional>

namespace {

using vyrtest::RegValue;

class Engine : public vyrtest::TraceTest {};

TEST_F(Engine, WithoutTraceKeyItIsOff) {
    VyrBase::CTraceImpl engine(L"VyrDumpConfigApi");
    EXPECT_FALSE(engine.IsEnabled());
    EXPECT_FALSE(engine.IsLevelEnabled(8));
    EXPECT_FALSE(engine.IsTimeEnabled());
    EXPECT_FALSE(engine.IsMsecEnabled());
    // An engine that found no key answers to context 0. Context -1 is what EngineQueries expects
    // once the key exists without a module subkey.
    EXPECT_TRUE(engine.IsContext(0));
    EXPECT_FALSE(engine.IsContext(-1));
    EXPECT_FALSE(engine.Reload());
    EXPECT_FALSE(engine.GetConsole().Usable());
    EXPECT_TRUE(engine.GetSettings().FilePath.empty());
}

// enable and params go into the registry, level is the argument of the level query, and the
// remaining fields are the expected answers.
struct QueryCase {
    const char* name;
    DWORD enable, params;
    bool enabled;
    uint32_t level;
    bool levelEnabled, time, msec;
};

// Engine already derives from testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second testing::Test base.
class EngineQueries : public Engine, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(EngineQueries, AnswerFromTheSettings) {
    const QueryCase& c = GetParam();
    vyrtest::WriteTrace({{L"EnableMask", RegValue::Dword(c.enable)}, {L"ParamsMask", RegValue::Dword(c.params)}});
    VyrBase::CTraceImpl engine(L"VyrDumpConfigApi");
    EXPECT_EQ(engine.IsEnabled(), c.enabled);
    EXPECT_EQ(engine.IsLevelEnabled(c.level), c.levelEnabled);
    EXPECT_EQ(engine.IsTimeEnabled(), c.time);
    EXPECT_EQ(engine.IsMsecEnabled(), c.msec);
    EXPECT_TRUE(engine.IsContext(-1)) << "no module subkey: no context";
}

// A level passes when it shares a bit with EnableMask: 12 & 8 is not zero, 4 & 8 is. The engine
// counts as enabled only with a bit in the low byte of ParamsMask, so 0x2000 leaves it off
// although level 8 still passes. 0x0400 answers for milliseconds and 0x1000 for time: 0x1408 holds
// both, 0x0480 only the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineQueries,
    ::testing::Values(QueryCase{"TargetlessOutputBitStillEnables", 8, 0x0002, true, 12, true, false, false},
                      QueryCase{"LevelFour", 8, 0x0008, true, 4, false, false, false},
                      QueryCase{"LevelZero", 8, 0x0008, true, 0, false, false, false},
                      QueryCase{"NoLowByte", 8, 0x2000, false, 8, true, false, false},
                      QueryCase{"TimeAndMsec", 8, 0x1408, true, 8, true, true, true},
                      QueryCase{"MsecAlone", 0xFFFFFFFF, 0x0480, true, 0x80000000, true, false, true}),
    vyrtest::CaseName());

TEST_F(Engine, ReloadAfterTheKeyIsGoneKeepsEverything) {
    auto engine = FileEngine(TraceParam::File | TraceParam::KeepFile, 8);
    const std::wstring path = engine->GetSettings().FilePath;
    vyrtest::TraceW(*engine, 8, L"one");
    vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, vyrtest::kTraceKeyPath);
    // With the key gone Reload reports false and leaves the earlier settings in force, so the
    // second record goes to the same file.
    EXPECT_FALSE(engine->Reload());
    EXPECT_EQ(vyrtest::Narrow(engine->GetSettings().FilePath), vyrtest::Narrow(path));
    EXPECT_TRUE(engine->IsEnabled());
    vyrtest::TraceW(*engine, 8, L"two");
    // Skips the 74 bytes that stand ahead of the first record. Both records behind them show that
    // the failed reload did not empty the file. On a shorter file substr would throw.
    EXPECT_EQ(vyrtest::ReadBytes(path).substr(74), "E> one\r\nE> two\r\n");
}

TEST_F(Engine, ReloadAppliesNewSettings) {
    auto engine = FileEngine(TraceParam::File, 8);
    vyrtest::TraceW(*engine, 8, L"first");
    // Only ParamsMask is written again; EnableMask and TracePath stay in the key from FileEngine,
    // so the next record still reaches the same path.
    vyrtest::WriteTrace({{L"ParamsMask", RegValue::Dword(TraceParam::File | TraceParam::ModuleName)}});
    EXPECT_TRUE(engine->Reload());
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "") << "a reload without the keep bit empties the file";
    vyrtest::TraceW(*engine, 8, L"second");
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "[VyrDumpConfigApi] E> second\r\n");
    // A zero mask turns the engine off even though the file bit is still set. Reload reports true
    // because the key was read, and the file path remains in the settings.
    vyrtest::WriteTrace({{L"EnableMask", RegValue::Dword(0)}});
    EXPECT_TRUE(engine->Reload());
    EXPECT_FALSE(engine->IsEnabled());
    EXPECT_EQ(vyrtest::Narrow(engine->GetSettings().FilePath), vyrtest::Narrow(LogPath()));
}

// The formatting locale comes with the first settings that let records
// through, whether at construction or at a later reload.
TEST_F(Engine, RecordsAreFormattedInTheRussianLocaleWhenTheOutputsComeOn) {
    struct Row {
        const char* name;
        DWORD enable, params;  // at construction; the reload switches the file on
    };
    for (const Row& row : {Row{"NoKey", 0, 0}, Row{"EnableZero", 0, TraceParam::File},
                           Row{"NoOutputBits", 8, TraceParam::Date}, Row{"FileOn", 8, TraceParam::File}}) {
        SCOPED_TRACE(row.name);
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, vyrtest::kTraceKeyPath);
        // The reload below uses the keep bit, so a log left by the previous row would otherwise
        // still be there and satisfy the search.
        DeleteFileW(LogPath().c_str());
        // A zero params stands for the row without any key, so nothing is written for it.
        if (row.params != 0) {
            vyrtest::WriteTrace({{L"EnableMask", RegValue::Dword(row.enable)},
                                 {L"ParamsMask", RegValue::Dword(row.params)},
                                 {L"TracePath", RegValue::String(vyrtest::WorkDirectory(), REG_SZ)}});
        }
        VyrBase::CTraceImpl engine(L"VyrDumpConfigApi");
        // Not let through in any row: the mask is 0 or 8, and level 1 shares no bit with either.
        vyrtest::TraceW(engine, 1, L"%.2f", 1.25);
        vyrtest::WriteTrace({{L"EnableMask", RegValue::Dword(8)},
                             {L"ParamsMask", RegValue::Dword(TraceParam::File | TraceParam::KeepFile)},
                             {L"TracePath", RegValue::String(vyrtest::WorkDirectory(), REG_SZ)}});
        ASSERT_TRUE(engine.Reload());
        vyrtest::TraceW(engine, 8, L"%.2f", 2.5);
        vyrtest::TraceA(engine, 8, "%.1f", 0.5);
        const std::string log = vyrtest::ReadBytes(LogPath());
        // The decimal comma shows the locale in both the wide and the narrow call. The text is
        // searched for, not compared whole, because the keep bit can leave other text ahead of the
        // records.
        EXPECT_NE(log.find("E> 2,50\r\nE> 0,5\r\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("1.25"), std::string::npos) << log;
    }
}

// Platform calls that set the last error on the way: the caller still finds its own.
TEST_F(Engine, EveryOperationKeepsTheCallersLastError) {
    // All sixteen low bits except the console's are on, so the operations run with the other
    // options active. TracePath names folders below the work folder, and the last check expects a
    // file with records all the same.
    vyrtest::WriteTrace({{L"EnableMask", RegValue::Dword(0xFF)},
                         {L"ParamsMask", RegValue::Dword(0xFFFF & ~TraceParam::Console)},
                         {L"TracePath", RegValue::String(vyrtest::WorkDirectory() + L"\\missing\\dir", REG_SZ)}});
    const unsigned char block[40] = {1, 2, 3};
    std::unique_ptr<VyrBase::CTraceImpl> engine;
    // The order matters: engine is null until Construct has run, and the entry that deletes the
    // key comes last because the earlier ones need the settings.
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"Construct", [&] { engine = std::make_unique<VyrBase::CTraceImpl>(L"VyrDumpConfigApi"); }},
        {"Reload", [&] { engine->Reload(); }},
        {"TraceVW", [&] { vyrtest::TraceW(*engine, 16, L"%s", L"w"); }},
        {"TraceV", [&] { vyrtest::TraceA(*engine, 8, "%s", "n"); }},
        {"TraceDump", [&] { engine->TraceDump(8, L"c", block, sizeof block, 0); }},
        {"Dropped", [&] { vyrtest::TraceW(*engine, 0, L"x"); }},
        {"DeletedKeyReload",
         [&] {
             vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, vyrtest::kTraceKeyPath);
             // Deleting the key makes registry calls of its own that may change the code, so it is
             // set again right before Reload.
             SetLastError(ERROR_ACCESS_DENIED);
             engine->Reload();
         }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        SetLastError(ERROR_ACCESS_DENIED);
        operation();
        // Nothing may run between the operation and this check, or the code read here could come
        // from another call.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    // The path is still known here because the failed reload kept the old settings.
    EXPECT_FALSE(vyrtest::ReadBytes(engine->GetSettings().FilePath).empty()) << "the records were written";
}

} // namespace

namespace {

class EngineConsole : public vyrtest::TraceTest {
protected:
    // The console belongs to the whole process, so it is released before another test can find it.
    void TearDown() override { FreeConsole(); }
    static void Settings(DWORD params) {
        vyrtest::WriteTrace({{L"EnableMask", RegValue::Dword(8)}, {L"ParamsMask", RegValue::Dword(params)}});
    }
};

TEST_F(EngineConsole, AProcessWithoutAConsoleGetsItsOwnAndReloadFreesIt) {
    // A process can have only one console. Any inherited one must go first, or the engine would
    // share it instead of allocating.
    FreeConsole();
    Settings(TraceParam::Console);
    VyrBase::CTraceImpl engine(L"VyrDumpConfigApi");
    EXPECT_NE(engine.GetConsole().Allocated, 0) << "the engine allocated the console";
    EXPECT_TRUE(engine.GetConsole().Usable());
    const HANDLE first = engine.GetConsole().Handle;
    EXPECT_TRUE(engine.Reload());
    EXPECT_EQ(engine.GetConsole().Handle, first) << "a second apply sets the title again, nothing more";

    // Without the console bit the reload has to give the console back, not just stop writing to
    // it.
    Settings(TraceParam::Debugger);
    EXPECT_TRUE(engine.Reload());
    EXPECT_EQ(engine.GetConsole().Allocated, 0);
    EXPECT_FALSE(engine.GetConsole().Usable());
    // AllocConsole succeeds only in a process that has no console. TearDown frees the one made
    // here.
    EXPECT_TRUE(AllocConsole()) << "the engine's console was freed";
}

TEST_F(EngineConsole, AProcessWithAConsoleSharesItAndKeepsIt) {
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    Settings(TraceParam::Console);
    {
        // The inner block ends the engine's life before the last check.
        VyrBase::CTraceImpl engine(L"VyrDumpConfigApi");
        // Allocated stays 0 for a console the engine merely found, and such a console must survive
        // the engine.
        EXPECT_EQ(engine.GetConsole().Allocated, 0);
        EXPECT_EQ(engine.GetConsole().Handle, GetStdHandle(STD_OUTPUT_HANDLE));
    }
    // The call has to fail, because the process still has the console allocated at the start.
    EXPECT_FALSE(AllocConsole()) << "destroying the engine left the process's console in place";
}

} // namespace
