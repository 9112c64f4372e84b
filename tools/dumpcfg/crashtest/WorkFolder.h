#pragma once

#include "tools/dumpcfg/util/Exit.h"

#include <string>
#include <vector>

namespace dumpcfg {

// A name the run made that it could not take away again, and why.
struct LeftBehind {
    std::wstring path;
    unsigned long error = 0;   // the system's code, 0 when a check refused it
    std::wstring why;
};

// Deletes path through a handle of its own, opened without following a
// link: only a plain file (or, with folder, a plain folder) whose final path
// lies directly in the folder whose final path is parentFinal. A folder
// is never emptied first. Empty when deleted or already gone, else why not.
std::wstring DeleteWithin(const std::wstring& path, bool folder, const std::wstring& parentFinal, unsigned long& error);

// The same for a file (or folder) the caller holds open with DELETE access:
// what the handle holds is what is checked and deleted, whatever its name
// means by now.
std::wstring DeleteOpenedWithin(void* handle, bool folder, const std::wstring& parentFinal, unsigned long& error);

// The final path of the folder at path, opened without following a link
// (a plain folder only), or with followLink wherever a link leads; empty
// when it cannot be opened or is no folder.
std::wstring FinalFolderPath(const std::wstring& path, bool followLink = false);

// The run's own folder: a name no other account can predict, a protected
// DACL for SYSTEM, the Administrators and the running account alone, and
// only what the run names is ever taken away again.
class WorkFolder {
public:
    WorkFolder() = default;
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Makes the folder under parent (which ends with a backslash).
    Failure Create(const std::wstring& parent);
    const std::wstring& Path() const { return path_; }

    // A folder below it, made by the run.
    Failure MakeFolder(const std::wstring& name, std::wstring& made);
    // What a name below it is.
    enum class Kind {
        File,
        Folder,
        Image,   // a program the run started: in use for a moment after its process ended
    };
    // A name below it (relative, "a\\b") that the run made or proved its own;
    // kept names stay, and with them the folders above them.
    void Made(const std::wstring& name, Kind kind, bool keep = false);

    // Takes away what the run made, the newest first and the folder itself
    // last; returns what stays against the run's will.
    std::vector<LeftBehind> Clean();

private:
    struct Entry {
        std::wstring name;
        Kind kind;
        bool keep;
    };
    std::wstring path_;
    std::wstring final_;   // the folder's final path, as made
    std::vector<Entry> made_;
    bool cleaned_ = true;
};

} // namespace dumpcfg
