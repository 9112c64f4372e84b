#pragma once

#include <windows.h>

namespace VyrBase {

// A message-table module loaded as data for one lookup and released after it.
// The product's own module comes from the folder of the module that holds
// this code, else from the application's folder; the system's modules from
// the system folder. Never from the current folder or PATH. Null when none
// could be loaded.
class MessageModule {
public:
    explicit MessageModule(const wchar_t* name);
    ~MessageModule();
    MessageModule(const MessageModule&) = delete;
    MessageModule& operator=(const MessageModule&) = delete;

    HMODULE Get() const noexcept { return module_; }

private:
    HMODULE module_ = nullptr;
};

// The flags of every message-module load: data, mapped as an image resource.
constexpr DWORD kMessageModuleLoadFlags = LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;

} // namespace VyrBase
