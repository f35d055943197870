#include "platform/ui/control/outside_control_handler.hpp"

#include <memory>

namespace varn_ui::control {
namespace {

// Where a reply called on the UI thread leaves its answer for the server's next poll; both run
// on the UI thread, so no lock is needed.
using Slot = std::shared_ptr<std::optional<Answer>>;

Deferred waiting_on(Slot slot) {
  return [slot = std::move(slot)]() -> std::optional<Answer> { return *slot; };
}

// The gateway's outcome object: {"ok": true, "result": R} or {"ok": false, "error": {...}}.
Answer from_outcome(const nlohmann::json& outcome) {
  if (outcome.value("ok", false) == true) {
    return Answer::success(outcome.value("result", nlohmann::json()));
  }
  return Answer{false, outcome.value("error", nlohmann::json("refused"))};
}

}  // namespace

Reply OutsideControlHandler::invoke(std::string_view id, std::optional<std::string_view> text) {
  auto slot = std::make_shared<std::optional<Answer>>();
  widget::Invocation invocation = widget::Activate{};
  if (text) {
    invocation = widget::SetValue{std::string(*text)};
  }
  auto submitted = callers_.controls.submit(app::ControlRequest{
      std::string(id), std::move(invocation),
      [slot](bool handled) { *slot = Answer::success(nlohmann::json{{"handled", handled}}); }});
  if (!submitted) {
    return Answer::refusal(submitted.error());
  }
  return waiting_on(std::move(slot));
}

Reply OutsideControlHandler::catalogue() {
  auto slot = std::make_shared<std::optional<Answer>>();
  auto submitted = callers_.operations.describe([slot](nlohmann::json outcome) { *slot = from_outcome(outcome); });
  if (!submitted) {
    return Answer::refusal(submitted.error());
  }
  return waiting_on(std::move(slot));
}

Reply OutsideControlHandler::act(std::string_view resource, std::string_view action, const nlohmann::json& arguments) {
  auto slot = std::make_shared<std::optional<Answer>>();
  auto submitted = callers_.operations.submit(
      app::OperationRequest{std::string(resource), std::string(action), varn_actions::params::ActionArgs(arguments),
                            [slot](nlohmann::json outcome) { *slot = from_outcome(outcome); }});
  if (!submitted) {
    return Answer::refusal(submitted.error());
  }
  return waiting_on(std::move(slot));
}

}  // namespace varn_ui::control
