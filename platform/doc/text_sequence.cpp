#include "platform/doc/text_sequence.hpp"

#include <algorithm>
#include <limits>

#include "platform/base/utf8.hpp"

namespace varn_doc::detail {

std::optional<std::size_t> TextSequence::index_of(const Id& id) const {
  std::size_t start = 0;
  for (const IdRun& run : runs_) {
    if (run.actor == id.actor && id.counter >= run.first && id.counter - run.first < run.length) {
      return start + static_cast<std::size_t>(id.counter - run.first);
    }
    start += run.length;
  }
  return std::nullopt;
}

TextSequence::Place TextSequence::place_of(std::size_t index) const {
  Place place;
  while (place.run < runs_.size() && index >= runs_[place.run].length) {
    index -= runs_[place.run].length;
    ++place.run;
  }
  place.offset = static_cast<std::uint32_t>(index);
  return place;
}

// Records the ids of `count` characters inserted at `place`: the run there is split when the
// place falls inside it, and a run that the new ids simply continue grows instead.
void TextSequence::add_ids(Place place, Id first_id, std::uint32_t count) {
  if (place.offset > 0) {
    IdRun& split = runs_[place.run];
    const IdRun tail{split.first + place.offset, split.actor, split.length - place.offset};
    split.length = place.offset;
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(place.run) + 1, tail);
    ++place.run;
  } else if (place.run > 0) {
    IdRun& before = runs_[place.run - 1];
    if (before.actor == first_id.actor && before.first + before.length == first_id.counter &&
        before.length <= std::numeric_limits<std::uint32_t>::max() - count) {
      before.length += count;
      return;
    }
  }
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(place.run),
               IdRun{first_id.counter, first_id.actor, count});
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
  Place place = place_of(at);
  while (at < chars_.size()) {
    const IdRun& run = runs_[place.run];
    if (!order.less(first_id, Id{run.first + place.offset, run.actor})) {
      break;
    }
    ++at;
    if (++place.offset == run.length) {
      ++place.run;
      place.offset = 0;
    }
  }
  // The rest of the run follows its first character directly: anything that could sort
  // between them would have to anchor on a character of this very run.
  if (chars_.empty()) {
    chars_.reserve(text.size());  // the common case: a whole name typed at once
  }
  chars_.insert(chars_.begin() + static_cast<std::ptrdiff_t>(at), text.begin(), text.end());
  // A run is at most 2^32 - 1 characters long; a longer insert takes several.
  constexpr std::size_t longest = std::numeric_limits<std::uint32_t>::max();
  for (std::size_t done = 0; done < text.size();) {
    const auto count = static_cast<std::uint32_t>(std::min(text.size() - done, longest));
    add_ids(place_of(at + done), Id{first_id.counter + done, first_id.actor}, count);
    done += count;
  }
  return true;
}

bool TextSequence::erase(const Id& element) {
  const auto index = index_of(element);
  if (!index) {
    return false;
  }
  chars_[*index] |= deleted_mark;
  return true;
}

std::size_t TextSequence::visible_length() const {
  return static_cast<std::size_t>(
      std::count_if(chars_.begin(), chars_.end(), [](std::uint32_t c) { return (c & deleted_mark) == 0; }));
}

std::string TextSequence::visible_utf8() const {
  std::string out;
  out.reserve(chars_.size());
  for (const std::uint32_t c : chars_) {
    if ((c & deleted_mark) == 0) {
      varn_base::utf8::append(out, static_cast<char32_t>(c));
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
  std::size_t index = 0;
  for (const IdRun& run : runs_) {
    for (std::uint32_t offset = 0; offset < run.length; ++offset, ++index) {
      if (ids.size() == count) {
        return ids;
      }
      if ((chars_[index] & deleted_mark) != 0) {
        continue;
      }
      if (seen >= position) {
        ids.push_back(Id{run.first + offset, run.actor});
      }
      ++seen;
    }
  }
  return ids;
}

}  // namespace varn_doc::detail
