// Terminal throughput: how fast shell output turns into screen cells (with the default
// scrollback of 10,000 lines kept), against libvterm with its screen layer on the same buffers and a loop that only counts newline bytes (the upper
// bound for anything that looks at every byte). libvterm keeps no scrollback itself: like a
// terminal built on it, it is given a push-line callback that keeps the same 10,000 lines
// (as the cells it hands over), so that both sides do the same work. The *_no_scrollback
// figures compare the two with no scrollback at all (the remote screen built with 0 lines,
// libvterm with no push-line callback), for SGR and UTF-8 text. Best of 3 runs per figure, 80 x 24 screens, fed in 64 KiB chunks as a session receives them; the programs
// compared take turns.
//
//   vt_throughput_bench [MIB]   (default 64 MiB per input)
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/figure.hpp"
#include "remote/vt/terminal_screen.hpp"

namespace {

constexpr int columns = 80;
constexpr int rows = 24;
constexpr std::size_t chunk_size = 64 * 1024;
constexpr int runs = 3;

// Printable ASCII in lines of 79 characters, each ended by CR LF.
std::string ascii_lines(std::size_t size) {
  static constexpr std::string_view text =
      "The quick brown fox jumps over the lazy dog; 0123456789 !\"#$%&'()*+,-./:<=>?@[]^_{|}~ ";
  std::string out;
  out.reserve(size + 128);
  std::size_t at = 0;
  while (out.size() < size) {
    for (int i = 0; i < 79; ++i) {
      out += text[at++ % text.size()];
    }
    out += "\r\n";
  }
  out.resize(size);
  return out;
}

// Every 4 characters preceded by a colour change, ESC [ 3x m, cycling through the colours.
std::string coloured_text(std::size_t size) {
  static constexpr std::string_view text = "lorem ipsum dolor sit amet consectetur adipiscing elit ";
  std::string out;
  out.reserve(size + 128);
  std::size_t at = 0;
  int colour = 0;
  while (out.size() < size) {
    out += "\x1B[3";
    out += static_cast<char>('1' + colour);
    out += 'm';
    colour = (colour + 1) % 7;
    for (int i = 0; i < 4; ++i) {
      out += text[at++ % text.size()];
    }
  }
  out.resize(size);
  return out;
}

// Mixed UTF-8 prose: ASCII words with 2-byte (Latin, Greek, Cyrillic) and 3-byte (CJK,
// symbols) characters.
std::string mixed_utf8(std::size_t size) {
  static constexpr std::string_view text =
      "Grüße aus München — καλημέρα κόσμε, здравствуй мир! 你好世界，日本語のテキスト € ½ → ok. ";
  std::string out;
  out.reserve(size + text.size());
  while (out.size() < size) {
    out += text;
  }
  // Cut at a character boundary so every run feeds whole characters.
  std::size_t end = size;
  while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) {
    --end;
  }
  out.resize(end);
  return out;
}

// What a tmux pane with a status line sends: a scrolling region of rows 1-23, lines of text
// scrolling inside it, and every 8 lines the status line on row 24 redrawn in colour.
std::string region_scrolling(std::size_t size) {
  const std::string text = ascii_lines(79 * 8 + 16);
  std::string out = "\x1B[1;23r\x1B[23;1H";
  out.reserve(size + 256);
  std::size_t line = 0;
  while (out.size() < size) {
    out.append(text, line % 8 * 81, 81);
    if (++line % 8 == 0) {
      out += "\x1B" "7\x1B[24;1H\x1B[42;30m[0] 0:bash*  \"host\" 12:00 01-Jan-25\x1B[K\x1B[0m\x1B" "8";
    }
  }
  out.resize(size);
  return out;
}

// One way of consuming a buffer: set up fresh, then fed chunk by chunk.
struct Consumer {
  std::function<void()> prepare;
  std::function<void(std::string_view)> feed;
};

double mb_per_s_once(const std::string& input, const Consumer& consumer) {
  consumer.prepare();
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t at = 0; at < input.size(); at += chunk_size) {
    consumer.feed(std::string_view(input).substr(at, chunk_size));
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<double>(input.size()) / 1e6 / elapsed.count();
}

// Best of 3 for each consumer, taking turns run by run so that a busy machine slows the ones
// being compared alike.
std::vector<double> best_mb_per_s(const std::string& input, const std::vector<Consumer>& consumers) {
  std::vector<double> best(consumers.size(), 0.0);
  for (int run = 0; run < runs; ++run) {
    for (std::size_t i = 0; i < consumers.size(); ++i) {
      best[i] = std::max(best[i], mb_per_s_once(input, consumers[i]));
    }
  }
  return best;
}

struct VTermDeleter {
  void operator()(VTerm* vterm) const { vterm_free(vterm); }
};

// The scrollback a terminal built on libvterm keeps: the lines it pushes, as it hands them
// over, in a ring as long as the remote screen's.
struct LibvtermScrollback {
  std::vector<std::vector<VTermScreenCell>> lines;
  std::size_t oldest = 0;

  static int push_line(int columns, const VTermScreenCell* cells, void* user) {
    auto& scrollback = *static_cast<LibvtermScrollback*>(user);
    if (scrollback.lines.size() < remote::vt::TerminalScreen::default_scrollback_lines) {
      scrollback.lines.emplace_back(cells, cells + columns);
    } else {
      scrollback.lines[scrollback.oldest].assign(cells, cells + columns);
      scrollback.oldest = (scrollback.oldest + 1) % scrollback.lines.size();
    }
    return 1;
  }
};

struct Consumers {
  std::unique_ptr<remote::vt::TerminalScreen> screen;
  std::unique_ptr<VTerm, VTermDeleter> vterm;
  LibvtermScrollback vterm_scrollback;
  std::size_t newlines = 0;

  Consumer remote_screen(std::size_t scrollback_lines = remote::vt::TerminalScreen::default_scrollback_lines) {
    return {[this, scrollback_lines] {
              screen = std::make_unique<remote::vt::TerminalScreen>(columns, rows, scrollback_lines);
            },
            [this](std::string_view chunk) { screen->feed(chunk); }};
  }
  Consumer libvterm_screen(bool keeps_scrollback = true) {
    static constexpr VTermScreenCallbacks no_callbacks = {};
    static constexpr VTermScreenCallbacks callbacks = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = nullptr,
        .bell = nullptr,
        .resize = nullptr,
        .sb_pushline = &LibvtermScrollback::push_line,
        .sb_popline = nullptr,
    };
    return {[this, keeps_scrollback] {
              vterm.reset(vterm_new(rows, columns));
              vterm_set_utf8(vterm.get(), 1);
              vterm_scrollback = {};
              VTermScreen* vterm_screen = vterm_obtain_screen(vterm.get());
              vterm_screen_set_callbacks(vterm_screen, keeps_scrollback ? &callbacks : &no_callbacks,
                                         &vterm_scrollback);
              vterm_screen_reset(vterm_screen, 1);
            },
            [this](std::string_view chunk) { vterm_input_write(vterm.get(), chunk.data(), chunk.size()); }};
  }
  Consumer newline_scan() {
    return {[this] { newlines = 0; },
            [this](std::string_view chunk) {
              for (char byte : chunk) {
                newlines += byte == '\n';
              }
            }};
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::size_t mebibytes = 64;
  if (argc > 1) {
    mebibytes = std::strtoul(argv[1], nullptr, 10);
    if (mebibytes == 0) {
      std::fputs("usage: vt_throughput_bench [MIB]\n", stderr);
      return 2;
    }
  }
  const std::size_t size = mebibytes * 1024 * 1024;
  const std::string ascii = ascii_lines(size);
  const std::string sgr = coloured_text(size);
  const std::string utf8 = mixed_utf8(size);
  const std::string region = region_scrolling(size);

  Consumers consumers;
  const std::vector<double> ascii_figures = best_mb_per_s(
      ascii, {consumers.remote_screen(), consumers.libvterm_screen(), consumers.newline_scan()});
  const std::vector<double> sgr_figures =
      best_mb_per_s(sgr, {consumers.remote_screen(), consumers.libvterm_screen()});
  const std::vector<double> utf8_figures =
      best_mb_per_s(utf8, {consumers.remote_screen(), consumers.libvterm_screen()});
  const std::vector<double> sgr_bare_figures =
      best_mb_per_s(sgr, {consumers.remote_screen(0), consumers.libvterm_screen(false)});
  const std::vector<double> utf8_bare_figures =
      best_mb_per_s(utf8, {consumers.remote_screen(0), consumers.libvterm_screen(false)});
  const std::vector<double> region_figures =
      best_mb_per_s(region, {consumers.remote_screen(), consumers.libvterm_screen()});
  // The newline count is used, so the scanning loop cannot be optimised away.
  if (consumers.newlines == 0) {
    std::fputs("vt_throughput_bench: the ASCII input has no newlines\n", stderr);
    return 1;
  }

  bench::print_figure("ascii_mb_s", ascii_figures[0], "MB/s");
  bench::print_figure("sgr_mb_s", sgr_figures[0], "MB/s");
  bench::print_figure("utf8_mb_s", utf8_figures[0], "MB/s");
  bench::print_figure("libvterm_ascii_mb_s", ascii_figures[1], "MB/s");
  bench::print_figure("libvterm_sgr_mb_s", sgr_figures[1], "MB/s");
  bench::print_figure("libvterm_utf8_mb_s", utf8_figures[1], "MB/s");
  bench::print_figure("region_scroll_mb_s", region_figures[0], "MB/s");
  bench::print_figure("libvterm_region_scroll_mb_s", region_figures[1], "MB/s");
  bench::print_figure("sgr_no_scrollback_mb_s", sgr_bare_figures[0], "MB/s");
  bench::print_figure("libvterm_sgr_no_scrollback_mb_s", sgr_bare_figures[1], "MB/s");
  bench::print_figure("utf8_no_scrollback_mb_s", utf8_bare_figures[0], "MB/s");
  bench::print_figure("libvterm_utf8_no_scrollback_mb_s", utf8_bare_figures[1], "MB/s");
  bench::print_figure("newline_scan_mb_s", ascii_figures[2], "MB/s");

  // Scrollback cost: a full ring (10,000 lines) of each kind of text, in bytes held per cell.
  for (const auto& [name, input] : {std::pair<const char*, const std::string*>{"ascii", &ascii},
                                    {"sgr", &sgr},
                                    {"utf8", &utf8}}) {
    remote::vt::TerminalScreen screen(columns, rows);
    screen.feed(std::string_view(*input).substr(0, std::min<std::size_t>(input->size(), 4u << 20)));
    const double cells = static_cast<double>(screen.scrollback_size()) * columns;
    bench::print_figure((std::string("scrollback_") + name + "_bytes_per_cell").c_str(),
                        static_cast<double>(screen.scrollback_memory_bytes()) / cells, "bytes");
  }
  return 0;
}
