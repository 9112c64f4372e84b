/*
 * Chooses an encoding from the first bytes of the file and hands back UTF-8. Bytes after a UTF-16
 * mark go through Utf16Text, which joins them into wide characters and refuses a damaged sequence
 * before ToUtf8 sees it; other bytes are passed on undecoded.
 */
#include "tools/dumpcfg/apply/FileEncoding.h"

#include "tools/dumpcfg/apply/ParseFault.h"
#include "tools/dumpcfg/util/Text.h"

namespace dumpcfg::desired {
namespace {

// UTF-16 in the byte order its mark gives, the mark left out.
std::wstring Utf16Text(const std::string& bytes, bool little) {
    // An even size gives each unit both its bytes; an odd one would pair the last byte with the
    // string's terminating zero.
    if (bytes.size() % 2 != 0) throw Invalid{"(document): the file is UTF-16 but has an odd number of bytes"};
    std::wstring text;
    for (size_t i = 2; i < bytes.size(); i += 2) {
        // Through unsigned char, since 0xE9 in a signed char would be negative and fill the high
        // bits of the joined unit.
        const auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
        text += static_cast<wchar_t>(little ? first | (second << 8) : (first << 8) | second);
    }
    const size_t lone = FindLoneSurrogate(text);
    if (lone != std::wstring::npos)
        throw Invalid{"(document): the UTF-16 text holds a lone surrogate (" + Narrow(Shown(text.substr(lone, 1))) +
                      ") at character " + std::to_string(lone)};
    return text;
}

} // namespace

std::string Utf8Text(const std::string& bytes) {
    const bool little = bytes.rfind("\xFF\xFE", 0) == 0;
    const bool big = bytes.rfind("\xFE\xFF", 0) == 0;
    if (little || big) return ToUtf8(Utf16Text(bytes, little));
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return bytes.substr(3);
    // A UTF-16 file without its mark: ASCII with a zero byte beside each letter.
    if (bytes.size() >= 2 && (bytes[0] == '\0' || bytes[1] == '\0'))
        throw Invalid{"(document): the file is UTF-16 without a byte-order mark, or no text; save it as UTF-8 "
                      "or as UTF-16 with its byte-order mark"};
    return bytes;
}

} // namespace dumpcfg::desired
