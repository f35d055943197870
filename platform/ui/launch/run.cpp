#include "platform/ui/launch/run.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/environment.hpp"
#include "platform/actions/registry.hpp"
#include "platform/doc/document.hpp"
#include "platform/ui/a11y/access_json.hpp"
#include "platform/ui/app/store_opening.hpp"
#include "platform/ui/control/control_server.hpp"
#include "platform/ui/control/outside_control_handler.hpp"
#include "platform/ui/launch/control_invocations.hpp"
#include "platform/ui/launch/frame_painter.hpp"
#include "platform/ui/launch/operation_gateway.hpp"
#include "platform/ui/launch/options.hpp"
#include "platform/ui/launch/outside_exchange.hpp"
#include "platform/ui/launch/quit_signals.hpp"
#include "platform/ui/window/sdl_window.hpp"

namespace varn_ui::launch {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto frame_interval = std::chrono::milliseconds(16);
// The longest the loop waits for window events while idle; then it looks at the store, the
// outside callers' queues and the quit signals again.
constexpr auto idle_poll = std::chrono::milliseconds(100);

void print_error(std::string_view program, std::string_view message) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program.size()), program.data(),
               static_cast<int>(message.size()), message.data());
}

std::expected<void, std::string> write_text_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    return std::unexpected("cannot write " + path);
  }
  out << text;
  out.close();
  if (!out) {
    return std::unexpected("cannot write " + path);
  }
  return {};
}

struct Settings {
  int width = 1280;
  int height = 800;
  double scale = 1.0;
};

std::expected<Settings, std::string> settings_for(const LaunchSpec& spec, const Options& options) {
  Settings settings;
  if (spec.window_size) {
    std::tie(settings.width, settings.height) = spec.window_size();
  }
  if (options.size) {
    std::tie(settings.width, settings.height) = *options.size;
  }
  if (options.scale) {
    settings.scale = *options.scale;
  } else if (const auto text = varn_base::env::text("VARN_UI_SCALE")) {
    auto scale = parse_scale(*text);
    if (!scale) {
      return std::unexpected("VARN_UI_SCALE: " + scale.error());
    }
    settings.scale = *scale;
  }
  return settings;
}

// What a loop turn serves besides the window: the store's changes, the device fabric, the
// operation gateway and the semantic control invocations.
struct Outside {
  app::DocumentStore* store = nullptr;
  fabric::DeviceFabric* devices = nullptr;
  OperationGateway& gateway;
  ControlInvocations& controls;

  // `invocations`: how many semantic control invocations `last_tree` was built for.
  void serve(app::App& app, const a11y::AccessNode* last_tree, std::size_t invocations) {
    exchange_with_outside(app, store, devices);
    gateway.step();
    controls.drain(app, last_tree, invocations);
  }
};

// One turn before the only frame: outside requests queued by then are answered (controls are
// refused, as no frame has been painted for them), and started operations are abandoned when
// the run ends right after.
int render_offscreen(app::App& app, Outside& outside, const Options& options, const Settings& settings,
                     std::string_view program) {
  outside.serve(app, nullptr, outside.controls.queued());
  const text_render::TextRenderer text;
  raster::Rasterizer rasterizer(text);
  const auto colors = tokens::colors::Colors::dark();
  const FrameInput input{static_cast<double>(settings.width), static_cast<double>(settings.height),
                         settings.scale, true};
  const scene::Scene scene = paint_scene(app, text, colors, input);
  if (options.render_png) {
    auto frame = raster::Frame::create(static_cast<int>(std::lround(settings.width * settings.scale)),
                                       static_cast<int>(std::lround(settings.height * settings.scale)));
    if (!frame) {
      print_error(program, frame.error());
      return 1;
    }
    rasterize(rasterizer, scene, colors, input, *frame);
    if (auto written = frame->write_png(*options.render_png); !written) {
      print_error(program, written.error());
      return 1;
    }
  }
  if (options.dump_accessibility) {
    const std::string json = a11y::to_json(app.accessibility_tree()).dump(2) + "\n";
    if (auto written = write_text_file(*options.dump_accessibility, json); !written) {
      print_error(program, written.error());
      return 1;
    }
  }
  app.clear_redraw();
  return 0;
}

std::expected<std::unique_ptr<window::SdlWindow>, std::string> open_window(const LaunchSpec& spec,
                                                                         const app::App& app,
                                                                         const Settings& settings) {
  window::WindowOptions window_options;
  window_options.title = spec.title.empty() ? app.short_name() : spec.title;
  window_options.logical_width = settings.width;
  window_options.logical_height = settings.height;
  window_options.user_scale = settings.scale;
  window_options.resizable = !spec.resizable || spec.resizable();
  window_options.fullscreen = spec.start_fullscreen != 0;
  auto opened = window::SdlWindow::open(window_options);
  if (!opened) {
    return std::unexpected(opened.error() + " (--render and --dump-accessibility need no display)");
  }
  return std::move(*opened);
}

// The control socket when the LaunchSpec names one and it can be made; the reason there is
// none otherwise goes to standard error once.
std::unique_ptr<control::ControlServer> open_control_socket(const LaunchSpec& spec, std::string_view program) {
  if (!spec.control_socket) {
    return nullptr;
  }
  const auto path = spec.control_socket();
  auto server = path ? control::ControlServer::open(*path)
                     : std::expected<std::unique_ptr<control::ControlServer>, std::string>(std::unexpected(path.error()));
  if (!server) {
    print_error(program, server.error());
    return nullptr;
  }
  return std::move(*server);
}

// Fills the window with the background while the store may still be read. Besides replacing
// whatever the display shows in a new window, this gives the frame texture, the window's surface
// and the display server's view of it their memory now, which would otherwise cost the first
// real frame tens of milliseconds. A failure shows again, and is reported, at that frame.
void show_background(window::SdlWindow& window, const text_render::TextRenderer& text) {
  auto target = window.begin_frame();
  if (!target) {
    return;
  }
  raster::Rasterizer(text).render(scene::Scene{}, target->frame(), 1.0, tokens::colors::Colors::dark().background);
  (void)window.present(std::move(*target));
}

int run_window(const LaunchSpec& spec, app::App& app, Outside& outside, QuitSignals& quit_signals,
               window::SdlWindow& window, const text_render::TextRenderer& text, std::string_view program,
               control::ControlServer* control_server, app::OutsideCallers control_callers) {
  const bool trace = varn_base::env::text("VARN_UI_TRACE") == std::optional<std::string>("1");
  raster::Rasterizer rasterizer(text);
  const auto colors = tokens::colors::Colors::dark();
  // The accessibility tree of the last painted frame, which only semantic control invocations
  // read. For a long list it costs more than painting the frame, so it is built when an
  // invocation waits for it, before that turn's events can change what the frame showed.
  std::optional<a11y::AccessNode> last_tree;
  bool painted = false;
  // Control clients read the tree and the status at the same moment as invocations: before the
  // turn's events, so the tree is that of the frame on screen.
  control::OutsideControlHandler control_handler(
      std::move(control_callers),
      [&]() -> nlohmann::json {
        if (!painted || spec.accessibility == 0) {
          return nlohmann::json::object();
        }
        if (!last_tree) {
          last_tree = app.accessibility_tree();
        }
        return a11y::to_json(*last_tree);
      },
      [&] { return app.control_status(); });
  std::uint64_t frames = 0;
  bool dirty = true;
  auto next_frame_at = Clock::now();

  for (bool running = true; running;) {
    std::chrono::milliseconds timeout = idle_poll;
    if (dirty || app.needs_redraw() || outside.controls.queued() > 0) {
      timeout = std::chrono::milliseconds(0);
    } else if (outside.gateway.has_pending()) {
      timeout = frame_interval;  // a started operation is polled once per frame
    } else if (app.is_animating()) {
      timeout = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(next_frame_at - Clock::now()),
                         std::chrono::milliseconds(0));
    }
    app::EventContext context{window.scale(), text, window.clipboard()};
    std::vector<window::WindowEvent> events = window.wait_events(timeout);
    if (control_server != nullptr) {
      control_server->serve(control_handler);
    }
    // Nothing has changed the state since the last paint yet: a tree built now is that frame's.
    const std::size_t invocations = outside.controls.queued();
    if (invocations > 0 && painted && spec.accessibility != 0 && !last_tree) {
      last_tree = app.accessibility_tree();
    }
    for (window::WindowEvent& event : events) {
      if (std::holds_alternative<window::QuitRequested>(event)) {
        running = false;
      } else if (std::holds_alternative<window::Resized>(event)) {
        dirty = true;
      } else {
        app.event(std::get<input::Event>(event), context);
      }
    }
    if (quit_signals.received()) {
      running = false;
    }
    outside.serve(app, last_tree ? &*last_tree : nullptr, invocations);
    if (app.wants_quit()) {
      running = false;
    }
    app.tick(Clock::now());
    const bool animate = app.is_animating() && Clock::now() >= next_frame_at;
    if (!running || !(dirty || app.needs_redraw() || animate)) {
      continue;
    }
    const FrameInput input{window.logical_width(), window.logical_height(), window.scale(),
                           spec.animations == 0};
    const scene::Scene scene = paint_scene(app, text, colors, input);
    auto target = window.begin_frame();
    if (!target) {
      print_error(program, target.error());
      return 1;
    }
    rasterize(rasterizer, scene, colors, input, target->frame());
    if (auto presented = window.present(std::move(*target)); !presented) {
      print_error(program, presented.error());
      return 1;
    }
    painted = true;
    last_tree.reset();
    app.clear_redraw();
    dirty = false;
    next_frame_at = Clock::now() + frame_interval;
    ++frames;
    if (trace) {
      std::printf("varn_ui frame %llu\n", static_cast<unsigned long long>(frames));
      std::fflush(stdout);
    }
  }
  return 0;
}

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string current;
  for (const char c : all) {
    if (c == '\0') {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  return args;
}

std::unique_ptr<app::App> build_app(const LaunchSpec& spec, const Options& options) {
  if (spec.state) {
    return spec.state(LaunchContext{options.scenario});
  }
  return spec.build ? spec.build() : nullptr;
}

}  // namespace

int run(LaunchSpec spec, std::string_view program, std::span<const std::string_view> args) {
  auto options = parse_options(args);
  if (!options) {
    print_error(program, options.error());
    return 2;
  }
  if (options->help) {
    const std::string text = usage(program, spec.scenario_names);
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  auto settings = settings_for(spec, *options);
  if (!settings) {
    print_error(program, settings.error());
    return 2;
  }
  // Before the application exists, so every thread it starts inherits the blocked signals.
  std::optional<QuitSignals> quit_signals;
  if (!options->offscreen()) {
    auto watched = QuitSignals::watch();
    if (!watched) {
      print_error(program, watched.error());
      return 1;
    }
    quit_signals.emplace(std::move(*watched));
  }
  // The store is read on a thread of its own while the window and the fonts come up. The
  // application still gets the document before its first frame, and a store that cannot open
  // still ends the launch with its own error, as if it had been opened first.
  const bool scratch_render = options->offscreen() && spec.render_from_store == 0;
  std::optional<app::StoreOpening> store_opening;
  if (spec.open_document != 0 && spec.persistence && !scratch_render) {
    store_opening.emplace(spec.persistence, spec.app_id);
  }

  // Declared in this order so the application goes first, then its store, then the registry
  // its action host dispatches through.
  varn_actions::registry::Registry registry;
  std::unique_ptr<app::DocumentStore> store;
  std::optional<varn_doc::Document> scratch;
  std::unique_ptr<app::App> app = build_app(spec, *options);
  if (!app) {
    print_error(program, "the launch specification builds no application");
    return 1;
  }
  app->attach_action_registry(&registry);
  if (spec.register_actions) {
    spec.register_actions(*app);
  }
  app->set_animations_enabled(spec.animations != 0 && !options->offscreen());

  std::unique_ptr<window::SdlWindow> window;
  std::optional<text_render::TextRenderer> text;
  std::string window_failure;
  if (!options->offscreen()) {
    if (auto opened = open_window(spec, *app, *settings)) {
      window = std::move(*opened);
      text.emplace();
      // Loads the UI face now, while the store may still be reading.
      (void)text->measure("Remote", 14.0);
    } else {
      window_failure = opened.error();
    }
  }
  if (window) {
    show_background(*window, *text);
    app->attach_waker(window->waker());
  }

  if (store_opening) {
    auto opened = store_opening->take();
    if (!opened) {
      // Running on without the store would show an empty list and could overwrite it later.
      print_error(program, "cannot open the document store: " + opened.error());
      return 1;
    }
    store = std::move(*opened);
    app->on_document_changed(store->document());
    store->take_change();
  }
  if (spec.open_document != 0 && scratch_render) {
    scratch.emplace(varn_doc::Document::with_random_actor());
    app->on_document_changed(*scratch);
  }

  auto [operations, operation_inbox] = app::make_operation_queue();
  auto [controls, control_inbox] = app::make_control_queue();
  app::OutsideCallers control_callers{operations, controls};  // the control socket's own producers
  varn_doc::Document* document = store ? &store->document() : scratch ? &*scratch : nullptr;
  OperationGateway gateway(*app, registry, document, std::move(operation_inbox),
                           varn_actions::context::ActionContext{spec.app_id, app->short_name(), std::nullopt});
  ControlInvocations control_invocations(std::move(control_inbox));
  app->attach_outside_callers(app::OutsideCallers{std::move(operations), std::move(controls)});

  if (options->offscreen()) {
    Outside outside{store.get(), nullptr, gateway, control_invocations};
    return render_offscreen(*app, outside, *options, *settings, program);
  }
  if (!window) {
    print_error(program, window_failure);
    return 1;
  }
  std::unique_ptr<fabric::DeviceFabric> devices = spec.device_fabric ? spec.device_fabric() : nullptr;
  Outside outside{store.get(), devices.get(), gateway, control_invocations};
  // Declared after the application and its queues, so it closes (and its file goes) first.
  const std::unique_ptr<control::ControlServer> control_server = open_control_socket(spec, program);
  return run_window(spec, *app, outside, *quit_signals, *window, *text, program, control_server.get(),
                    std::move(control_callers));
}

void run_or_exit(LaunchSpec spec) {
  const std::vector<std::string> all = process_arguments();
  const std::string program = all.empty() ? std::string("varn") : all.front();
  std::vector<std::string_view> args;
  for (std::size_t i = 1; i < all.size(); ++i) {
    args.emplace_back(all[i]);
  }
  const int status = run(std::move(spec), program, args);
  // Everything the run owned is gone by now (the store is closed), but detached session threads
  // may still be inside libssh or libavcodec: static destructors must not run under them. So
  // flush what was written and leave without them.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace varn_ui::launch
