#include "platform/doc/text_sequence.hpp"

#include "platform/base/utf8.hpp"

namespace varn_doc::detail {

std::optional<std::size_t> TextSequence::index_of(const Id& id) const {
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    if (elements_[i].counter == id.counter && elements_[i].actor == id.actor) {
      return i;
    }
  }
  return std::nullopt;
}

bool TextSequence::insert(std::optional<Id> anchor, Id first_id, std::u32string_view text,
                          const IdOrder& order) {
  std::size_t at = 0;
  if (anchor) {
    const auto anchor_index = index_of(*anchor);
    if (!anchor_index) {
      return false;
    }
    at = *anchor_index + 1;
  }
  while (at < elements_.size() && order.less(first_id, elements_[at].id())) {
    ++at;
  }
  // The rest of the run follows its first character directly: anything that could sort
  // between them would have to anchor on a character of this very run.
  if (elements_.empty()) {
    elements_.reserve(text.size());  // the common case: a whole name typed at once
  }
  const auto first =
      elements_.insert(elements_.begin() + static_cast<std::ptrdiff_t>(at), text.size(), Element{});
  for (std::size_t i = 0; i < text.size(); ++i) {
    first[static_cast<std::ptrdiff_t>(i)] = Element{first_id.counter + i, first_id.actor, text[i]};
  }
  return true;
}

bool TextSequence::erase(const Id& element) {
  const auto index = index_of(element);
  if (!index) {
    return false;
  }
  elements_[*index].scalar_and_mark |= Element::deleted_mark;
  return true;
}

std::size_t TextSequence::visible_length() const {
  std::size_t length = 0;
  for (const Element& element : elements_) {
    length += element.deleted() ? 0 : 1;
  }
  return length;
}

std::string TextSequence::visible_utf8() const {
  std::string out;
  out.reserve(elements_.size());
  for (const Element& element : elements_) {
    if (!element.deleted()) {
      varn_base::utf8::append(out, element.scalar());
    }
  }
  return out;
}

std::optional<Id> TextSequence::visible_id(std::size_t position) const {
  const auto ids = visible_ids(position, 1);
  return ids.empty() ? std::nullopt : std::optional(ids.front());
}

std::vector<Id> TextSequence::visible_ids(std::size_t position, std::size_t count) const {
  std::vector<Id> ids;
  std::size_t seen = 0;
  for (const Element& element : elements_) {
    if (ids.size() == count) {
      break;
    }
    if (element.deleted()) {
      continue;
    }
    if (seen >= position) {
      ids.push_back(element.id());
    }
    ++seen;
  }
  return ids;
}

}  // namespace varn_doc::detail
