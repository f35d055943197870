#pragma once
// The launcher's command line. The application itself has no options.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varn_ui::launch {

struct Options {
  std::optional<std::string> scenario;
  std::optional<std::string> render_png;
  std::optional<std::string> dump_accessibility;
  std::optional<std::pair<int, int>> size;
  std::optional<double> scale;
  bool help = false;

  bool offscreen() const { return render_png.has_value() || dump_accessibility.has_value(); }
};

// `args` excludes the program name.
std::expected<Options, std::string> parse_options(std::span<const std::string_view> args);
std::expected<std::pair<int, int>, std::string> parse_size(std::string_view text);
std::expected<double, std::string> parse_scale(std::string_view text);
// Lists the application's review scenarios under --scenario when it names any.
std::string usage(std::string_view program, std::span<const std::string> scenario_names = {});

}  // namespace varn_ui::launch
