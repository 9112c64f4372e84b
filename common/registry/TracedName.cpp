/*
 * The constructor scans the name and, if it finds no control character, keeps the caller's
 * pointer, so the name must outlive the object; otherwise it builds an escaped copy that the
 * object owns.
 */
#include "common/registry/TracedName.h"

#include "base/win/HexText.h"

namespace Registry {
namespace {

bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

} // namespace

TracedName::TracedName(const wchar_t* name) noexcept : text_(name) {
    if (name == nullptr) return;
    const wchar_t* c = name;
    while (*c != L'\0' && !IsControl(*c)) ++c;
    if (*c == L'\0') return;
    try {
        const char* const digits = VyrWin::HexDigits(VyrWin::HexCase::Upper);
        for (c = name; *c != L'\0'; ++c) {
            if (!IsControl(*c)) {
                escaped_ += *c;
                continue;
            }
            // High nibble first, so a line feed, 0x0A, becomes \x0A. Two digits suffice because
            // IsControl accepts nothing above 0x9F.
            const wchar_t escape[] = {L'\\', L'x', static_cast<wchar_t>(digits[(*c >> 4) & 0xF]),
                                      static_cast<wchar_t>(digits[*c & 0xF]), L'\0'};
            escaped_ += escape;
        }
        text_ = escaped_.c_str();
    } catch (...) {
        // Without memory for the copy the name is not shown at all.
        text_ = L"(not shown)";
    }
}

} // namespace Registry
