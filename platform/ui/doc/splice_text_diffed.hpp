#pragma once
// Makes a text object read a new text while touching only what differs: the common prefix and
// suffix (in Unicode scalar values) keep their characters, so a concurrent edit elsewhere in the
// text on another replica merges instead of being overwritten.
#include <expected>
#include <string>
#include <string_view>

#include "platform/doc/document.hpp"

namespace varn_ui::doc {

std::expected<void, std::string> splice_text_diffed(varn_doc::Document& document, const varn_doc::ObjId& text,
                                                    std::string_view new_text);

}  // namespace varn_ui::doc
