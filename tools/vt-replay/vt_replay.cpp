// vt-replay: feeds recorded shell output through the terminal screen of an SSH session and
// prints what the screen shows, to chase a rendering fault without a window.
//
//   vt-replay [--size COLSxROWS] [--attrs] [FILE]      (standard input when FILE is missing or "-")
//
// Prints the rows (UTF-8, trailing spaces trimmed; 80 x 24 unless --size says otherwise) and a
// final line "cursor: ROW COL", 0-based; COL equals the column count when the cursor waits to
// wrap. With --attrs every row is shown as aligned lines, one character per cell:
//   "text:"  the row's text
//   "fg:"    foreground: "." default, 0-9 and a-f the 16 system colours, "+" any other colour
//   "bg:"    background, the same way
//   "attrs:" a hex digit of bold 1, dim 2, italic 4, underline 8 ("." for none)
//   "more:"  a hex digit of blink 1, reverse 2, invisible 4, strike-through 8 ("." for none)
// followed, when a row has "+" colours, by "colours:" and each such cell as "COL fg|bg VALUE"
// (VALUE "p<index>" or "#rrggbb").
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "remote/vt/terminal_screen.hpp"

namespace {

using remote::vt::TerminalCell;
using remote::vt::TerminalColour;

struct Options {
  bool show_attributes = false;
  std::size_t columns = 80;
  std::size_t rows = 24;
  std::string path = "-";
};

int usage() {
  std::fputs("usage: vt-replay [--size COLSxROWS] [--attrs] [FILE]\n", stderr);
  return 2;
}

// "COLSxROWS" with both from 1 to the screen's limit.
std::optional<std::pair<std::size_t, std::size_t>> parse_size(std::string_view text) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) {
    return std::nullopt;
  }
  const auto number = [](std::string_view digits) -> std::optional<std::size_t> {
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    const std::size_t value = std::stoul(std::string(digits));
    if (value == 0 || value > remote::vt::TerminalScreen::max_size) {
      return std::nullopt;
    }
    return value;
  };
  const auto columns = number(text.substr(0, x));
  const auto rows = number(text.substr(x + 1));
  if (!columns || !rows) {
    return std::nullopt;
  }
  return std::pair{*columns, *rows};
}

char colour_mark(TerminalColour colour) {
  if (colour.is_default()) {
    return '.';
  }
  if (colour.kind() == TerminalColour::Kind::palette && colour.palette_index() < 16) {
    return "0123456789abcdef"[colour.palette_index()];
  }
  return '+';
}

std::string colour_value(TerminalColour colour) {
  char text[16];
  if (colour.kind() == TerminalColour::Kind::palette) {
    std::snprintf(text, sizeof text, "p%u", unsigned{colour.palette_index()});
  } else {
    const remote::vt::RgbColour rgb = colour.rgb_value();
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb.red, rgb.green, rgb.blue);
  }
  return text;
}

char nibble_mark(bool one, bool two, bool four, bool eight) {
  const int value = (one ? 1 : 0) | (two ? 2 : 0) | (four ? 4 : 0) | (eight ? 8 : 0);
  return value == 0 ? '.' : "0123456789abcdef"[value];
}

void print_row_with_attributes(const remote::vt::TerminalScreen& screen, std::size_t row) {
  std::string foreground;
  std::string background;
  std::string attributes;
  std::string more;
  std::string extended;
  for (std::size_t column = 0; column < screen.columns(); ++column) {
    const TerminalCell cell = screen.cell(row, column);
    foreground += colour_mark(cell.colour);
    background += colour_mark(cell.background);
    attributes += nibble_mark(cell.bold, cell.dim, cell.italic, cell.underline);
    more += nibble_mark(cell.blink, cell.reverse, cell.invisible, cell.strikethrough);
    if (foreground.back() == '+') {
      extended += " " + std::to_string(column) + " fg " + colour_value(cell.colour);
    }
    if (background.back() == '+') {
      extended += " " + std::to_string(column) + " bg " + colour_value(cell.background);
    }
  }
  std::printf("text:   %s\nfg:     %s\nbg:     %s\nattrs:  %s\nmore:   %s\n", screen.row_text(row).c_str(),
              foreground.c_str(), background.c_str(), attributes.c_str(), more.c_str());
  if (!extended.empty()) {
    std::printf("colours:%s\n", extended.c_str());
  }
}

bool feed_all(std::FILE* input, remote::vt::TerminalScreen& screen) {
  char buffer[64 * 1024];
  while (true) {
    const std::size_t count = std::fread(buffer, 1, sizeof buffer, input);
    screen.feed(std::string_view(buffer, count));
    if (count < sizeof buffer) {
      return std::ferror(input) == 0;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool have_path = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--attrs") {
      options.show_attributes = true;
    } else if (argument == "--size") {
      const auto size = i + 1 < argc ? parse_size(argv[++i]) : std::nullopt;
      if (!size) {
        std::fputs("vt-replay: --size takes COLSxROWS, each from 1 to 65535\n", stderr);
        return 2;
      }
      options.columns = size->first;
      options.rows = size->second;
    } else if (argument.starts_with("-") && argument != "-") {
      return usage();
    } else if (!have_path) {
      options.path = argument;
      have_path = true;
    } else {
      return usage();
    }
  }

  std::FILE* input = stdin;
  if (options.path != "-") {
    input = std::fopen(options.path.c_str(), "rb");
    if (input == nullptr) {
      std::fprintf(stderr, "vt-replay: cannot open %s: %s\n", options.path.c_str(), std::strerror(errno));
      return 1;
    }
  }
  remote::vt::TerminalScreen screen(options.columns, options.rows);
  const bool read_everything = feed_all(input, screen);
  if (input != stdin) {
    std::fclose(input);
  }
  if (!read_everything) {
    std::fprintf(stderr, "vt-replay: cannot read %s\n", options.path.c_str());
    return 1;
  }

  for (std::size_t row = 0; row < screen.row_count(); ++row) {
    if (options.show_attributes) {
      print_row_with_attributes(screen, row);
    } else {
      std::printf("%s\n", screen.row_text(row).c_str());
    }
  }
  std::printf("cursor: %zu %zu\n", screen.cursor_row(), screen.cursor_column());
  return 0;
}
