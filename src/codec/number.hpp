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

// The parts of a decimal number's text: a sign, digits with a point or without (digits on one
// side of it at least), and an exponent, each but the digits optional, as JSON writes numbers and
// YAML's core schema its floats ([-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?). False
// when the text is not such a number.
struct DecimalParts {
  bool negative = false;
  bool point = false;
  std::string_view whole, fraction;  // the digits before and after the point
  std::string_view exponent;         // from its 'e' or 'E' on; empty when there is none
};
bool SplitDecimal(std::string_view text, DecimalParts& parts);

// How a decimal number's text reads into an integer of 64 bits, decided on its exact value: the
// digits as written, whatever their number or the exponent ("9007199254740993.0" is
// 9007199254740993, "1.00000000000000001" a fraction, "9.2e18" and "-0.0e7" whole), of a text
// as SplitDecimal takes it.
enum class IntegerReading : uint8_t {
  Taken,       // whole and within the type's range: v holds it (negative zero is 0)
  Refused,     // a fraction, or beyond the type's range
  NotDecimal,  // not such a text; v is left alone
};
IntegerReading ReadDecimalInteger(std::string_view text, int64_t& v);
IntegerReading ReadDecimalInteger(std::string_view text, uint64_t& v);

void AppendUint(std::string& out, uint64_t v);

}  // namespace codec
