#pragma once
// An Xvfb server on a display number it picks itself (-displayfd), for window tests. Stopped
// when the object goes away.
#include <expected>
#include <memory>
#include <string>

#include "tests/support/child_process.hpp"

namespace test_support {

class XvfbServer {
 public:
  static std::expected<XvfbServer, std::string> start(int width = 1600, int height = 1000);

  // The DISPLAY value, for example ":99".
  const std::string& display() const { return display_; }

 private:
  XvfbServer(std::unique_ptr<ChildProcess> process, std::string display)
      : process_(std::move(process)), display_(std::move(display)) {}
  std::unique_ptr<ChildProcess> process_;
  std::string display_;
};

}  // namespace test_support
