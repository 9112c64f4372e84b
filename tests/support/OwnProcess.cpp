#include "tests/support/OwnProcess.h"

#include "tests/support/ChildProcess.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace vyrtest {

void RunInAProcessOfItsOwn() {
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (unit.test_to_run_count() <= 1) return;
    const ::testing::TestInfo& test = *unit.current_test_info();
    const std::string name = std::string(test.test_suite_name()) + "." + test.name();
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH) << GetLastError();
    const ChildResult child = RunChild(L"\"" + std::wstring(exe, length) + L"\" --gtest_filter=" +
                                       std::wstring(name.begin(), name.end()), 300000);
    EXPECT_EQ(child.exitCode, 0u) << name << " in a process of its own:\n" << child.out << child.err;
    GTEST_SKIP() << "run in a process of its own: " << (child.exitCode == 0 ? "passed" : "failed");
}

} // namespace vyrtest
