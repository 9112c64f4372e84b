// Hostile inputs from outside: trace settings of every registry type and
// size, odd log paths, and running out of memory inside a record.
#include "tests/support/AllocationFailure.h"
#include "base/trace/CVyrTrace.h"
#include "tests/trace/TraceFixture.h"

#include <cstdio>

namespace {

using vyrtest::RegValue;

// The bytes are exactly size long with no terminator added. Without NULs they cycle A to Z, so a
// string type arrives unterminated. With NULs every seventh byte is zero: index 0 is 0, 1 is 'b',
// 7 is 0, 8 is 'i'. Size 0 gives an empty vector.
RegValue Data(DWORD type, size_t size, bool withNuls) {
    RegValue value{true, type, std::vector<BYTE>(size)};
    for (size_t i = 0; i < size; ++i) value.data[i] = withNuls ? static_cast<BYTE>(i % 7 == 0 ? 0 : 'a' + i % 26)
                                                              : static_cast<BYTE>('A' + i % 26);
    return value;
}

class Hostile : public vyrtest::TraceTest {};

// Seven types, ten sizes and two fillings make 140 shapes, each written to an emptied key and then
// read twice: by TraceSettings directly and through the facade.
TEST_F(Hostile, EveryTraceSettingOfEveryTypeAndSize) {
    const wchar_t* const numbers[] = {L"EnableMask", L"ParamsMask", L"CommonFileFlag", L"ForceEnableMask",
                                      L"ForceParamsMask", L"ForceCommonFileFlag", L"DisableContextFlag"};
    const wchar_t* const moduleValues[] = {L"EnableMask", L"ParamsMask", L"CommonFileFlag", L"ContextMask", L"CommonFileName"};
    int cases = 0;
    for (DWORD type : {DWORD{REG_NONE}, DWORD{REG_SZ}, DWORD{REG_EXPAND_SZ}, DWORD{REG_BINARY}, DWORD{REG_DWORD},
                       DWORD{REG_MULTI_SZ}, DWORD{REG_QWORD}}) {
        // The sizes straddle the limits that matter: 4 bytes for a DWORD, 8 for a QWORD, and 1040
        // bytes, which is 520 wide characters, with one character less and one more beside it.
        for (size_t size : {0u, 1u, 3u, 4u, 5u, 8u, 1038u, 1040u, 1042u, 65536u}) {
            for (bool nuls : {false, true}) {
                // Without this, a value written for the previous shape could still be there and
                // answer for the current one.
                vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, vyrtest::kTraceKeyPath);
                const RegValue value = Data(type, size, nuls);
                vyrtest::ValueMap trace{{L"TracePath", value}}, module;
                for (const wchar_t* name : numbers) trace[name] = value;
                for (const wchar_t* name : moduleValues) module[name] = value;
                // Keep a file output on when the value itself turns it off.
                trace[L"ForceEnableMask"] = RegValue::Dword(0xFF);
                // Both Force masks have to be set after the loop over numbers, which has just put
                // the raw value under the same names.
                trace[L"ForceParamsMask"] = RegValue::Dword(TraceParam::File | TraceParam::Debugger | TraceParam::ModuleName);
                vyrtest::WriteTrace(trace, module);

                TraceSettings settings;
                settings.ModuleName = L"VyrDumpConfigApi";
                ASSERT_TRUE(settings.Read());
                // A string of up to 1040 bytes is read up to its first NUL; a longer one is not.
                if (size > 1040) {
                    EXPECT_EQ(settings.FilePath.find(L"AAAA"), std::wstring::npos) << size;
                } else {
                    // 520 is 1040 bytes in wide characters, 1 the backslash and 20 the length of
                    // "VyrDumpConfigApi.log".
                    EXPECT_LE(settings.FilePath.size(), 520u + 1 + 20) << size;
                }
                VyrBase::CVyrTrace facade(L"VyrDumpConfigApi");
                // The marker is set directly before the trace and read directly after it, so a
                // change can only come from the trace call.
                SetLastError(0x2468);
                facade.TraceW(8, L"%s", L"hostile");
                EXPECT_EQ(GetLastError(), 0x2468u) << "type " << type << " size " << size;
                ++cases;
            }
        }
    }
    std::printf("%d registry shapes read without harm\n", cases);
}

// Nothing is asserted about where the record lands. Each of the 15 paths, with and without the
// common file, only has to return and keep the caller's last error.
TEST_F(Hostile, OddLogPathsEndWithoutHarm) {
    const std::wstring work = vyrtest::WorkDirectory();
    // Lengths 259, 260 and 261 surround MAX_PATH, which counts the terminator. The rest are
    // over-long, remote, device, drive-only and relative forms.
    const std::wstring paths[] = {
        std::wstring(259, L'p'), std::wstring(260, L'p'), std::wstring(261, L'p'), work + L"\\" + std::wstring(250, L'q'),
        work + L"\\" + std::wstring(515, L'r'), work + L"/fwd/slashes", L"\\\\nosuchserver\\share\\logs",
        L"\\\\?\\" + work + L"\\device\\form", L"\\\\.\\NUL", L"NUL", L"C:", L"\\", L"\\\\", L"::", L"a\\..\\..\\b"};
    for (const std::wstring& path : paths) {
        SCOPED_TRACE(vyrtest::Narrow(path.substr(0, 40)));
        for (bool common : {false, true}) {
            vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, vyrtest::kTraceKeyPath);
            // With common set, the same odd path also serves as the common file name, so both ways
            // of naming a file meet it.
            vyrtest::WriteTrace({{L"EnableMask", RegValue::Dword(8)},
                                 {L"ParamsMask", RegValue::Dword(TraceParam::File)},
                                 {L"TracePath", RegValue::String(path, REG_SZ)}},
                                common ? vyrtest::ValueMap{{L"CommonFileFlag", RegValue::Dword(1)},
                                                           {L"CommonFileName", RegValue::String(path, REG_SZ)}}
                                       : vyrtest::ValueMap{});
            VyrBase::CVyrTrace facade(L"VyrDumpConfigApi");
            SetLastError(0x1357);
            facade.TraceW(8, L"odd path");
            EXPECT_EQ(GetLastError(), 0x1357u);
        }
    }
}

// Pass n makes the n-th allocation fail. If a dump needs two, passes 1 and 2 must leave the log as
// it was, and pass 3 gets through and ends the loop.
TEST_F(Hostile, RunningOutOfMemoryInsideADumpIsDroppedAndLeaksNothing) {
    vyrtest::WriteTrace({{L"EnableMask", RegValue::Dword(0xFF)},
                         {L"ParamsMask", RegValue::Dword(TraceParam::File)},
                         {L"TracePath", RegValue::String(vyrtest::WorkDirectory(), REG_SZ)}});
    // Built before any failure is armed, so what the constructor allocates is not among the
    // allocations that fail.
    VyrBase::CVyrTrace facade(L"VyrDumpConfigApi");
    const unsigned char block[64] = {};
    // Every allocation of the dump in turn, until one runs through whole.
    const std::wstring log = vyrtest::WorkDirectory() + L"\\VyrDumpConfigApi.log";
    size_t n = 1;
    for (; n < 64; ++n) {
        // Both baselines are taken before arming, because ReadBytes returns a string whose own
        // allocation would otherwise use up the failure.
        const size_t live = vyrtest::LiveAllocations();
        const size_t before = vyrtest::ReadBytes(log).size();
        vyrtest::FailAllocationAt(n);
        SetLastError(0x1122);
        EXPECT_NO_THROW(facade.TraceDump(8, L"dump", block, sizeof block, 0));
        EXPECT_EQ(GetLastError(), 0x1122u);
        // True when the armed failure was not used, which means the dump made fewer than n
        // allocations. It has to be read before the next line disarms it.
        const bool failedOne = vyrtest::FailingPending();
        // Disarmed before the checks, since reading the log and building failure messages allocate
        // too.
        vyrtest::FailAllocationAt(0);
        EXPECT_EQ(vyrtest::LiveAllocations(), live) << "allocation " << n;
        if (failedOne) break;  // the n-th allocation was never asked for: the dump is whole
        EXPECT_EQ(vyrtest::ReadBytes(log).size(), before) << "a dump that ran out of memory is dropped";
    }
    // Whatever the dump takes from operator new (its record comes from the
    // process heap), the run that got through wrote it whole.
    EXPECT_NE(vyrtest::ReadBytes(log).find("E> dump\r\n 00: 00 00 00 00 00 00 00 00 - 00"), std::string::npos)
        << "after " << n << " allocations";
}

} // namespace
