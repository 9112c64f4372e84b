#pragma once

#include "tools/dumpcfg/crashtest/DumpCheck.h"
#include "tools/dumpcfg/util/Exit.h"

#include <string>
#include <utility>

namespace dumpcfg {

// The run's own subkey, set through AppConfig::Set and removed through
// AppConfig::Remove; LocalDumps existed before, so it stays.
class RunSubkey {
public:
    explicit RunSubkey(std::wstring name) : name_(std::move(name)) {}
    ~RunSubkey() { Remove(); }
    RunSubkey(const RunSubkey&) = delete;
    RunSubkey& operator=(const RunSubkey&) = delete;

    // Writes the subkey for the canary's name: its dumps into folder, count
    // of them kept, of kind.
    Failure Set(const std::wstring& folder, unsigned long count, const DumpKind& kind);
    // 0, or the code that left the subkey standing.
    unsigned long Remove();

private:
    std::wstring name_;
    bool set_ = false;
};

} // namespace dumpcfg
