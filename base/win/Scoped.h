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
    // The same for a call that writes a typed pointer (LPWSTR*, PSID*) where
    // the resource is an untyped block.
    template <typename T>
    T** OutAs() noexcept {
        return reinterpret_cast<T**>(Out());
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
    // Gives the resource back now. True when nothing was held or the system
    // took it back: a file's close can be where a write fails.
    bool Close() noexcept {
        const Type value = Release();
        return !Traits::IsValid(value) || Traits::Close(value);
    }

private:
    Type value_;
};

} // namespace VyrWin
