#pragma once

#include "tools/dumpcfg/util/Text.h"

#include <nlohmann/json.hpp>

#include <string>

// The pieces every step of reading the apply file shares.
namespace dumpcfg::desired {

using Json = nlohmann::json;

// A fault of the file, named by the field at fault: "memory.dumpFile: must
// not be empty". Thrown by each step, caught once at the top.
struct Invalid {
    std::string message;
};

inline std::string Narrow(const std::wstring& text) { return ToUtf8(text); }

// A check's refusal (non-empty) becomes the fault of the field at path.
inline void Check(const std::wstring& error, const std::string& path) {
    if (!error.empty()) throw Invalid{path + ": " + Narrow(error)};
}

} // namespace dumpcfg::desired
