#pragma once

#include "tests/support/ImportPatch.h"

#include <windows.h>

#include <string>

namespace vyrtest {

// What one object's handles show to a module, replaced in its import table
// where Wine cannot show it: a reparse attribute (links here carry none), a
// type other than a disk file, or another owner (Wine makes every file and
// folder its caller's: SetFileSecurityW takes another owner and keeps none).
enum class Disguise { None, ReparsePoint, NoDiskFile, Owner };

// One at a time. Handles whose final path is finalPath ("\\?\X:\...") show
// the disguise; owner is a SID string, for Disguise::Owner.
class HandleDisguise {
public:
    HandleDisguise(HMODULE module, std::wstring finalPath, Disguise disguise, const char* owner = nullptr);
    ~HandleDisguise();
    HandleDisguise(const HandleDisguise&) = delete;
    HandleDisguise& operator=(const HandleDisguise&) = delete;

    // The type and information calls are replaced. Code that never reads an
    // owner does not import that call: the owner then stays the caller's,
    // and a test that refuses owners shows the fault.
    bool Installed() const { return type_.Installed() && information_.Installed(); }

private:
    ImportPatch type_;
    ImportPatch information_;
    ImportPatch security_;
};

} // namespace vyrtest
