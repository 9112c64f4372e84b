#pragma once

#include <windows.h>

namespace vyrtest {

// Replaces one entry of a module's import address table for the lifetime of
// the object; the product code calls the replacement without knowing it.
class ImportPatch {
public:
    ImportPatch(HMODULE module, const char* importedDll, const char* function, const void* replacement);
    ~ImportPatch();

    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    bool Installed() const { return slot_ != nullptr; }

    template <typename F>
    F Original() const {
        return reinterpret_cast<F>(original_);
    }

private:
    void** slot_ = nullptr;
    void* original_ = nullptr;
};

// The loaded image of the product DLL.
HMODULE ProductModule();

} // namespace vyrtest
