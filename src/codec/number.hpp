// Number texts: the JSON forms of floating-point values, the shortest "%g" form that the
// YAML writer and the verbose record form use, and the reading of decimal texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace codec {

// Shortest text that reads back to the same value: fixed notation for 1e-6 <= |v| < 1e21
// (no ".0" for whole values), otherwise exponent form ("1e-7", "1e+21"). A float32 is
// written as the shortest text that reads back to the same float32. Returns false, and
// appends nothing, for NaN and infinities, which JSON cannot carry.
bool AppendJsonNumber(std::string& out, double v);
bool AppendJsonNumber(std::string& out, float v);

// Shortest "%g" form: exponent form when the decimal exponent is below -4 or at least 6
// ("2.5e+06", "1.742e+09", "1e-05"), fixed otherwise ("123456", "0.0001", "8").
// NaN and infinities give "NaN", "+Inf" and "-Inf".
void AppendShortestG(std::string& out, double v);
void AppendShortestG(std::string& out, float v);
std::string ShortestG(double v);

void AppendInt(std::string& out, int64_t v);

// The value of a decimal number's whole text (digits, an optional '-', fraction and exponent,
// as JSON writes numbers and YAML's core schema its floats): the nearest value of the type,
// whatever the locale. One beyond the type's range is an infinity and one too small for it a
// zero, both of the number's sign. False when the text is not such a number.
bool ReadDecimal(std::string_view text, double& v);
bool ReadDecimal(std::string_view text, float& v);
void AppendUint(std::string& out, uint64_t v);

}  // namespace codec
