#include "platform/doc/text_sequence.hpp"

#include <algorithm>
#include <limits>

#include "platform/base/utf8.hpp"

namespace varn_doc::detail {

namespace {

bool covers(std::uint64_t first, std::uint32_t length, std::uint64_t counter) {
  return counter >= first && counter - first < length;
}

}  // namespace

// ---- finding characters

std::optional<TextSequence::Place> TextSequence::find_in_block(std::size_t block, const Id& id) const {
  std::size_t at = 0;
  const auto& runs = blocks_[block].runs;
  for (std::size_t run = 0; run < runs.size(); ++run) {
    if (runs[run].actor == id.actor && covers(runs[run].first, runs[run].length, id.counter)) {
      const auto offset = static_cast<std::uint32_t>(id.counter - runs[run].first);
      return Place{block, run, offset, at + offset};
    }
    at += runs[run].length;
  }
  return std::nullopt;
}

std::optional<TextSequence::Place> TextSequence::find(const Id& id) const {
  if (!index_) {
    for (std::size_t block = 0; block < blocks_.size(); ++block) {
      if (const auto place = find_in_block(block, id)) {
        return place;
      }
    }
    return std::nullopt;
  }
  // Runs of one actor never share an id, so the run with the largest first id not past this
  // one is the only run that can hold it.
  auto it = index_->block_of_run.upper_bound({id.actor, id.counter});
  if (it == index_->block_of_run.begin()) {
    return std::nullopt;
  }
  --it;
  if (it->first.first != id.actor) {
    return std::nullopt;
  }
  return find_in_block(index_->position_of_block[it->second], id);
}

// ---- inserting

// Moves past every character whose id is larger than `first_id`, a run or a block at a time:
// the ids of a run grow along it, and a block whose least counter is larger holds only larger
// ids.
TextSequence::Place TextSequence::skip_larger_ids(Place place, const Id& first_id,
                                                  const IdOrder& order) const {
  for (;;) {
    const Block& block = blocks_[place.block];
    if (place.run == block.runs.size()) {
      if (place.block + 1 == blocks_.size()) {
        return place;  // the end of the text
      }
      place = Place{place.block + 1, 0, 0, 0};
      const Block& next = blocks_[place.block];
      if (first_id.counter < next.least_counter) {
        place.run = next.runs.size();
        place.at = next.chars.size();
      }
      continue;
    }
    const IdRun& run = block.runs[place.run];
    if (!order.less(first_id, Id{run.first + place.offset, run.actor})) {
      return place;
    }
    place.at += run.length - place.offset;
    ++place.run;
    place.offset = 0;
  }
}

// Records the ids of `count` characters already placed at `place`: the run there is split when
// the place falls inside it, and a run that the new ids simply continue grows instead. Returns
// the place just after them.
TextSequence::Place TextSequence::add_ids(Place place, Id first_id, std::uint32_t count) {
  Block& block = blocks_[place.block];
  auto& runs = block.runs;
  if (place.offset > 0) {
    IdRun& split_run = runs[place.run];
    const IdRun tail{split_run.first + place.offset, split_run.actor, split_run.length - place.offset};
    split_run.length = place.offset;
    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(place.run) + 1, tail);
    note_run(tail, block.number);
    ++place.run;
    place.offset = 0;
  } else if (place.run > 0) {
    IdRun& before = runs[place.run - 1];
    if (before.actor == first_id.actor && before.first + before.length == first_id.counter &&
        before.length <= std::numeric_limits<std::uint32_t>::max() - count) {
      before.length += count;
      return Place{place.block, place.run, 0, place.at + count};
    }
  }
  const IdRun added{first_id.counter, first_id.actor, count};
  runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(place.run), added);
  note_run(added, block.number);
  return Place{place.block, place.run + 1, 0, place.at + count};
}

bool TextSequence::insert(std::optional<Id> anchor, Id first_id, std::u32string_view text,
                          const IdOrder& order) {
  if (blocks_.empty()) {
    blocks_.emplace_back();
  }
  Place place;
  if (anchor) {
    const auto found = find(*anchor);
    if (!found) {
      return false;
    }
    place = *found;
    ++place.at;
    if (++place.offset == blocks_[place.block].runs[place.run].length) {
      ++place.run;
      place.offset = 0;
    }
  } else if (first_id.counter < blocks_.front().least_counter) {
    place = Place{0, blocks_.front().runs.size(), 0, blocks_.front().chars.size()};
  }
  place = skip_larger_ids(place, first_id, order);
  // The start of a block is also the end of the one before; inserting there lets a run that
  // the new ids continue simply grow.
  if (place.block > 0 && place.run == 0 && place.offset == 0) {
    --place.block;
    place.run = blocks_[place.block].runs.size();
    place.at = blocks_[place.block].chars.size();
  }
  // The rest of the text follows its first character directly: anything that could sort
  // between them would have to anchor on a character of this very insert.
  Block& block = blocks_[place.block];
  block.chars.insert(block.chars.begin() + static_cast<std::ptrdiff_t>(place.at), text.begin(), text.end());
  block.least_counter = std::min(block.least_counter, first_id.counter);
  // A run is at most 2^32 - 1 characters long; a longer insert takes several.
  constexpr std::size_t longest = std::numeric_limits<std::uint32_t>::max();
  for (std::size_t done = 0; done < text.size();) {
    const auto count = static_cast<std::uint32_t>(std::min(text.size() - done, longest));
    place = add_ids(place, Id{first_id.counter + done, first_id.actor}, count);
    done += count;
  }
  rebalance(place.block);
  index_if_large();
  return true;
}

// ---- keeping blocks small

void TextSequence::rebalance(std::size_t block) {
  const Block& here = blocks_[block];
  if (here.runs.size() <= block_runs && here.chars.size() <= block_chars) {
    return;
  }
  split(block);
  rebalance(block + 1);
  rebalance(block);
}

// Splits a block in two halves: by runs when it has too many, else by characters (cutting a
// run in two where the middle falls inside one). Either way both halves are smaller in the
// measure that was too large.
void TextSequence::split(std::size_t block) {
  Block tail;
  {
    Block& head = blocks_[block];
    std::size_t keep_runs = 0;
    std::size_t keep_chars = 0;
    std::optional<IdRun> cut_tail;
    if (head.runs.size() > block_runs) {
      keep_runs = head.runs.size() / 2;
      for (std::size_t run = 0; run < keep_runs; ++run) {
        keep_chars += head.runs[run].length;
      }
    } else {
      const std::size_t middle = head.chars.size() / 2;
      while (keep_chars + head.runs[keep_runs].length <= middle) {
        keep_chars += head.runs[keep_runs++].length;
      }
      if (keep_chars < middle) {
        IdRun& cut = head.runs[keep_runs];
        const auto offset = static_cast<std::uint32_t>(middle - keep_chars);
        cut_tail = IdRun{cut.first + offset, cut.actor, cut.length - offset};
        cut.length = offset;
        keep_chars = middle;
        ++keep_runs;
      }
    }
    if (cut_tail) {
      tail.runs.push_back(*cut_tail);
    }
    tail.runs.insert(tail.runs.end(), head.runs.begin() + static_cast<std::ptrdiff_t>(keep_runs),
                     head.runs.end());
    tail.chars.assign(head.chars.begin() + static_cast<std::ptrdiff_t>(keep_chars), head.chars.end());
    head.runs.resize(keep_runs);
    head.chars.resize(keep_chars);
    for (Block* half : {&head, &tail}) {
      half->least_counter = std::numeric_limits<std::uint64_t>::max();
      for (const IdRun& run : half->runs) {
        half->least_counter = std::min(half->least_counter, run.first);
      }
    }
  }
  if (index_) {
    tail.number = static_cast<std::uint32_t>(index_->position_of_block.size());
    index_->position_of_block.push_back(0);
    for (const IdRun& run : tail.runs) {
      note_run(run, tail.number);
    }
  }
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(block) + 1, std::move(tail));
  if (index_) {
    for (std::size_t later = block + 1; later < blocks_.size(); ++later) {
      index_->position_of_block[blocks_[later].number] = static_cast<std::uint32_t>(later);
    }
  }
}

void TextSequence::index_if_large() {
  if (index_) {
    return;
  }
  std::size_t runs = 0;
  for (const Block& block : blocks_) {
    runs += block.runs.size();
  }
  if (runs <= index_from_runs) {
    return;
  }
  index_ = std::make_unique<RunIndex>();
  for (std::size_t position = 0; position < blocks_.size(); ++position) {
    Block& block = blocks_[position];
    block.number = static_cast<std::uint32_t>(position);
    index_->position_of_block.push_back(block.number);
    for (const IdRun& run : block.runs) {
      note_run(run, block.number);
    }
  }
}

void TextSequence::note_run(const IdRun& run, std::uint32_t block_number) {
  if (index_) {
    index_->block_of_run[{run.actor, run.first}] = block_number;
  }
}

void TextSequence::forget_run(const IdRun& run) {
  if (index_) {
    index_->block_of_run.erase({run.actor, run.first});
  }
}

// ---- erasing and undoing

bool TextSequence::erase(const Id& element) {
  const auto place = find(element);
  if (!place) {
    return false;
  }
  blocks_[place->block].chars[place->at] |= deleted_mark;
  return true;
}

void TextSequence::restore(const Id& element) {
  if (const auto place = find(element)) {
    blocks_[place->block].chars[place->at] &= ~deleted_mark;
  }
}

void TextSequence::remove_inserted(Id first_id, std::size_t count) {
  for (std::size_t done = 0; done < count;) {
    const auto place = find(Id{first_id.counter + done, first_id.actor});
    if (!place) {
      return;
    }
    Block& block = blocks_[place->block];
    IdRun& run = block.runs[place->run];
    const auto take =
        static_cast<std::uint32_t>(std::min<std::size_t>(count - done, run.length - place->offset));
    const auto from = block.chars.begin() + static_cast<std::ptrdiff_t>(place->at);
    block.chars.erase(from, from + take);
    if (take == run.length) {
      forget_run(run);
      block.runs.erase(block.runs.begin() + static_cast<std::ptrdiff_t>(place->run));
    } else if (place->offset + take == run.length) {
      run.length -= take;
    } else if (place->offset == 0) {
      forget_run(run);
      run.first += take;
      run.length -= take;
      note_run(run, block.number);
    } else {
      const IdRun tail{run.first + place->offset + take, run.actor, run.length - place->offset - take};
      run.length = place->offset;
      block.runs.insert(block.runs.begin() + static_cast<std::ptrdiff_t>(place->run) + 1, tail);
      note_run(tail, block.number);
    }
    done += take;
  }
}

// ---- reading

std::size_t TextSequence::visible_length() const {
  std::size_t length = 0;
  for (const Block& block : blocks_) {
    length += static_cast<std::size_t>(std::count_if(
        block.chars.begin(), block.chars.end(), [](std::uint32_t c) { return (c & deleted_mark) == 0; }));
  }
  return length;
}

std::string TextSequence::visible_utf8() const {
  std::string out;
  for (const Block& block : blocks_) {
    out.reserve(out.size() + block.chars.size());
    for (const std::uint32_t c : block.chars) {
      if ((c & deleted_mark) == 0) {
        varn_base::utf8::append(out, static_cast<char32_t>(c));
      }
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
  for (const Block& block : blocks_) {
    std::size_t at = 0;
    for (const IdRun& run : block.runs) {
      for (std::uint32_t offset = 0; offset < run.length; ++offset, ++at) {
        if (ids.size() == count) {
          return ids;
        }
        if ((block.chars[at] & deleted_mark) != 0) {
          continue;
        }
        if (seen >= position) {
          ids.push_back(Id{run.first + offset, run.actor});
        }
        ++seen;
      }
    }
  }
  return ids;
}

}  // namespace varn_doc::detail
