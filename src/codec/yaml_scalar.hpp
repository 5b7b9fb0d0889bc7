// Text scalars for the YAML we write ourselves.
#pragma once

#include <string>
#include <string_view>

#include "util/error.hpp"

namespace codec::yaml {

// The YAML text of a string scalar as it stands in block context after "key: " (or "- ").
// Plain when every common YAML reader (YAML 1.1 and 1.2 core schemas alike) reads it back as the
// same string; otherwise double-quoted with backslash escapes: "" for the empty text, "123",
// "true", "1.28", "null", "~", texts with leading or trailing blanks, ": " or " #" inside,
// an indicator first, line breaks, control characters, ...
// Bytes that are not valid UTF-8 cannot be carried by a YAML text and are written as U+FFFD; a
// value that must keep them is written with AppendBytesScalar.
std::string QuoteScalar(std::string_view text);

// Appends QuoteScalar(text) to out.
void AppendScalar(std::string& out, std::string_view text);

// Appends the YAML text of a scalar that a reader gives back as exactly these bytes: UTF-8 text as
// AppendScalar writes it; other bytes (a value in GBK or Latin-1) in YAML's binary type, "!!binary"
// and their Base64 ("!!binary ttPB0A=="), which ScalarBytes turns back into them.
void AppendBytesScalar(std::string& out, std::string_view bytes);

// The bytes a scalar stands for, from its tag and text as the parser gives them: the text itself,
// or for the binary type (tag:yaml.org,2002:binary) the bytes of its Base64, where blanks and line
// breaks may stand between the characters. Base64 that is not fails ("illegal base64 data ...").
util::Result<std::string> ScalarBytes(std::string_view tag, std::string_view text);

// Whether a YAML stream may hold the code point as it is: tab, LF, CR, NEL and every other
// character but the C0 and C1 controls, DEL, the surrogates, U+FFFE and U+FFFF. The parser refuses
// a text with any other ("control characters are not allowed"); the writer escapes them.
bool Printable(char32_t cp);

// The decimal number a scalar's text writes by YAML's core schema, a float's or a decimal
// integer's ([-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?), in the form the number readers
// of number.hpp take, with the same value: "-.5" is "-0.5", "+5." is "5.0". False, leaving `out`
// as it may be, for any other text (".inf", ".nan", "0x1F", "1_000").
bool DecimalText(std::string_view text, std::string& out);

// True when `text` written plain would be typed as something other than this very string
// (null, bool, number, timestamp, merge key) by a YAML 1.1 or 1.2 core reader.
bool PlainWouldBeTyped(std::string_view text);

}  // namespace codec::yaml
