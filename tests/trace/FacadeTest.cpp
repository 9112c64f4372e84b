// The trace facade: forwarding, its silent state, exceptions kept from the
// caller, virtual dispatch of the variadic calls, and the module instance.
#include "tests/support/AllocationFailure.h"
#include "base/trace/CTraceImpl.h"
#include "base/trace/CVyrTrace.h"
#include "tests/support/ImportPatch.h"
#include "base/trace/ModuleTrace.h"
#include "tests/trace/TraceFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Fixed storage: recording a line must not allocate, the tests count allocations.
struct DebugLines {
    // Holds eight lines of up to 127 characters and a terminator. Longer text is cut and further
    // lines are dropped, so count never exceeds 8.
    char text[8][128];
    size_t count;
    void clear() { count = 0; }
    size_t size() const { return count; }
    // Unlike recording, this allocates, so it may be called only while no allocation failure is
    // armed. The pointers to char arrays do not convert to std::string, so the braces pick the
    // constructor that takes a range.
    std::vector<std::string> lines() const { return {&text[0], &text[0] + count}; }
};
DebugLines g_debugLines;

// Stands in for OutputDebugStringA through the import table, so the signature and calling
// convention must match.
void WINAPI RecordDebugString(LPCSTR text) {
    if (g_debugLines.count < 8) lstrcpynA(g_debugLines.text[g_debugLines.count++], text, 128);
}

class DebuggerOutput : public ::testing::Test {
protected:
    // Without trace settings, whatever a test before this one wrote.
    void SetUp() override {
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, vyrtest::kTraceKeyPath);
        g_debugLines.clear();
        // The patch is made when the fixture is constructed, before SetUp. Without it the tests
        // that expect no debugger lines would pass without proving anything.
        ASSERT_TRUE(patch_.Installed());
    }
    vyrtest::ImportPatch patch_{GetModuleHandleW(nullptr), "kernel32.dll", "OutputDebugStringA",
                                reinterpret_cast<const void*>(&RecordDebugString)};
};

// Context 0 must be refused here as well. That tells a facade without an engine from one whose
// engine found no settings, which does answer to context 0. The three trace calls return nothing;
// callers check the debugger lines afterwards.
void ExpectSilent(VyrBase::ITrace& trace) {
    EXPECT_FALSE(trace.IsEnabled());
    EXPECT_FALSE(trace.IsLevelEnabled(TraceLevel::Error));
    EXPECT_FALSE(trace.IsContext(0));
    EXPECT_FALSE(trace.IsContext(-1));
    EXPECT_FALSE(trace.IsTimeEnabled());
    EXPECT_FALSE(trace.IsMsecEnabled());
    EXPECT_FALSE(trace.Reload());
    const unsigned char block[4] = {1, 2, 3, 4};
    trace.Trace(TraceLevel::Error, "%s", "narrow");
    trace.TraceW(TraceLevel::Error, L"%s", L"wide");
    trace.TraceDump(TraceLevel::Error, L"caption", block, sizeof block, 0);
}

using FacadeSilent = DebuggerOutput;

TEST_F(FacadeSilent, EngineConstructionFailureLeavesOneDebuggerLineAndASilentTrace) {
    // First allocation: the engine itself; second: its copy of the name.
    for (size_t failing : {1u, 2u}) {
        SCOPED_TRACE(failing);
        g_debugLines.clear();
        // Taken before the failure is armed, so that the later comparison covers just what the
        // constructor allocated and kept.
        const size_t liveBefore = vyrtest::LiveAllocations();
        vyrtest::FailAllocationAt(failing);
        {
            // The name has 33 characters. A short one could fit into a string object's own buffer
            // and leave no second allocation to fail.
            VyrBase::CVyrTrace trace(L"VyrDumpConfigApi-with-a-long-name");
            // Disarmed first, because the checks below allocate strings and vectors themselves.
            vyrtest::FailAllocationAt(0);
            EXPECT_EQ(g_debugLines.lines(), std::vector<std::string>{"Exception raised in CVyrTrace::CVyrTrace()\n"});
            EXPECT_EQ(vyrtest::LiveAllocations(), liveBefore) << "the half-built engine is released";
            ExpectSilent(trace);
        }
        EXPECT_EQ(g_debugLines.size(), 1u) << "later calls write nothing";
    }
}

TEST_F(FacadeSilent, ReleasedEngineLeavesTheFacadeSilent) {
    VyrBase::CVyrTrace trace(L"VyrDumpConfigApi");
    EXPECT_TRUE(trace.IsContext(0)) << "an engine that read nothing has context 0";
    // The context check above was answered by the engine; after this call the same question gets
    // false from ExpectSilent.
    trace.ReleaseEngine();
    ExpectSilent(trace);
    EXPECT_EQ(g_debugLines.size(), 0u);
}

using FacadeEngine = vyrtest::TraceTest;

TEST_F(FacadeEngine, EngineWithoutSettingsWritesNothingAndAnswersItsDefaults) {
    VyrBase::CVyrTrace trace(L"VyrDumpConfigApi");
    EXPECT_FALSE(trace.IsEnabled());
    EXPECT_FALSE(trace.IsLevelEnabled(TraceLevel::Error));
    EXPECT_TRUE(trace.IsContext(0));
    EXPECT_FALSE(trace.IsContext(-1));
    EXPECT_FALSE(trace.IsTimeEnabled());
    EXPECT_FALSE(trace.IsMsecEnabled());
    EXPECT_FALSE(trace.Reload());
}

TEST_F(FacadeEngine, TraceCallsKeepTheCallersLastError) {
    VyrBase::CVyrTrace trace(L"VyrDumpConfigApi");
    const unsigned char block[2] = {};
    // The code is set once and has to outlast all four calls.
    SetLastError(0x1234);
    trace.Trace(TraceLevel::Error, "[%s] x", "label");
    EXPECT_EQ(GetLastError(), 0x1234u);
    trace.TraceW(TraceLevel::Error, L"[%s] x", L"label");
    EXPECT_EQ(GetLastError(), 0x1234u);
    trace.TraceDump(TraceLevel::Error, L"caption", block, sizeof block, 0);
    EXPECT_EQ(GetLastError(), 0x1234u);
    trace.Reload();
    EXPECT_EQ(GetLastError(), 0x1234u);
}

// An engine that throws while it builds a record, as an engine in trouble might.
class ThrowingEngine : public VyrBase::CTraceImpl {
public:
    ThrowingEngine() : CTraceImpl(L"Throwing") {}
    bool Reload() override { throw std::runtime_error("reload"); }
    // This engine has no settings and would otherwise be off. Answering true here and for the
    // level lets a record get as far as its header, where IsTimeEnabled throws.
    bool IsEnabled() const override { return true; }
    bool IsLevelEnabled(uint32_t) const override { return true; }
    bool IsTimeEnabled() const override { throw std::runtime_error("header"); }
};

class AdoptingTrace : public VyrBase::CVyrTrace {
public:
    // Hands a ready engine to the base class in place of the one the name constructor builds. The
    // test passes the pointer over and does not delete it.
    explicit AdoptingTrace(VyrBase::CTraceImpl* engine) : CVyrTrace(engine) {}
};

TEST_F(FacadeEngine, ExceptionsFromTheEngineStayInside) {
    AdoptingTrace trace(new ThrowingEngine);
    VyrBase::ITrace& itf = trace;
    const unsigned char block[8] = {};
    SetLastError(0x4321);
    EXPECT_NO_THROW(itf.Trace(TraceLevel::Error, "%d", 1));
    EXPECT_NO_THROW(itf.TraceW(TraceLevel::Error, L"%d", 1));
    EXPECT_NO_THROW(itf.TraceDump(TraceLevel::Error, L"c", block, sizeof block, 0x80));
    // Starts as true, so the false checked below can only be what Reload returned after the
    // exception.
    bool reloaded = true;
    EXPECT_NO_THROW(reloaded = itf.Reload());
    EXPECT_FALSE(reloaded);
    EXPECT_EQ(GetLastError(), 0x4321u) << "the engine's guard restores the code while the exception passes";
}

// A facade that captures what reaches the argument-list operations.
class RecordingTrace : public VyrBase::CVyrTrace {
public:
    RecordingTrace() : CVyrTrace(L"Recording") {}
    // Stores the level and the formatted text as one string, for example "4:[Label] -5". vsnprintf
    // would cut text longer than 127 characters, while vswprintf below reports an error for it.
    void TraceV(uint32_t level, const char* format, va_list args) override {
        char text[128];
        std::vsnprintf(text, sizeof text, format, args);
        narrow.push_back(std::to_string(level) + ":" + text);
    }
    void TraceVW(uint32_t level, const wchar_t* format, va_list args) override {
        wchar_t text[128];
        std::vswprintf(text, 128, format, args);
        wide.push_back(std::to_wstring(level) + L":" + text);
    }
    std::vector<std::string> narrow;
    std::vector<std::wstring> wide;
};

TEST(FacadeDispatch, VariadicCallsReachOverridesThroughTheVirtualTable) {
    RecordingTrace recording;
    // The calls go through the interface: Trace and TraceW pack their arguments into a va_list and
    // pass it to the virtual TraceV and TraceVW, which the recorder overrides.
    VyrBase::ITrace& trace = recording;
    trace.TraceW(TraceLevel::Error, L"[%ls] RegCloseKey(), 0x%08X", L"Registry::Key::Close", 6u);
    trace.Trace(TraceLevel::Warning, "[%s] %d", "Label", -5);
    EXPECT_EQ(recording.wide, std::vector<std::wstring>{L"8:[Registry::Key::Close] RegCloseKey(), 0x00000006"});
    EXPECT_EQ(recording.narrow, std::vector<std::string>{"4:[Label] -5"});
}

TEST(ModuleTrace, RacingFirstCallersShareOneInstance) {
    constexpr int kThreads = 16;
    std::atomic<bool> go{false};
    // Sized before the threads start, so the vector never moves, and each thread writes its own
    // element without a lock.
    std::vector<VyrBase::ITrace*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            seen[static_cast<size_t>(t)] = &GetModuleTrace();
        });
    }
    // Releases the spinning threads together, so that their first calls overlap as far as
    // possible.
    go = true;
    // The results may be read only after the joins, which make the threads' writes visible here.
    for (auto& thread : threads) thread.join();
    // One element in the set means that all sixteen pointers are equal.
    EXPECT_EQ(std::set<VyrBase::ITrace*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(seen.front(), &GetModuleTrace());
}

} // namespace
