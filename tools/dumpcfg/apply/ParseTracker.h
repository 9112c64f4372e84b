#pragma once

#include "tools/dumpcfg/apply/ParseFault.h"

#include <set>
#include <string>
#include <vector>

namespace dumpcfg::desired {

// Tracks where the parser is, so that a fault names its field, and refuses a
// name given twice in one object (a parser would keep the last silently).
// Given to Json::parse as its callback.
class Tracker {
public:
    bool operator()(int, Json::parse_event_t event, Json& parsed);

    // "memory.dumpFile", "[]" for an array's element; "(document)" at the top.
    std::string Path() const;

private:
    struct Frame {
        // cppcheck-suppress unusedStructMember ; Path() reads it, through frames_
        bool array;
        std::set<std::string> names;
        std::string current;
    };
    std::vector<Frame> frames_;
};

} // namespace dumpcfg::desired
