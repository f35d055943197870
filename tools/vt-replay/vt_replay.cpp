// vt-replay: feeds recorded shell output through the terminal screen of an SSH session
// (80 x 24) and prints what the screen shows, to chase a rendering fault without a window.
//
//   vt-replay [--attrs] [FILE]      (standard input when FILE is missing or "-")
//
// Prints the 24 rows (UTF-8, trailing spaces trimmed) and a final line "cursor: ROW COL",
// 0-based; COL is 80 when the cursor waits to wrap. With --attrs every row is shown as three
// aligned lines: "text:", "colour:" (one character per cell: "." default, 0-9 and a-f the
// indexed colour) and "bold:" ("B" bold, "." not).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "remote/vt/terminal_screen.hpp"

namespace {

constexpr std::size_t session_columns = 80;
constexpr std::size_t session_rows = 24;

struct Options {
  bool show_attributes = false;
  std::string path = "-";
};

int usage() {
  std::fputs("usage: vt-replay [--attrs] [FILE]\n", stderr);
  return 2;
}

char colour_mark(remote::vt::TerminalColour colour) {
  return colour.is_default() ? '.' : "0123456789abcdef"[colour.index()];
}

void print_row_with_attributes(const remote::vt::TerminalScreen& screen, std::size_t row) {
  std::string colours;
  std::string bold;
  for (std::size_t column = 0; column < screen.columns(); ++column) {
    const remote::vt::TerminalCell cell = screen.cell(row, column);
    colours += colour_mark(cell.colour);
    bold += cell.bold ? 'B' : '.';
  }
  std::printf("text:   %s\ncolour: %s\nbold:   %s\n", screen.row_text(row).c_str(), colours.c_str(),
              bold.c_str());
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
  remote::vt::TerminalScreen screen(session_columns, session_rows);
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
