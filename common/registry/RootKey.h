#pragma once

#include <windows.h>

#include <cstdint>

namespace Registry {

// Ids of the predefined root keys in the root key table.
enum class RootKey : int32_t {
    LocalMachine = 0,
    CurrentUser = 1,
    ClassesRoot = 2,
};

// The root key for an id; std::out_of_range for an id the table lacks.
HKEY GetRootKey(RootKey id);

} // namespace Registry
