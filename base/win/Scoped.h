#pragma once

#include <windows.h>

namespace VyrWin {

// Owns one resource of the system; Traits says what empty is, what a valid
// value is and how it is given back. One owner for every kind, so they all
// read alike: Valid(), Get(), Out(), Release(), Reset().
template <typename Traits>
class Scoped {
public:
    using Type = typename Traits::Type;

    Scoped() noexcept : value_(Traits::Empty()) {}
    explicit Scoped(Type value) noexcept : value_(value) {}
    ~Scoped() { Close(); }
    Scoped(Scoped&& other) noexcept : value_(other.Release()) {}
    Scoped& operator=(Scoped&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

    bool Valid() const noexcept { return Traits::IsValid(value_); }
    explicit operator bool() const noexcept { return Valid(); }
    Type Get() const noexcept { return value_; }
    // Where a call that opens the resource writes it; whatever was held is
    // given back first.
    Type* Out() noexcept {
        Reset();
        return &value_;
    }
    Type Release() noexcept {
        const Type value = value_;
        value_ = Traits::Empty();
        return value;
    }
    void Reset(Type value = Traits::Empty()) noexcept {
        Close();
        value_ = value;
    }

private:
    void Close() noexcept {
        if (Traits::IsValid(value_)) Traits::Close(value_);
    }

    Type value_;
};

} // namespace VyrWin
