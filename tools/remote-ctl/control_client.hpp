#pragma once
// One connection to the running application's control socket: a request line out, its answer
// line back. Nothing here waits without a limit: the connect gives up after `connect_limit` (an
// instance that is stopped or too busy to accept), and an answer must arrive within its limit,
// at most `max_answer_bytes` long and nested at most varn_ui::control::max_json_nesting deep.
// The server must run as the same user as the client.
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/base/unique_fd.hpp"

namespace remote::control {

class ControlClient {
 public:
  static constexpr auto connect_limit = std::chrono::seconds(2);
  static constexpr std::size_t max_answer_bytes = std::size_t{64} << 20;

  // Fails when no application of this user answers on `path` within connect_limit.
  static std::expected<ControlClient, std::string> connect(const std::filesystem::path& path);
  // The answer object; an error when the application went away, took longer than `limit`, or
  // answered something too large or too deep to take.
  std::expected<nlohmann::json, std::string> ask(const nlohmann::json& request, std::chrono::milliseconds limit);

 private:
  explicit ControlClient(varn_base::UniqueFd fd) : fd_(std::move(fd)) {}
  varn_base::UniqueFd fd_;
  std::string buffered_;
};

}  // namespace remote::control
