// Unicode property lookups behind the text helpers (see unicode_tables.cpp).
#pragma once

namespace util::unicode {

bool IsPrintTable(char32_t r);  // categories L, M, N, P, S, or U+0020
bool IsWide(char32_t r);        // East Asian Width W or F
bool IsZeroWidth(char32_t r);   // combining marks and zero-width format characters
// Simple case folding (CaseFolding.txt statuses C and S): one code point for one, lower case for
// nearly every letter; a code point without a folding is returned as it is.
char32_t SimpleCaseFold(char32_t r);

}  // namespace util::unicode
