#pragma once

#include <windows.h>

#include <map>
#include <string>

namespace VyrWin {

// GetDriveTypeW of a drive's root ("C:\"). Asking it opens the volume and
// asks the mount manager, a round trip to another process: while a
// DriveTypeScope stands, each root is asked once and its answer reused, so
// that a run that checks a folder per application asks once per drive.
UINT DriveTypeOf(const std::wstring& root);

// The answers of one run (a file read, a diagnosis), on this thread.
class DriveTypeScope {
public:
    DriveTypeScope();
    ~DriveTypeScope();
    DriveTypeScope(const DriveTypeScope&) = delete;
    DriveTypeScope& operator=(const DriveTypeScope&) = delete;

private:
    friend UINT DriveTypeOf(const std::wstring& root);
    std::map<std::wstring, UINT> known_;
    DriveTypeScope* outer_;
};

} // namespace VyrWin
