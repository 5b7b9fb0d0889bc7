// Small text helpers the command framework needs for its messages and its help layout.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// The text in double quotes with backslash escapes (the %q notation): \" \\ \a \b \f \n \r
// \t \v, other control bytes and invalid UTF-8 bytes as \xNN, non-printing characters as \uNNNN
// or \UNNNNNNNN, everything printable (CJK included) as it is.
std::string Quote(std::string_view text);

// Terminal columns the text takes: East Asian wide and full-width characters count two, combining
// marks none, everything else one (an invalid UTF-8 byte counts one).
int DisplayWidth(std::string_view text);

// The text followed by blanks up to the given display width (nothing added when it is wider).
std::string PadRight(std::string_view text, int width);

}  // namespace cli
