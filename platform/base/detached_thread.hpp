#pragma once
// Session threads are started detached and named, so that they end by themselves and show up
// by name in a debugger or /proc. Nothing ever joins them.
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace varn_base {

using ThreadBody = std::move_only_function<void()>;

// Starts `body` on a new detached thread named `name` (Linux keeps the first 15 bytes). Fails
// with the system's text when no thread can be created; `body` is then dropped unrun.
std::expected<void, std::string> start_detached_thread(std::string_view name, ThreadBody body);

}  // namespace varn_base
