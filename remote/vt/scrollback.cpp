#include "remote/vt/scrollback.hpp"

#include <algorithm>
#include <cstring>

namespace remote::vt {
namespace {

// Line layout: varint (cell count << 2 | form), then the cells in one of three forms, then the
// marks: varint entry count; per entry [varint column][1 byte count][each mark's UTF-8].
//
//   text form (0), when every cell is an ASCII character one cell wide in one style:
//     [8 bytes colours][1 byte attributes][one byte per cell]
//   styled text form (1), when every cell is an ASCII character one cell wide, in any styles
//   (coloured output: prompts, compilers, ls):
//     [one byte per cell][2 bytes run count][per run: 8 bytes colours, 1 byte attributes,
//     2 bytes length]
//   cell form (2), for the rest:
//     [4 bytes per cell: narrow_glyph][2 bytes run count][per run: 8 bytes colours, 2 bytes length]
enum LineForm : std::size_t { text_form = 0, styled_text_form = 1, cell_form = 2 };
constexpr int form_bits = 2;
constexpr std::size_t form_mask = (std::size_t{1} << form_bits) - 1;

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

// A cell's glyph word in 32 bits: the character (21 bits, all Unicode needs), the attributes
// at bits 21-28 and the width at 29-30. The combining flag is left out: the marks say it.
constexpr int narrow_character_bits = 21;
constexpr std::uint64_t narrow_character_mask = (std::uint64_t{1} << narrow_character_bits) - 1;
constexpr int narrowing_shift = PackedCell::attribute_shift - narrow_character_bits;
constexpr std::uint64_t narrow_style_mask = std::uint64_t{0x3FF} << narrow_character_bits;

constexpr std::uint32_t narrow_glyph(std::uint64_t glyph) {
  return static_cast<std::uint32_t>((glyph & narrow_character_mask) |
                                    ((glyph >> narrowing_shift) & narrow_style_mask));
}
constexpr std::uint64_t wide_glyph(std::uint32_t narrow) {
  return (narrow & narrow_character_mask) | (std::uint64_t{narrow} & narrow_style_mask) << narrowing_shift;
}
static_assert(wide_glyph(narrow_glyph(0x10FFFF | PackedCell::attribute_mask | PackedCell::width_mask)) ==
              (0x10FFFF | PackedCell::attribute_mask | PackedCell::width_mask));

constexpr std::size_t text_header_bytes = 9;
constexpr std::size_t run_bytes = 8 + 2;
constexpr std::size_t entry_bytes = 3 + 1 + CombiningMarks::capacity * 4;

std::uint8_t* put_text_header(std::uint8_t* out, PackedCell style) {
  std::memcpy(out, &style.colours, 8);
  out[8] = static_cast<std::uint8_t>(style.attributes());
  return out + text_header_bytes;
}

std::uint8_t* put_u16(std::uint8_t* out, std::size_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
  return out + 2;
}

std::size_t get_u16(const std::uint8_t*& in) {
  const std::size_t value = in[0] | std::size_t{in[1]} << 8;
  in += 2;
  return value;
}

// Writes the cells in cell form, past the varint the caller wrote.
std::uint8_t* put_cells(std::uint8_t* out, std::span<const PackedCell> cells) {
  std::uint64_t colours_differ = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::uint32_t glyph = narrow_glyph(cells[i].glyph);
    std::memcpy(out + i * 4, &glyph, 4);
    colours_differ |= cells[i].colours ^ cells[0].colours;
  }
  out += cells.size() * 4;
  std::uint8_t* const run_count = out;
  out += 2;
  if (colours_differ == 0) {
    std::memcpy(out, &cells[0].colours, 8);
    put_u16(run_count, 1);
    return put_u16(out + 8, cells.size());
  }
  std::size_t runs = 0;
  std::size_t run_start = 0;
  std::uint64_t colours = cells[0].colours;
  for (std::size_t i = 1; i < cells.size(); ++i) {
    if (cells[i].colours != colours) {
      std::memcpy(out, &colours, 8);
      out = put_u16(out + 8, i - run_start);
      ++runs;
      run_start = i;
      colours = cells[i].colours;
    }
  }
  std::memcpy(out, &colours, 8);
  out = put_u16(out + 8, cells.size() - run_start);
  put_u16(run_count, runs + 1);
  return out;
}

constexpr std::uint64_t not_text_bits = ~(std::uint64_t{0x7F} | PackedCell::attribute_mask);

// Nonzero when the cell is not an ASCII character one cell wide (in any style).
constexpr std::uint64_t not_text(const PackedCell& cell) {
  return (cell.glyph & not_text_bits) ^ PackedCell::width_one;
}

// Writes the cells in styled text form, past the varint the caller wrote; nullptr, having
// written only the characters, when a cell is not text after all. The characters are taken in
// a pass the compiler vectorises, which also tells whether the attributes ever change: when
// they do not (most coloured output), runs are found by the colours alone.
std::uint8_t* put_styled_text(std::uint8_t* out, std::span<const PackedCell> cells) {
  std::uint64_t not_text_cells = 0;
  std::uint64_t reattributed = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    out[i] = static_cast<std::uint8_t>(cells[i].glyph);
    not_text_cells |= not_text(cells[i]);
    reattributed |= (cells[i].glyph ^ cells[0].glyph) & PackedCell::attribute_mask;
  }
  if (not_text_cells != 0) {
    return nullptr;
  }
  std::uint8_t* const run_count = out + cells.size();
  out = run_count + 2;
  std::size_t runs = 0;
  std::size_t run_start = 0;
  std::uint64_t attributes = cells[0].glyph & PackedCell::attribute_mask;
  std::uint64_t colours = cells[0].colours;
  const auto put_run = [&out, &attributes, &colours](std::size_t length) {
    std::memcpy(out, &colours, 8);
    out[8] = static_cast<std::uint8_t>(attributes >> PackedCell::attribute_shift);
    out = put_u16(out + 9, length);
  };
  const auto put_runs = [&](auto restyles) {
    for (std::size_t i = 1; i < cells.size(); ++i) {
      if (restyles(cells[i])) {
        put_run(i - run_start);
        ++runs;
        run_start = i;
        attributes = cells[i].glyph & PackedCell::attribute_mask;
        colours = cells[i].colours;
      }
    }
  };
  if (reattributed == 0) {
    put_runs([&colours](const PackedCell& cell) { return cell.colours != colours; });
  } else {
    put_runs([&attributes, &colours](const PackedCell& cell) {
      return (((cell.glyph & PackedCell::attribute_mask) ^ attributes) | (cell.colours ^ colours)) != 0;
    });
  }
  put_run(cells.size() - run_start);
  put_u16(run_count, runs + 1);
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
  const std::size_t worst = 8 + count * (4 + run_bytes) + 2 + 4 + marks.size() * entry_bytes;
  if (scratch_.size() < worst) {
    scratch_.resize(worst);
  }
  std::uint8_t* const start = scratch_.data();
  std::uint8_t* out = start;
  if (count > 0) {
    // Most lines are ordinary text (ASCII, one cell each, one style), told by one pass the
    // compiler vectorises; their characters are then copied a byte a cell. Other lines mostly
    // show it in their first few cells, which are looked at first.
    const PackedCell first = cells[0];
    const std::uint64_t plain_glyph = (first.glyph & PackedCell::attribute_mask) | PackedCell::width_one;
    const auto differs_from_plain = [&](const PackedCell& cell) {
      return ((cell.glyph & ~std::uint64_t{0x7F}) ^ plain_glyph) | (cell.colours ^ first.colours);
    };
    const std::size_t probed = std::min<std::size_t>(count, 8);
    std::uint64_t differs = 0;
    std::uint64_t not_text_probed = 0;
    for (std::size_t i = 0; i < probed; ++i) {
      differs |= differs_from_plain(cells[i]);
      not_text_probed |= not_text(cells[i]);
    }
    if (differs == 0) {
      for (std::size_t i = probed; i < count; ++i) {
        differs |= differs_from_plain(cells[i]);
      }
    }
    std::uint8_t* const head_end = put_varint(out, count << form_bits);  // the form is added below
    if (differs == 0) {
      *out |= text_form;
      std::uint8_t* const characters = put_text_header(head_end, first);
      for (std::size_t i = 0; i < count; ++i) {
        characters[i] = static_cast<std::uint8_t>(cells[i].glyph);
      }
      out = characters + count;
    } else if (std::uint8_t* const styled_end =
                   not_text_probed == 0 ? put_styled_text(head_end, cells.first(count)) : nullptr) {
      *out |= styled_text_form;
      out = styled_end;
    } else {
      *out |= cell_form;
      out = put_cells(head_end, cells.first(count));
    }
  } else {
    out = put_varint(out, 0);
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
  // A slot reused for a longer line grows with room to spare, so that lines of slightly
  // different lengths (a colour run more or less) do not reallocate it every time round.
  const std::size_t size = static_cast<std::size_t>(out - start);
  if (slot->capacity() < size && !slot->empty()) {
    slot->reserve(size + size / 8);
  }
  slot->assign(start, out);
  // Once the ring is full, the next line goes to the slot written longest ago, long gone from
  // the cache: asking for it now lets the fetch overlap with printing the next line.
  if (count_ == capacity_) {
    const std::vector<std::uint8_t>& next = lines_[first_];
    for (std::size_t at = 0; at < next.size(); at += 64) {
      __builtin_prefetch(next.data() + at, 1);
    }
  }
}

void Scrollback::unpack_line(std::size_t age, std::vector<PackedCell>& cells,
                             std::vector<CombiningEntry>& marks) const {
  cells.clear();
  marks.clear();
  if (age >= count_) {
    return;
  }
  const std::uint8_t* in = lines_[slot_of(age)].data();
  const std::size_t head = get_varint(in);
  const std::size_t count = head >> form_bits;
  cells.resize(count);
  const auto read_runs = [&in, &cells](bool with_attributes) {
    const std::size_t runs = get_u16(in);
    std::size_t at = 0;
    for (std::size_t run = 0; run < runs; ++run) {
      std::uint64_t colours;
      std::memcpy(&colours, in, 8);
      in += 8;
      std::uint64_t attributes = 0;
      if (with_attributes) {
        attributes = std::uint64_t{*in++} << PackedCell::attribute_shift;
      }
      const std::size_t length = get_u16(in);
      for (std::size_t i = 0; i < length; ++i, ++at) {
        cells[at].glyph |= attributes;
        cells[at].colours = colours;
      }
    }
  };
  const std::size_t form = head & form_mask;
  if (count > 0 && form == text_form) {
    std::uint64_t colours;
    std::memcpy(&colours, in, 8);
    const std::uint64_t glyph = std::uint64_t{in[8]} << PackedCell::attribute_shift | PackedCell::width_one;
    in += text_header_bytes;
    for (std::size_t i = 0; i < count; ++i) {
      cells[i] = PackedCell{glyph | in[i], colours};
    }
    in += count;
  } else if (count > 0 && form == styled_text_form) {
    for (std::size_t i = 0; i < count; ++i) {
      cells[i].glyph = PackedCell::width_one | in[i];
    }
    in += count;
    read_runs(true);
  } else if (count > 0) {
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t glyph;
      std::memcpy(&glyph, in + i * 4, 4);
      cells[i].glyph = wide_glyph(glyph);
    }
    in += count * 4;
    read_runs(false);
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
