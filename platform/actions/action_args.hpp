#pragma once
// The arguments of one invocation, as a caller sent them: a JSON object of named values.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace varn_actions::params {

class ActionArgs {
 public:
  ActionArgs() = default;
  // Anything but a JSON object carries no arguments.
  explicit ActionArgs(nlohmann::json values)
      : values_(values.is_object() ? std::move(values) : nlohmann::json::object()) {}

  // The named argument when it is a string; nothing when absent or of another type.
  std::optional<std::string> text(std::string_view name) const {
    const auto it = values_.find(name);
    if (it == values_.end() || !it->is_string()) {
      return std::nullopt;
    }
    return it->get<std::string>();
  }

  const nlohmann::json& values() const { return values_; }

 private:
  nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace varn_actions::params
