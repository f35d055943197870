#pragma once
// One connection to the running application's control socket: a request line out, its answer
// line back.
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/base/unique_fd.hpp"

namespace remote::control {

class ControlClient {
 public:
  // Fails when no application answers on `path`.
  static std::expected<ControlClient, std::string> connect(const std::filesystem::path& path);
  // The answer object; an error when the application went away or took longer than `limit`.
  std::expected<nlohmann::json, std::string> ask(const nlohmann::json& request, std::chrono::milliseconds limit);

 private:
  explicit ControlClient(varn_base::UniqueFd fd) : fd_(std::move(fd)) {}
  varn_base::UniqueFd fd_;
  std::string buffered_;
};

}  // namespace remote::control
