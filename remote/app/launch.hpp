#pragma once
// How the program starts: the launch specification the toolkit runs, and its state callback,
// which chooses between the ordinary start and the sample start (VARN_REMOTE_SAMPLE exactly
// "1") and applies a requested review scenario.
#include <memory>
#include <optional>
#include <string_view>

#include "platform/ui/launch/launch_spec.hpp"
#include "remote/app/remote_app.hpp"

namespace remote::app {

inline constexpr const char* kSampleVariable = "VARN_REMOTE_SAMPLE";

bool sample_start_requested();

std::unique_ptr<RemoteApp> build_for_launch(std::optional<std::string_view> scenario, AppServices services = {});

varn_ui::launch::LaunchSpec remote_launch_spec();

}  // namespace remote::app
