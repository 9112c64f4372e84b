// A file proved through its own handle is deleted through it wherever the
// folder stands, a drive's root included (its final path keeps its backslash).
#include "tools/dumpcfg/crashtest/WorkFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct FolderCase {
    const char* name;
    std::wstring (*folder)();   // ends with a backslash
};

std::wstring TempFolder() {
    wchar_t path[MAX_PATH] = {};
    // GetTempPathW ends the path with a backslash and returns 0 on failure; the empty string this
    // gives is caught by the parameterised test before a file name is built from it.
    return GetTempPathW(MAX_PATH, path) == 0 ? std::wstring() : std::wstring(path);
}

std::wstring DriveRoot() { return L"C:\\"; }

class DeleteOpenedWithin : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DeleteOpenedWithin, DeletesTheFileItsHandleHolds) {
    const std::wstring folder = GetParam().folder();
    ASSERT_FALSE(folder.empty());
    const std::wstring file = folder + L"dumpcfg-delete-within-" + std::to_wstring(GetCurrentProcessId()) + L".dmp";
    // DELETE access is what lets the file be deleted through this handle. CREATE_NEW fails on a
    // file already there, so the test never deletes one it did not make.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();

    unsigned long error = 0;
    const std::wstring why =
        dumpcfg::DeleteOpenedWithin(handle, false, dumpcfg::FinalFolderPath(folder, true), error);
    // Must come before the look at the disk: a file marked for deletion can keep its name until
    // its last handle is closed.
    CloseHandle(handle);
    const bool stays = GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (stays) DeleteFileW(file.c_str());
    EXPECT_EQ(why, L"") << error;
    EXPECT_FALSE(stays);
}

// The folder it is checked against is another than the file's.
TEST(DeleteOpenedWithinElsewhere, LeavesAFileOutsideTheFolderNamed) {
    const std::wstring file = TempFolder() + L"dumpcfg-delete-outside-" + std::to_wstring(GetCurrentProcessId()) + L".dmp";
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
    unsigned long error = 0;
    // With the temp folder on C:, the file lies below the root but not directly in it, and a
    // refusal is still expected: the folder must be the file's own, not merely one above it.
    const std::wstring why = dumpcfg::DeleteOpenedWithin(handle, false, dumpcfg::FinalFolderPath(L"C:\\", true), error);
    CloseHandle(handle);
    const bool stays = GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
    // Runs whatever the outcome, since here the file is expected to remain.
    DeleteFileW(file.c_str());
    EXPECT_NE(why, L"");
    EXPECT_TRUE(stays);
}

const FolderCase kFolders[] = {
    {"AFolder", TempFolder},
    {"ADrivesRoot", DriveRoot},
};

INSTANTIATE_TEST_SUITE_P(Table, DeleteOpenedWithin, ::testing::ValuesIn(kFolders),
                         [](const ::testing::TestParamInfo<FolderCase>& param) { return std::string(param.param.name); });

} // namespace
