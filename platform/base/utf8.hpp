#pragma once
// UTF-8 <-> Unicode scalar values. Decoding is strict: no overlong forms, no surrogates, nothing
// above U+10FFFF, no truncated sequences.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varn_base::utf8 {

// The scalar starting at `at`, advancing `at` past it; nothing (and `at` unchanged) when the
// bytes there are not well formed.
std::optional<char32_t> decode_next(std::string_view bytes, std::size_t& at);
std::optional<std::u32string> decode(std::string_view bytes);
bool is_valid(std::string_view bytes);
void append(std::string& out, char32_t scalar);
std::string encode(std::u32string_view scalars);

}  // namespace varn_base::utf8
