/*
 * Turns a whole-text replacement into a single splice: both texts are decoded to scalars, the
 * equal ends are measured, and only the middle is replaced. Positions and counts passed to the
 * document are therefore in scalars, not bytes.
 */
#include "platform/ui/doc/splice_text_diffed.hpp"

#include <algorithm>

#include "platform/base/utf8.hpp"

namespace varn_ui::doc {

std::expected<void, std::string> splice_text_diffed(varn_doc::Document& document, const varn_doc::ObjId& text,
                                                    std::string_view new_text) {
  const auto current_utf8 = document.text(text);
  if (!current_utf8) {
    return std::unexpected(std::string("object is not a text object"));
  }
  const auto current = varn_base::utf8::decode(*current_utf8);
  const auto wanted = varn_base::utf8::decode(new_text);
  if (!wanted) {
    return std::unexpected(std::string("new text is not UTF-8"));
  }
  const std::u32string_view old_scalars = *current;
  const std::u32string_view new_scalars = *wanted;
  const std::size_t shorter = std::min(old_scalars.size(), new_scalars.size());
  std::size_t prefix = 0;
  while (prefix < shorter && old_scalars[prefix] == new_scalars[prefix]) {
    ++prefix;
  }
  std::size_t suffix = 0;
  // Stopping at shorter - prefix keeps the two ends from claiming the same scalar. From "aa" to
  // "aaa" the prefix is 2, so the suffix stays 0, nothing is removed and one "a" is inserted at 2.
  while (suffix < shorter - prefix &&
         old_scalars[old_scalars.size() - 1 - suffix] == new_scalars[new_scalars.size() - 1 - suffix]) {
    ++suffix;
  }
  const std::size_t removed = old_scalars.size() - prefix - suffix;
  const auto inserted = new_scalars.substr(prefix, new_scalars.size() - prefix - suffix);
  return document.splice_text(text, prefix, removed, varn_base::utf8::encode(inserted));
}

}  // namespace varn_ui::doc
