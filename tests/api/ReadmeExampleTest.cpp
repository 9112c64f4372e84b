// The C++ examples of docs/api.md, compiled as written and run in order against
// the test's own registry.
#include "tests/support/SetterFixture.h"

unsigned long ReadmeExamples();

namespace {

using vyrtest::RegValue;

class ReadmeExamples : public vyrtest::SetterTest {};

TEST_F(ReadmeExamples, RunAsWritten) {
    EXPECT_EQ(::ReadmeExamples(), 0u);
    ExpectValues(vyrtest::kCrashControl, {{L"DumpFile", RegValue::String(L"%SystemRoot%\\MEMORY.DMP")},
                                          {L"CrashDumpEnabled", RegValue::Dword(7)},
                                          {L"MinidumpsCount", RegValue::Dword(5)},
                                          {L"DedicatedDumpFile", RegValue::String(L"D:\\dedicated.sys", REG_SZ)},
                                          {L"DumpFileSize", RegValue::Dword(4096)},
                                          {L"IgnorePagefileSize", RegValue::Dword(1)},
                                          {L"FilterPages", RegValue::Absent()}});
    // The application was set and removed, then local dumps were stopped.
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps));
}

} // namespace
