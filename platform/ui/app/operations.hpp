#pragma once
// The shapes in which an application answers the toolkit's operation machinery. An outside
// caller's operation is either run at once (view work) or started and then polled once per
// frame until it ends (background work); the ticket names a started operation.
#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace varn_ui::app {

// 16 bytes chosen by the toolkit for a started operation and repeated when polling it.
using Ticket = std::array<std::uint8_t, 16>;

// The kind the caller asked for: none, or one of the action framework's
// varn_actions::resource::OperationKind values, which these numbers repeat.
enum class RequestedKind : std::uint8_t { None = 0, Background = 1, View = 2 };

namespace operation {

// The type is not the application's, so the toolkit may offer it elsewhere.
struct NotHandled {
  friend bool operator==(const NotHandled&, const NotHandled&) = default;
};
struct Done {
  friend bool operator==(const Done&, const Done&) = default;
};
struct Started {
  friend bool operator==(const Started&, const Started&) = default;
};
struct Completed {
  friend bool operator==(const Completed&, const Completed&) = default;
};
struct NoNews {
  friend bool operator==(const NoNews&, const NoNews&) = default;
};
struct Failed {
  std::string message;
  friend bool operator==(const Failed&, const Failed&) = default;
};
// A started operation that ended badly: a stable dotted code and a message.
struct FailedWithCode {
  std::string code;
  std::string message;
  friend bool operator==(const FailedWithCode&, const FailedWithCode&) = default;
};
struct Cancelled {
  std::string message;
  friend bool operator==(const Cancelled&, const Cancelled&) = default;
};

}  // namespace operation

using RunResult = std::variant<operation::NotHandled, operation::Done, operation::Failed>;
using StartResult =
    std::variant<operation::NotHandled, operation::Started, operation::Completed, operation::Failed>;
using PollResult = std::variant<operation::NoNews, operation::Completed, operation::FailedWithCode,
                                operation::Cancelled>;

}  // namespace varn_ui::app
