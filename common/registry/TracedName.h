#pragma once

#include <string>

namespace Registry {

// A caller's key or value name as a record quotes it: each control
// character (C0, DEL, C1) written as \xHH, so that no name can end the
// record's line and begin a forged one. Names without one are quoted as they
// are, without a copy.
class TracedName {
public:
    explicit TracedName(const wchar_t* name) noexcept;

    TracedName(const TracedName&) = delete;
    TracedName& operator=(const TracedName&) = delete;

    const wchar_t* Text() const noexcept { return text_; }

private:
    const wchar_t* text_;
    std::wstring escaped_;
};

} // namespace Registry
