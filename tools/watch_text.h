// Text from a door (its hello's fields, a refusal, its end line) as korvex-watch may print it
// on the sysop's terminal: printable characters only. A door is another program, perhaps
// another user's; its words must not be able to set a window title, fill a clipboard, reset
// the terminal or move its cursor.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace watch {

// The length of the whole UTF-8 character at `s[i]` when it is a printable one: ASCII from blank
// to tilde, or a well-formed sequence (no overlong form, no surrogate, nothing past U+10FFFF) of
// U+00A0 or above, which leaves out the C1 controls. 0 for anything else. Pure.
size_t PrintableAt(std::string_view s, size_t i);

// `text` with every byte that does not belong to such a character (control bytes of every kind,
// line ends too, DEL, C1 controls raw or in UTF-8, broken UTF-8) as '?'. The caller adds its own
// line ends. Pure.
std::string PrintableText(std::string_view text);

}  // namespace watch
