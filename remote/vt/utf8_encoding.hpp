#pragma once
// UTF-8 encoding of one Unicode scalar value, as the terminal writes text out. Values that are
// not scalar values (surrogates, past U+10FFFF) are written as U+FFFD so the output is always
// valid UTF-8.
#include <string>

#include "platform/base/utf8.hpp"

namespace remote::vt {

using Utf8Encoded = varn_base::utf8::Encoded;

inline void append_utf8(std::string& out, char32_t character) {
  varn_base::utf8::append(out, character);
}

}  // namespace remote::vt
