#pragma once
// The launch record an application hands to the toolkit: how to build it, how to open its
// document, how big its window starts, and which review scenarios it knows.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/app/app.hpp"
#include "platform/ui/app/document_store.hpp"
#include "platform/ui/fabric/device_session_port.hpp"

namespace varn_ui::launch {

struct LaunchContext {
  // The review scenario asked for on the command line (--scenario), if any.
  std::optional<std::string> scenario;
};

struct LaunchSpec {
  std::string app_id;  // reverse-domain identifier
  std::vector<std::string> scenario_names;

  std::function<std::unique_ptr<app::App>()> build;
  std::function<std::unique_ptr<app::App>(const LaunchContext&)> state;
  std::function<void(app::App&)> register_actions;
  std::function<std::pair<int, int>()> window_size;
  // Whether the window may be resized.
  std::function<bool()> resizable;
  app::PersistenceHook persistence;
  // The device fabric the window loop exchanges requests and events with; none by default.
  std::function<std::unique_ptr<fabric::DeviceFabric>()> device_fabric;
  // Where the window's private control socket goes, or why there is none (said once on
  // standard error); no socket at all when unset.
  std::function<std::expected<std::filesystem::path, std::string>()> control_socket;

  // One-byte switches, in order.
  std::uint8_t open_document = 1;     // open the store through the persistence hook
  std::uint8_t start_fullscreen = 0;  // start the window fullscreen
  std::uint8_t animations = 1;        // animations on (off: reduced motion)
  std::uint8_t accessibility = 1;     // answer semantic control invocations from outside
  // An offscreen render (--render, --dump-accessibility) shows the store (1), or a scratch
  // document and never opens, creates or changes the store (0).
  std::uint8_t render_from_store = 1;

  std::string title;  // window title; the application's short name when empty
};

}  // namespace varn_ui::launch
