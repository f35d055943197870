/*
 * Turns the launcher's arguments into an Options value and builds the help text. One left-to-right
 * pass splits `--name=value`, finds the value of each option that needs one, and leaves size and
 * scale text to their own parsers, whose error messages are handed on unchanged. The first bad
 * argument ends the pass, so a caller gets either complete options or one message. No state is
 * kept between calls.
 */
#include "platform/ui/launch/options.hpp"

#include <charconv>

namespace varn_ui::launch {
namespace {

constexpr int max_side = 16384;
constexpr double max_scale = 8.0;

// Succeeds only if the number fills the whole text: "12px" stops at the 'p' and is refused, as are
// empty text, a leading '+' and values too large for int. A minus sign parses, so callers must
// check the range.
std::optional<int> parse_int(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

// Splits at the first 'x': "1280x800" gives 1280 and 800, while "1x2x3" leaves "2x3" as the
// height, which parse_int refuses.
std::expected<std::pair<int, int>, std::string> parse_size(std::string_view text) {
  const auto x = text.find('x');
  const auto width = x == std::string_view::npos ? std::nullopt : parse_int(text.substr(0, x));
  const auto height = x == std::string_view::npos ? std::nullopt : parse_int(text.substr(x + 1));
  if (!width || !height || *width < 1 || *height < 1 || *width > max_side || *height > max_side) {
    return std::unexpected("--size wants WIDTHxHEIGHT in logical pixels, each 1 to " +
                           std::to_string(max_side) + ", got \"" + std::string(text) + "\"");
  }
  return std::pair{*width, *height};
}

std::expected<double, std::string> parse_scale(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The negated comparison also refuses NaN, which from_chars can produce from "nan" and which a
  // plain `value < 0.5` would let through.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(value >= 0.5) ||
      value > max_scale) {
    return std::unexpected("--scale wants a number from 0.5 to 8, got \"" + std::string(text) + "\"");
  }
  return value;
}

// When an option is repeated, the last value wins.
std::expected<Options, std::string> parse_options(std::span<const std::string_view> args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view name = args[i];
    std::optional<std::string_view> inline_value;
    // Only the first '=' separates, so "--render=a=b.png" yields the value "a=b.png".
    if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string_view::npos) {
      inline_value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    // Parsing goes on after the help flag, so a bad argument further along still makes the call
    // fail.
    if (name == "--help" || name == "-h") {
      options.help = true;
      continue;
    }
    const bool takes_value = name == "--scenario" || name == "--render" || name == "--dump-accessibility" ||
                             name == "--size" || name == "--scale";
    if (!takes_value) {
      return std::unexpected("unknown option \"" + std::string(args[i]) + "\" (see --help)");
    }
    std::string_view value;
    if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < args.size()) {
      // Advancing `i` here keeps the loop from reading the value as the next option.
      value = args[++i];
    } else {
      return std::unexpected(std::string(name) + " needs a value");
    }
    if (name == "--scenario") {
      options.scenario = std::string(value);
    } else if (name == "--render" || name == "--dump-accessibility") {
      if (value.empty()) {
        return std::unexpected(std::string(name) + " needs a file name");
      }
      (name == "--render" ? options.render_png : options.dump_accessibility) = std::string(value);
    } else if (name == "--size") {
      auto size = parse_size(value);
      if (!size) {
        return std::unexpected(size.error());
      }
      options.size = *size;
    } else {
      auto scale = parse_scale(value);
      if (!scale) {
        return std::unexpected(scale.error());
      }
      options.scale = *scale;
    }
  }
  return options;
}

std::string usage(std::string_view program, std::span<const std::string> scenario_names) {
  std::string text = "usage: " + std::string(program) +
                     " [options]\n"
                     "  --scenario NAME            open the named review scenario\n";
  if (!scenario_names.empty()) {
    std::string line = "                             ";
    for (std::size_t i = 0; i < scenario_names.size(); ++i) {
      const std::string item = scenario_names[i] + (i + 1 < scenario_names.size() ? "," : "");
      // The 1 counts the space put before each name: a line of 90 characters still takes an item
      // of 5 (96 in all), but an item of 6 starts a new line.
      if (line.size() + 1 + item.size() > 96) {
        text += line + "\n";
        line = "                             ";
      }
      line += " " + item;
    }
    text += line + "\n";
  }
  return text +
         "  --render FILE.png          paint one frame offscreen, write it as PNG and exit\n"
         "  --dump-accessibility FILE  write that frame's accessibility tree as JSON and exit\n"
         "  --size WxH                 window size in logical pixels (default from the app)\n"
         "  --scale F                  device pixels per logical pixel (also VARN_UI_SCALE)\n"
         "  --help                     show this text\n";
}

}  // namespace varn_ui::launch
