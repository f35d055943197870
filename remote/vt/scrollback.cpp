#include "remote/vt/scrollback.hpp"

#include <algorithm>
#include <cstring>

#include "remote/vt/character_width.hpp"
#include "remote/vt/utf8_decoder.hpp"

namespace remote::vt {
namespace {

// Line layout: varint cell count; runs of [8 bytes colours][1 byte attributes][2 bytes length]
// [one character per cell: 0 for a wide character's continuation, else its UTF-8]; varint mark
// count; per entry [varint column][1 byte count][each mark's UTF-8].

std::uint8_t* put_varint(std::uint8_t* out, std::size_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<std::uint8_t>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<std::uint8_t>(value);
  return out;
}

std::size_t get_varint(const std::uint8_t*& in) {
  std::size_t value = 0;
  int shift = 0;
  while (*in & 0x80) {
    value |= std::size_t{*in++ & 0x7Fu} << shift;
    shift += 7;
  }
  return value | std::size_t{*in++} << shift;
}

std::uint8_t* put_utf8(std::uint8_t* out, char32_t character) {
  if (character < 0x80) {
    *out++ = static_cast<std::uint8_t>(character);
  } else if (character < 0x800) {
    *out++ = static_cast<std::uint8_t>(0xC0 | character >> 6);
    *out++ = static_cast<std::uint8_t>(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    *out++ = static_cast<std::uint8_t>(0xE0 | character >> 12);
    *out++ = static_cast<std::uint8_t>(0x80 | (character >> 6 & 0x3F));
    *out++ = static_cast<std::uint8_t>(0x80 | (character & 0x3F));
  } else {
    *out++ = static_cast<std::uint8_t>(0xF0 | character >> 18);
    *out++ = static_cast<std::uint8_t>(0x80 | (character >> 12 & 0x3F));
    *out++ = static_cast<std::uint8_t>(0x80 | (character >> 6 & 0x3F));
    *out++ = static_cast<std::uint8_t>(0x80 | (character & 0x3F));
  }
  return out;
}

// The bytes were written by put_utf8, so they are well formed.
char32_t get_utf8(const std::uint8_t*& in) {
  const std::uint8_t lead = *in++;
  if (lead < 0x80) {
    return lead;
  }
  const int continuation = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  char32_t character = lead & (0x3F >> continuation);
  for (int i = 0; i < continuation; ++i) {
    character = character << 6 | (*in++ & 0x3Fu);
  }
  return character;
}

// A run header: the colours (8 bytes), the attributes (1) and the run's length (2).
constexpr std::size_t run_header_bytes = 11;
constexpr std::size_t entry_bytes = 3 + 1 + CombiningMarks::capacity * 4;

std::uint8_t* put_run_header(std::uint8_t* out, PackedCell style, std::size_t length) {
  std::memcpy(out, &style.colours, 8);
  out[8] = static_cast<std::uint8_t>(style.attributes());
  out[9] = static_cast<std::uint8_t>(length);
  out[10] = static_cast<std::uint8_t>(length >> 8);
  return out + run_header_bytes;
}

// One pass: a header wherever the style changes, then each cell's character.
std::uint8_t* put_runs(std::uint8_t* out, std::span<const PackedCell> cells) {
  std::uint8_t* header = out;
  std::size_t run_start = 0;
  PackedCell style = cells[0];
  out += run_header_bytes;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const PackedCell cell = cells[i];
    if (cell.colours != style.colours || cell.style() != style.style()) {
      put_run_header(header, style, i - run_start);
      header = out;
      out += run_header_bytes;
      run_start = i;
      style = cell;
    }
    const char32_t character = cell.character();
    if (cell.width() == 0) {
      *out++ = 0;
    } else {
      out = put_utf8(out, character);
    }
  }
  put_run_header(header, style, cells.size() - run_start);
  return out;
}

}  // namespace

void Scrollback::push(std::span<const PackedCell> cells, std::span<const CombiningEntry> marks) {
  if (capacity_ == 0) {
    return;
  }
  std::size_t count = cells.size();
  while (count > 0 && cells[count - 1] == PackedCell{}) {
    --count;
  }
  const std::size_t worst = 4 + count * (4 + run_header_bytes) + 4 + marks.size() * entry_bytes;
  if (scratch_.size() < worst) {
    scratch_.resize(worst);
  }
  std::uint8_t* out = put_varint(scratch_.data(), count);
  if (count > 0) {
    // Most lines are one run of ordinary text (ASCII, one cell each, no marks, one style):
    // the characters are copied a byte a cell on the guess that this line is one, in a single
    // pass the compiler vectorises, and the guess is checked on the way.
    const PackedCell first = cells[0];
    const std::uint64_t plain_glyph = (first.glyph & PackedCell::attribute_mask) | PackedCell::width_one;
    std::uint8_t* characters = out + run_header_bytes;
    std::uint64_t differs = 0;
    for (std::size_t i = 0; i < count; ++i) {
      characters[i] = static_cast<std::uint8_t>(cells[i].glyph);
      differs |= ((cells[i].glyph & ~std::uint64_t{0x7F}) ^ plain_glyph) | (cells[i].colours ^ first.colours);
    }
    if (differs == 0) {
      out = put_run_header(out, first, count) + count;
    } else {
      out = put_runs(out, cells.first(count));
    }
  }
  std::size_t live_marks = 0;
  for (const CombiningEntry& entry : marks) {
    live_marks += entry.column < count && cells[entry.column].has_combining();
  }
  out = put_varint(out, live_marks);
  for (const CombiningEntry& entry : marks) {
    if (entry.column < count && cells[entry.column].has_combining()) {
      out = put_varint(out, entry.column);
      *out++ = static_cast<std::uint8_t>(entry.marks.view().size());
      for (char32_t mark : entry.marks.view()) {
        out = put_utf8(out, mark);
      }
    }
  }

  std::vector<std::uint8_t>* slot;
  if (lines_.size() < capacity_ && count_ == lines_.size()) {
    slot = &lines_.emplace_back();
    ++count_;
  } else if (count_ < capacity_) {
    slot = &lines_[(first_ + count_) % capacity_];
    ++count_;
  } else {
    slot = &lines_[first_];
    first_ = (first_ + 1) % capacity_;
  }
  slot->assign(scratch_.data(), out);
}

void Scrollback::unpack_line(std::size_t age, std::vector<PackedCell>& cells,
                             std::vector<CombiningEntry>& marks) const {
  cells.clear();
  marks.clear();
  if (age >= count_) {
    return;
  }
  const std::uint8_t* in = lines_[slot_of(age)].data();
  const std::size_t count = get_varint(in);
  cells.reserve(count);
  while (cells.size() < count) {
    std::uint64_t colours;
    std::memcpy(&colours, in, 8);
    const std::uint64_t style = std::uint64_t{in[8]} << PackedCell::attribute_shift;
    const std::size_t length = in[9] | std::size_t{in[10]} << 8;
    in += run_header_bytes;
    for (std::size_t i = 0; i < length; ++i) {
      if (*in == 0) {
        ++in;
        cells.push_back(PackedCell{U' ' | style, colours});
        continue;
      }
      const char32_t character = get_utf8(in);
      const std::uint64_t width = character_width(character) == 2 ? PackedCell::width_two : PackedCell::width_one;
      cells.push_back(PackedCell{character | style | width, colours});
    }
  }
  const std::size_t entries = get_varint(in);
  for (std::size_t i = 0; i < entries; ++i) {
    CombiningEntry entry;
    entry.column = static_cast<std::uint16_t>(get_varint(in));
    const std::uint8_t mark_count = *in++;
    for (std::uint8_t m = 0; m < mark_count; ++m) {
      entry.marks.append(get_utf8(in));
    }
    cells[entry.column].glyph |= PackedCell::combining_flag;
    marks.push_back(entry);
  }
}

void Scrollback::drop_newest() {
  if (count_ > 0) {
    --count_;
  }
}

void Scrollback::clear() {
  lines_.clear();
  lines_.shrink_to_fit();
  first_ = 0;
  count_ = 0;
}

std::size_t Scrollback::memory_bytes() const {
  std::size_t bytes = lines_.capacity() * sizeof(std::vector<std::uint8_t>);
  for (const std::vector<std::uint8_t>& line : lines_) {
    bytes += line.capacity();
  }
  return bytes;
}

}  // namespace remote::vt
