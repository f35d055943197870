#pragma once
// The toolkit's entry: builds the application from the launch specification, attaches the
// action registry it registers on, opens its document, sets up the queues of outside callers,
// then either paints one frame offscreen (--render, --dump-accessibility) or runs the window's
// event loop until the window closes, the application asks to quit, or SIGTERM or SIGINT
// arrives.
#include <span>
#include <string_view>

#include "platform/ui/launch/launch_spec.hpp"

namespace varn_ui::launch {

// Reads the process's command line and never returns: the process exits with run's status,
// without running static destructors (detached threads may still be busy).
[[noreturn]] void run_or_exit(LaunchSpec spec);

// Exit status 0 on success, 1 on a runtime failure, 2 on a usage error.
int run(LaunchSpec spec, std::string_view program, std::span<const std::string_view> args);

}  // namespace varn_ui::launch
