// dumpcfg --version names the release it belongs to.
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

namespace {

TEST(DumpCfgVersion, PrintsTheProjectVersionAndExitsZero) {
    const auto run = vyrtest::RunChild(L"\"" + vyrtest::BesideExecutable(L"dumpcfg.exe") + L"\" --version");
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.out, "dumpcfg " VYR_PROJECT_VERSION "\r\n");
    EXPECT_TRUE(run.err.empty()) << run.err;
}

} // namespace
