// Differential test: each recording of a real program (tests/remote/vt/recordings, named
// NAME.COLSxROWS.bin, made with tools/vt-replay/record.py) is replayed through the screen and
// through libvterm, and every cell's character, width, attributes and colours and the cursor
// must agree.
//
// libvterm 0.1.4 has no dim and no invisible attribute, so those two are not compared; where
// libvterm is known to differ from xterm the screen follows xterm, and the case is listed in
// xterm_over_libvterm below with the xterm result it must give.
#include <vterm.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "remote/vt/terminal_screen.hpp"

namespace remote::vt {
namespace {

struct VTermDeleter {
  void operator()(VTerm* vterm) const { vterm_free(vterm); }
};

// The reference: libvterm's screen layer with the alternate screen on, as xterm has it.
class Reference {
 public:
  Reference(int columns, int rows) : vterm_(vterm_new(rows, columns)) {
    vterm_set_utf8(vterm_.get(), 1);
    screen_ = vterm_obtain_screen(vterm_.get());
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  void feed(std::string_view bytes) { vterm_input_write(vterm_.get(), bytes.data(), bytes.size()); }
  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
  }
  VTermPos cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_.get()), &position);
    return position;
  }

 private:
  std::unique_ptr<VTerm, VTermDeleter> vterm_;
  VTermScreen* screen_ = nullptr;
};

std::string describe(TerminalColour colour) {
  switch (colour.kind()) {
    case TerminalColour::Kind::default_colour:
      return "default";
    case TerminalColour::Kind::palette:
      return "palette " + std::to_string(colour.palette_index());
    case TerminalColour::Kind::rgb: {
      const RgbColour rgb = colour.rgb_value();
      return "rgb " + std::to_string(rgb.red) + "," + std::to_string(rgb.green) + "," + std::to_string(rgb.blue);
    }
  }
  return "?";
}

std::string describe(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return "default";
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    return "palette " + std::to_string(colour.indexed.idx);
  }
  return "rgb " + std::to_string(colour.rgb.red) + "," + std::to_string(colour.rgb.green) + "," +
         std::to_string(colour.rgb.blue);
}

// One line per cell property, so a difference names what differs.
std::string describe(const TerminalCell& cell) {
  std::ostringstream out;
  out << "U+" << std::hex << static_cast<std::uint32_t>(cell.character);
  for (char32_t mark : cell.combining.view()) {
    out << "+" << static_cast<std::uint32_t>(mark);
  }
  out << std::dec << " w" << int{cell.width} << " fg " << describe(cell.colour) << " bg " << describe(cell.background)
      << (cell.bold ? " bold" : "") << (cell.italic ? " italic" : "") << (cell.underline ? " underline" : "")
      << (cell.blink ? " blink" : "") << (cell.reverse ? " reverse" : "")
      << (cell.strikethrough ? " strike" : "");
  return out.str();
}

// libvterm's cell in the screen's terms: an erased cell (no character) is a space, and the
// cell after a wide character is its continuation. libvterm erases with the whole pen where
// xterm erases with the pen's colours only (see xterm_over_libvterm): an erased cell's
// attributes are taken as xterm's, none.
std::string describe(const VTermScreenCell& cell, bool continuation, bool as_xterm_erases = true) {
  const bool erased = cell.chars[0] == 0;
  const bool keep_attributes = !erased || !as_xterm_erases;
  TerminalCell as_screen;
  as_screen.character = continuation || erased ? U' ' : cell.chars[0];
  for (int i = 1; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0 && !continuation; ++i) {
    as_screen.combining.append(cell.chars[i]);
  }
  as_screen.width = continuation ? 0 : static_cast<std::uint8_t>(cell.width);
  if (keep_attributes) {
    as_screen.bold = cell.attrs.bold;
    as_screen.italic = cell.attrs.italic;
    as_screen.underline = cell.attrs.underline != 0;
    as_screen.blink = cell.attrs.blink;
    as_screen.reverse = cell.attrs.reverse;
    as_screen.strikethrough = cell.attrs.strike;
  }
  // The colours are libvterm's own, which carry the default flags.
  std::string text = describe(as_screen);
  const std::size_t colours_at = text.find(" fg ");
  std::size_t attributes_at = text.find(" bg ") + 4;
  attributes_at = text.find_first_of(' ', text.compare(attributes_at, 7, "default") == 0 ? attributes_at : text.find(' ', attributes_at) + 1);
  const std::string attributes = attributes_at == std::string::npos ? "" : text.substr(attributes_at);
  return text.substr(0, colours_at) + " fg " + describe(cell.fg, true) + " bg " + describe(cell.bg, false) + attributes;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every difference as "row,column: screen | libvterm"; the cursor as its own entry.
std::vector<std::string> differences(std::string_view bytes, int columns, int rows) {
  TerminalScreen screen(static_cast<std::size_t>(columns), static_cast<std::size_t>(rows));
  Reference reference(columns, rows);
  screen.feed(bytes);
  reference.feed(bytes);
  std::vector<std::string> found;
  for (int row = 0; row < rows; ++row) {
    bool after_wide = false;
    for (int column = 0; column < columns; ++column) {
      const VTermScreenCell theirs = reference.cell(row, column);
      const std::string expected = describe(theirs, after_wide);
      after_wide = !after_wide && theirs.width == 2;
      const std::string actual = describe(screen.cell(static_cast<std::size_t>(row), static_cast<std::size_t>(column)));
      if (actual != expected) {
        found.push_back(std::to_string(row) + "," + std::to_string(column) + ": " + actual + " | " + expected);
      }
    }
  }
  const VTermPos cursor = reference.cursor();
  const std::size_t column = std::min(screen.cursor_column(), screen.columns() - 1);
  if (static_cast<int>(screen.cursor_row()) != cursor.row || static_cast<int>(column) != cursor.col) {
    found.push_back("cursor " + std::to_string(screen.cursor_row()) + "," + std::to_string(column) + " | " +
                    std::to_string(cursor.row) + "," + std::to_string(cursor.col));
  }
  return found;
}

TEST(LibvtermDifferential, EveryRecordingEndsOnTheSameScreen) {
  const std::filesystem::path directory = std::filesystem::path(REMOTE_SOURCE_DIR) / "tests/remote/vt/recordings";
  const std::regex name_pattern(R"(([a-z0-9_]+)\.(\d+)x(\d+)\.bin)");
  std::size_t replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    std::smatch match;
    const std::string name = entry.path().filename().string();
    if (!std::regex_match(name, match, name_pattern)) {
      continue;
    }
    SCOPED_TRACE(name);
    const std::vector<std::string> found =
        differences(read_file(entry.path()), std::stoi(match[2].str()), std::stoi(match[3].str()));
    std::string listing;
    for (std::size_t i = 0; i < std::min<std::size_t>(found.size(), 12); ++i) {
      listing += "\n  " + found[i];
    }
    EXPECT_TRUE(found.empty()) << found.size() << " differences, first:" << listing;
    ++replayed;
  }
  EXPECT_GE(replayed, 12u) << "recordings missing from " << directory;
}

// Where libvterm 0.1.4 and xterm part ways the screen follows xterm. Each case checks the
// screen against xterm's result and that libvterm still differs, so a case that no longer
// needs listing shows up.
struct XtermCase {
  const char* name;
  std::string input;
  int row;
  int column;
  std::string xterm_cell;  // describe() of the cell xterm shows
};

TEST(LibvtermDifferential, FollowsXtermWhereLibvtermDiffers) {
  const std::vector<XtermCase> cases = {
      {"erasing takes the pen's colours but not its attributes (bold, reverse, underline)",
       "\x1B[1;4;7;31;42mx\x1B[K", 0, 1, "U+20 w1 fg palette 1 bg palette 2"},
      {"38:2 with four sub-parameters skips the colour space", "\x1B[38:2:0:10:20:30mx", 0, 0,
       "U+78 w1 fg rgb 10,20,30 bg default"},
  };
  for (const XtermCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    TerminalScreen screen(80, 24);
    Reference reference(80, 24);
    screen.feed(test_case.input);
    reference.feed(test_case.input);
    EXPECT_EQ(describe(screen.cell(static_cast<std::size_t>(test_case.row), static_cast<std::size_t>(test_case.column))),
              test_case.xterm_cell);
    const VTermScreenCell theirs = reference.cell(test_case.row, test_case.column);
    EXPECT_NE(describe(theirs, false, false), test_case.xterm_cell) << "libvterm now gives xterm's result: drop the case";
  }
}

}  // namespace
}  // namespace remote::vt
