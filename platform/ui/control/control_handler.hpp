#pragma once
// What a control connection asks of the running application. The server calls these on the UI
// thread, one request at a time per connection, in the order the requests arrived.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace varn_ui::control {

struct Answer {
  bool ok = false;
  nlohmann::json body;  // the result when ok, else the reason as a string

  static Answer success(nlohmann::json result) { return {true, std::move(result)}; }
  static Answer refusal(std::string reason) { return {false, std::move(reason)}; }
};

// An answer that comes later (an operation still running): polled once per loop turn until it
// yields one. Dropped unanswered when its connection closes.
using Deferred = std::function<std::optional<Answer>()>;
using Reply = std::variant<Answer, Deferred>;

class ControlHandler {
 public:
  virtual ~ControlHandler() = default;
  virtual Reply tree() = 0;
  virtual Reply invoke(std::string_view id, std::optional<std::string_view> text) = 0;
  virtual Reply catalogue() = 0;
  virtual Reply act(std::string_view resource, std::string_view action, const nlohmann::json& arguments) = 0;
  virtual Reply status() = 0;
};

}  // namespace varn_ui::control
