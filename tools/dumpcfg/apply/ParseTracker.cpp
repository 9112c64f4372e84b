/*
 * Keeps a stack with one frame for each object or array still open. The parser's events push and
 * pop the frames, and Path joins them into the name a fault carries.
 */
#include "tools/dumpcfg/apply/ParseTracker.h"

namespace dumpcfg::desired {

bool Tracker::operator()(int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
    case Json::parse_event_t::object_start: frames_.push_back({false, {}, {}}); break;
    case Json::parse_event_t::array_start: frames_.push_back({true, {}, {}}); break;
    case Json::parse_event_t::object_end:
    case Json::parse_event_t::array_end:
        if (!frames_.empty()) frames_.pop_back();
        break;
    case Json::parse_event_t::key: {
        Frame& frame = frames_.back();
        frame.current = parsed.get<std::string>();
        // current is set before this insert, so Path() already ends in the repeated name.
        if (!frame.names.insert(frame.current).second) throw Invalid{Path() + ": given twice"};
        break;
    }
    case Json::parse_event_t::value: break;
    }
    return true;
}

// With the parser at b in {"a": [{"b": 1}]}, the three frames give a, then a[], then a[].b.
std::string Tracker::Path() const {
    std::string path;
    for (const Frame& frame : frames_) {
        if (frame.array) {
            path += "[]";
        } else if (!frame.current.empty()) {
            path += (path.empty() ? "" : ".") + frame.current;
        }
    }
    return path.empty() ? "(document)" : path;
}

} // namespace dumpcfg::desired
