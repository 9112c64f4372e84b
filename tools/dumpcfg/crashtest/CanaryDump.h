#pragma once

#include "base/win/Handles.h"
#include "tools/dumpcfg/crashtest/DumpCheck.h"

#include <windows.h>

#include <set>
#include <string>

namespace dumpcfg {

// The names of the dumps (*.dmp, no folders) in folder; none for an empty one.
std::set<std::wstring> DumpFiles(const std::wstring& folder);

// The name of the canary's dump in the folder: Windows' own name for it
// (the canary's image and process id), not there when the canary was about
// to crash; empty while there is none.
std::wstring NewDump(const std::wstring& folder, const std::wstring& expected, const std::set<std::wstring>& atCrash);

// A file that is no longer being written (the crash handler has closed it),
// never through a link at its last level; with forDelete, the handle the
// file is later deleted through (a file this account may read but not
// delete is still read, and its deletion then fails and is reported).
VyrWin::KernelHandle OpenFinished(const std::wstring& path, bool forDelete);

// The system's time now, as file times count it.
ULONGLONG FileTimeNow();
// A plain file made since runStart (a FileTimeNow).
bool MadeSince(HANDLE file, ULONGLONG runStart);

// What the dump open in file holds.
DumpFacts FactsOf(HANDLE file);

} // namespace dumpcfg
