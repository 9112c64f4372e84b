// dumpcfg test's run where a step of the DLL fails, which no real input
// provokes: one import of the DLL replaced in this process, which runs the
// test in process. The canary and the stand-in for Windows Error Reporting
// under AeDebug see the prefix's real HKLM, so these tests take turns with
// the tool's other tests and put AeDebug back exactly.
#include "apply/Dll.h"
#include "crashtest/CrashTest.h"

#include "../DumpCfgFixture.h"
#include "../StandIn.h"
#include "ImportPatch.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using dumpcfg::CrashOutcome;
using dumpcfg::CrashTestOptions;
using dumpcfg::CrashTestResult;
using vyrtest::RegValue;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The runs' folders under the temporary folder: dumpcfg-test-*. The tests
// that run dumpcfg test take turns, so a folder that appears is this run's.
std::vector<std::wstring> RunFolders() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW((std::wstring(temp) + L"dumpcfg-test-*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return found;
    do found.push_back(std::wstring(temp) + data.cFileName);
    while (FindNextFileW(search, &data));
    FindClose(search);
    std::sort(found.begin(), found.end());
    return found;
}

class CrashRunFailure : public dumpcfgtest::DumpCfg {
protected:
    void SetUp() override {
        DumpCfg::SetUp();
        saved_ = dumpcfgtest::ReadAeDebug();
        dumpcfgtest::RegisterStandIn(vyrtest::BesideExecutable(L"werstandin.exe"), L"configured",
                                     vyrtest::WorkDirectory() + L"\\standin.log");
    }
    void TearDown() override {
        dumpcfgtest::WriteAeDebug(saved_);
        DumpCfg::TearDown();
    }
    std::string Log() const { return ReadFile(L"standin.log"); }

    dumpcfgtest::KeyValues saved_;
};

// The DLL's write of DumpType fails after it has created the run's subkey
// and written its folder: nothing stays, and the canary never runs.
decltype(&RegSetValueExW) g_realSet = nullptr;

LSTATUS WINAPI FailDumpType(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    if (name != nullptr && std::wstring(name) == L"DumpType") return ERROR_ACCESS_DENIED;
    return g_realSet(key, name, reserved, type, data, size);
}

TEST_F(CrashRunFailure, AFailedSubkeyWriteLeavesTheRegistryAsItWas) {
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(2)}, {L"DumpCount", RegValue::Dword(3)}});
    Seed(dumpcfgtest::AppKeyPath(L"MyAgent.exe"), {{L"DumpType", RegValue::Dword(0)}});
    const dumpcfgtest::MachineState before = dumpcfgtest::ReadState();
    const std::vector<std::wstring> folders = RunFolders();
    CrashTestResult r;
    dumpcfg::Failure failure;
    {
        ASSERT_EQ(dumpcfg::LoadDumpConfigApi().loadError, 0u);   // the module whose import is replaced
        vyrtest::ImportPatch patch(vyrtest::ProductModule(), "advapi32.dll", "RegSetValueExW",
                                   reinterpret_cast<const void*>(&FailDumpType));
        ASSERT_TRUE(patch.Installed());
        g_realSet = patch.Original<decltype(&RegSetValueExW)>();
        CrashTestOptions options;
        options.image = L"MyAgent.exe";
        failure = dumpcfg::RunCrashTest(options, nullptr, r);
    }
    EXPECT_EQ(failure.exitCode, 1000 + ERROR_ACCESS_DENIED) << Narrow(failure.message);
    EXPECT_NE(failure.message.find(L"AppConfig::Set"), std::wstring::npos) << Narrow(failure.message);
    EXPECT_EQ(dumpcfgtest::ReadState(), before);
    EXPECT_EQ(RunFolders(), folders);
    EXPECT_EQ(r.canary.report.processId, 0u);
    EXPECT_TRUE(Log().empty());
}

// The subkey cannot be removed after the run: the tool says so with the
// code, names the subkey, and the rest of the cleanup still happens.
LSTATUS WINAPI FailDeleteKey(HKEY, LPCWSTR, REGSAM, DWORD) { return ERROR_ACCESS_DENIED; }

TEST_F(CrashRunFailure, ASubkeyThatCannotBeRemovedIsReported) {
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    const std::vector<std::wstring> folders = RunFolders();
    CrashTestResult r;
    dumpcfg::Failure failure;
    {
        ASSERT_EQ(dumpcfg::LoadDumpConfigApi().loadError, 0u);
        vyrtest::ImportPatch patch(vyrtest::ProductModule(), "advapi32.dll", "RegDeleteKeyExW",
                                   reinterpret_cast<const void*>(&FailDeleteKey));
        ASSERT_TRUE(patch.Installed());
        failure = dumpcfg::RunCrashTest(CrashTestOptions{}, nullptr, r);
    }
    EXPECT_EQ(r.outcome, CrashOutcome::Configured) << Log();
    EXPECT_EQ(failure.exitCode, 1000 + ERROR_ACCESS_DENIED) << Narrow(failure.message);
    EXPECT_NE(failure.message.find(L"ROLLBACK FAILED"), std::wstring::npos) << Narrow(failure.message);
    EXPECT_NE(failure.message.find(r.canaryName), std::wstring::npos) << Narrow(failure.message);
    EXPECT_TRUE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, dumpcfgtest::AppKeyPath(r.canaryName)));
    EXPECT_EQ(RunFolders(), folders);
}

} // namespace
