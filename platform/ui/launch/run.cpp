#include "platform/ui/launch/run.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/environment.hpp"
#include "platform/ui/a11y/access_json.hpp"
#include "platform/ui/launch/frame_painter.hpp"
#include "platform/ui/launch/options.hpp"
#include "platform/ui/launch/outside_exchange.hpp"
#include "platform/ui/window/sdl_window.hpp"

namespace varn_ui::launch {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto frame_interval = std::chrono::milliseconds(16);
// How often the loop looks for document changes merged in from elsewhere while idle.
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

int render_offscreen(app::App& app, const Options& options, const Settings& settings,
                     std::string_view program) {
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

int run_window(const LaunchSpec& spec, app::App& app, app::DocumentStore* store,
               fabric::DeviceFabric* devices, const Settings& settings, std::string_view program) {
  window::WindowOptions window_options;
  window_options.title = spec.title.empty() ? app.short_name() : spec.title;
  window_options.logical_width = settings.width;
  window_options.logical_height = settings.height;
  window_options.user_scale = settings.scale;
  window_options.resizable = !spec.resizable || spec.resizable();
  window_options.fullscreen = spec.start_fullscreen != 0;
  auto opened = window::SdlWindow::open(window_options);
  if (!opened) {
    print_error(program, opened.error() + " (--render and --dump-accessibility need no display)");
    return 1;
  }
  window::SdlWindow& window = **opened;
  const bool trace = varn_base::env::text("VARN_UI_TRACE") == std::optional<std::string>("1");
  const text_render::TextRenderer text;
  raster::Rasterizer rasterizer(text);
  const auto colors = tokens::colors::Colors::dark();
  std::optional<raster::Frame> frame;
  std::uint64_t frames = 0;
  bool dirty = true;
  auto next_frame_at = Clock::now();

  for (bool running = true; running;) {
    std::chrono::milliseconds timeout = idle_poll;
    if (dirty || app.needs_redraw()) {
      timeout = std::chrono::milliseconds(0);
    } else if (app.is_animating()) {
      timeout = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(next_frame_at - Clock::now()),
                         std::chrono::milliseconds(0));
    }
    app::EventContext context{window.scale(), text, window.clipboard()};
    for (window::WindowEvent& event : window.wait_events(timeout)) {
      if (std::holds_alternative<window::QuitRequested>(event)) {
        running = false;
      } else if (std::holds_alternative<window::Resized>(event)) {
        dirty = true;
      } else {
        app.event(std::get<input::Event>(event), context);
      }
    }
    exchange_with_outside(app, store, devices);
    if (app.wants_quit()) {
      running = false;
    }
    const bool animate = app.is_animating() && Clock::now() >= next_frame_at;
    if (!running || !(dirty || app.needs_redraw() || animate)) {
      continue;
    }
    const FrameInput input{window.logical_width(), window.logical_height(), window.scale(),
                           spec.animations == 0};
    const scene::Scene scene = paint_scene(app, text, colors, input);
    if (!frame || frame->width() != window.pixel_width() || frame->height() != window.pixel_height()) {
      auto created = raster::Frame::create(window.pixel_width(), window.pixel_height());
      if (!created) {
        print_error(program, created.error());
        return 1;
      }
      frame = std::move(*created);
    }
    rasterize(rasterizer, scene, colors, input, *frame);
    if (auto presented = window.present(*frame); !presented) {
      print_error(program, presented.error());
      return 1;
    }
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

}  // namespace

int run(LaunchSpec spec, std::string_view program, std::span<const std::string_view> args) {
  auto options = parse_options(args);
  if (!options) {
    print_error(program, options.error());
    return 2;
  }
  if (options->help) {
    const std::string text = usage(program);
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  auto settings = settings_for(spec, *options);
  if (!settings) {
    print_error(program, settings.error());
    return 2;
  }

  std::unique_ptr<app::App> app;
  if (spec.state) {
    app = spec.state(LaunchContext{options->scenario});
  } else if (spec.build) {
    app = spec.build();
  }
  if (!app) {
    print_error(program, "the launch specification builds no application");
    return 1;
  }
  if (spec.register_actions) {
    spec.register_actions(*app);
  }
  app->set_animations_enabled(spec.animations != 0 && !options->offscreen());

  std::unique_ptr<app::DocumentStore> store;
  if (spec.open_document != 0 && spec.persistence) {
    auto opened = spec.persistence(spec.app_id);
    if (!opened) {
      // Running on without the store would show an empty list and could overwrite it later.
      print_error(program, "cannot open the document store: " + opened.error());
      return 1;
    }
    store = std::move(*opened);
    app->on_document_changed(store->document());
    store->take_change();
  }

  if (options->offscreen()) {
    return render_offscreen(*app, *options, *settings, program);
  }
  std::unique_ptr<fabric::DeviceFabric> devices = spec.device_fabric ? spec.device_fabric() : nullptr;
  return run_window(spec, *app, store.get(), devices.get(), *settings, program);
}

void run_or_exit(LaunchSpec spec) {
  const std::vector<std::string> all = process_arguments();
  const std::string program = all.empty() ? std::string("varn") : all.front();
  std::vector<std::string_view> args;
  for (std::size_t i = 1; i < all.size(); ++i) {
    args.emplace_back(all[i]);
  }
  std::exit(run(std::move(spec), program, args));
}

}  // namespace varn_ui::launch
