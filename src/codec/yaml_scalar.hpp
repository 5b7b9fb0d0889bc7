// Text scalars for the YAML we write ourselves.
#pragma once

#include <string>
#include <string_view>

namespace codec::yaml {

// The YAML text of a string scalar as it stands in block context after "key: " (or "- ").
// Plain when every common YAML reader (YAML 1.1 and 1.2 core schemas alike) reads it back as the
// same string; otherwise double-quoted with backslash escapes: "" for the empty text, "123",
// "true", "1.28", "null", "~", texts with leading or trailing blanks, ": " or " #" inside,
// an indicator first, line breaks, control characters, ...
// Bytes that are not valid UTF-8 cannot be carried by YAML and are written as U+FFFD.
std::string QuoteScalar(std::string_view text);

// Appends QuoteScalar(text) to out.
void AppendScalar(std::string& out, std::string_view text);

// True when `text` written plain would be typed as something other than this very string
// (null, bool, number, timestamp, merge key) by a YAML 1.1 or 1.2 core reader.
bool PlainWouldBeTyped(std::string_view text);

}  // namespace codec::yaml
