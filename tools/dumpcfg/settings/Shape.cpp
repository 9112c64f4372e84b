/*
 * Holds the rules per shape for the readers and checks; a shape not named in IsTextShape counts as
 * a number, so a new text shape must be added there.
 */
#include "tools/dumpcfg/settings/Shape.h"

namespace dumpcfg {

bool IsNumberShape(Shape shape) { return !IsTextShape(shape); }
bool IsTextShape(Shape shape) { return shape == Shape::Path || shape == Shape::Folder || shape == Shape::File; }
bool RemovesWhenEmpty(Shape shape) {
    return shape == Shape::Count || shape == Shape::Switch || shape == Shape::File || shape == Shape::DumpFlags;
}
DWORD TextType(Shape shape) { return shape == Shape::File ? REG_SZ : REG_EXPAND_SZ; }
RawValue PlainText(Shape shape, const std::wstring& text) { return RawValue::Text(text, TextType(shape)); }

} // namespace dumpcfg
