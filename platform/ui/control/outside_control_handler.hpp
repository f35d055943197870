#pragma once
// The control protocol served through the application's outside-caller queues: a semantic
// control or an action is submitted like any other outside caller's and answered when the UI
// thread has run it (a later loop turn); the tree and the status come from what the loop
// painted last.
#include <functional>

#include "platform/ui/app/outside_callers.hpp"
#include "platform/ui/control/control_handler.hpp"

namespace varn_ui::control {

class OutsideControlHandler final : public ControlHandler {
 public:
  OutsideControlHandler(app::OutsideCallers callers, std::function<nlohmann::json()> tree,
                        std::function<nlohmann::json()> status)
      : callers_(std::move(callers)), tree_(std::move(tree)), status_(std::move(status)) {}

  Reply tree() override { return Answer::success(tree_()); }
  Reply status() override { return Answer::success(status_()); }
  Reply invoke(std::string_view id, std::optional<std::string_view> text) override;
  Reply catalogue() override;
  Reply act(std::string_view resource, std::string_view action, const nlohmann::json& arguments) override;

 private:
  app::OutsideCallers callers_;
  std::function<nlohmann::json()> tree_;
  std::function<nlohmann::json()> status_;
};

}  // namespace varn_ui::control
