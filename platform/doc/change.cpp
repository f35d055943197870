/*
 * Works out how many operation ids a change takes.
 */
#include "platform/doc/change.hpp"

namespace varn_doc {

std::uint64_t op_width(const Op& op) {
  if (const auto* insert = std::get_if<InsertText>(&op)) {
    return insert->text.size();
  }
  if (const auto* erase = std::get_if<DeleteText>(&op)) {
    return erase->elements.size();
  }
  return 1;
}

std::uint64_t Change::last_op() const {
  std::uint64_t width = 0;
  for (const Op& op : ops) {
    width += op_width(op);
  }
  // With start_op 5, a three-character insert and one put end at 5 + 4 - 1 = 8.
  return start_op + width - 1;
}

}  // namespace varn_doc
