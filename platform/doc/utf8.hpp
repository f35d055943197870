#pragma once
// UTF-8 <-> Unicode scalar values. Decoding is strict: no overlong forms, no surrogates, nothing
// above U+10FFFF, no truncated sequences.
#include <optional>
#include <string>
#include <string_view>

namespace varn_doc::utf8 {

std::optional<std::u32string> decode(std::string_view bytes);
bool is_valid(std::string_view bytes);
void append(std::string& out, char32_t scalar);
std::string encode(std::u32string_view scalars);

}  // namespace varn_doc::utf8
