#pragma once
// The one output format of every benchmark program: "name: value unit", one figure per line,
// so that scripts can read figures without parsing anything else.
#include <cstdio>
#include <string_view>

namespace bench {

inline void print_figure(std::string_view name, double value, std::string_view unit) {
  std::printf("%.*s: %.3f %.*s\n", static_cast<int>(name.size()), name.data(), value,
              static_cast<int>(unit.size()), unit.data());
  std::fflush(stdout);
}

}  // namespace bench
