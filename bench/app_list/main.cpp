// Frame figures of the connection list at 1280 x 800: frame build (layout + paint) and
// rasterisation, at scale 1 and 2, with the sample set and with 10,000 profiles; the next frame
// after a wheel step, an arrow key and a search keystroke; filtering 10,000 rows.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bench/figure.hpp"
#include "platform/ui/raster/rasterizer.hpp"
#include "remote/app/list_model.hpp"
#include "remote/app/remote_app.hpp"
#include "remote/app/sample_set.hpp"

namespace {

using remote::app::RemoteApp;
using Clock = std::chrono::steady_clock;

// Logical units. The frame buffer multiplies both by the scale, so scale 2 rasterises 2560 x 1600
// pixels while layout still works on 1280 x 800.
constexpr double kWidth = 1280.0;
constexpr double kHeight = 800.0;
constexpr int kRounds = 60;

std::vector<remote::doc::ConnectionProfile> many_profiles(std::size_t count) {
  std::vector<remote::doc::ConnectionProfile> list;
  list.reserve(count);
  const remote::doc::ConnectionKind kinds[] = {remote::doc::ConnectionKind::Ssh, remote::doc::ConnectionKind::Vnc,
                                               remote::doc::ConnectionKind::Rdp};
  for (std::size_t i = 0; i < count; ++i) {
    remote::doc::ConnectionProfile p;
    p.id = varn_base::Uuid::generate_v4();
    // 7919 shares no factor with 10,000, so with that count every name is distinct and name order
    // differs from insertion order: i = 1 gives "machine 7919", i = 2 gives "machine 5838".
    p.name = "machine " + std::to_string(i * 7919 % count);
    p.host = "host-" + std::to_string(i) + ".example.net";
    p.port = 22;
    p.user = "admin";
    p.kind = kinds[i % 3];
    // One row in five is in the group "lab", 2,000 of 10,000, which gives the "lab" query in main
    // rows to find.
    p.group = i % 5 == 0 ? "lab" : "";
    p.favorite = i % 97 == 0;
    p.last_used = "Never";
    list.push_back(std::move(p));
  }
  return list;
}

// One set of rendering state shared by every measurement. `text` must stay declared before
// `raster`, because members are initialised in declaration order and `raster` is constructed from
// it.
struct Bench {
  varn_ui::text_render::TextRenderer text;
  varn_ui::tokens::colors::Colors colors = varn_ui::tokens::colors::Colors::dark();
  varn_ui::widget::MemoryClipboard clipboard;
  varn_ui::raster::Rasterizer raster{text};

  // Median milliseconds of `build` (layout + paint) and of rasterising its scene.
  std::pair<double, double> frames(RemoteApp& app, double scale, const std::function<void()>& before) {
    // Allocated once and drawn over in every round, so its allocation is in neither figure.
    auto frame = varn_ui::raster::Frame::create(static_cast<int>(kWidth * scale), static_cast<int>(kHeight * scale));
    std::vector<double> build_ms;
    std::vector<double> raster_ms;
    for (int i = 0; i < kRounds; ++i) {
      // Input is delivered before the first clock reading. The figures therefore hold the frame
      // that follows an event, not the handling of the event itself.
      before();
      const auto t0 = Clock::now();
      app.layout({0.0, 0.0, kWidth, kHeight}, {kWidth, kHeight, scale});
      // A new scene each round, so building never starts from the previous round's content. It is
      // destroyed after t2, which keeps its release out of both timings.
      varn_ui::scene::Scene scene;
      app.paint(scene, text, colors, {scale, false});
      const auto t1 = Clock::now();
      raster.render(scene, *frame, scale);
      const auto t2 = Clock::now();
      build_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      raster_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    return {median(build_ms), median(raster_ms)};
  }

  bool send(RemoteApp& app, const varn_ui::input::Event& event, double scale) {
    varn_ui::app::EventContext context{scale, text, clipboard};
    return app.event(event, context);
  }

  // Takes a copy, so sorting leaves the caller's order alone. The list must not be empty; for an
  // even count the upper middle value is returned, index 30 of 60.
  static double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
  }
};

void report(const std::string& name, std::pair<double, double> figures) {
  bench::print_figure(name + "_build", figures.first, "ms");
  bench::print_figure(name + "_raster", figures.second, "ms");
  // The sum of the two medians, which is not necessarily the median of the per-round sums.
  bench::print_figure(name + "_total", figures.first + figures.second, "ms");
}

}  // namespace

int main() {
  Bench bench;
  for (const double scale : {1.0, 2.0}) {
    const std::string at = "_scale" + std::to_string(static_cast<int>(scale));
    {
      RemoteApp app(remote::app::sample_connections(), {});
      report("list_sample" + at, bench.frames(app, scale, [] {}));
    }
    RemoteApp app(many_profiles(10'000), {});
    report("list_10000" + at, bench.frames(app, scale, [] {}));
    int direction = 1;
    // The event is sent with the current direction, and a false result reverses it for the next
    // round, so the rounds don't keep pushing the same way once a step is refused.
    report("list_10000_wheel_step" + at, bench.frames(app, scale, [&] {
      direction = bench.send(app, varn_ui::input::Wheel{{640.0, 500.0}, 0.0, 1.0 * direction}, scale) ? direction
                                                                                                        : -direction;
    }));
    // Continues with the same app, from the state the wheel rounds left behind.
    report("list_10000_arrow_key" + at, bench.frames(app, scale, [&] {
      varn_ui::input::KeyEvent down;
      down.key = varn_ui::input::NamedKey::ArrowDown;
      bench.send(app, down, scale);
    }));
    // Focus has to be set before the keystroke rounds, which send plain key events without naming
    // a field.
    app.activate(remote::app::target::Focus{remote::app::kSearchField});
    int typed = 0;
    report("list_10000_search_keystroke" + at, bench.frames(app, scale, [&] {
      varn_ui::input::KeyEvent key;
      // Even rounds type "1" and odd rounds delete it, so the query doesn't grow over the 60
      // rounds and the median covers both kinds of edit.
      if (typed++ % 2 == 0) {
        key.text = key.character = "1";
      } else {
        key.key = varn_ui::input::NamedKey::Backspace;
      }
      bench.send(app, key, scale);
    }));
  }
  const auto profiles = many_profiles(10'000);
  std::vector<double> filter_ms;
  for (int i = 0; i < kRounds; ++i) {
    const auto t0 = Clock::now();
    // Alternates two queries, one aimed at names and one at the group. Both must match some rows;
    // an empty result ends the program with status 1 before the figure is printed.
    const auto order = remote::app::visible_order(profiles, i % 2 == 0 ? "machine 1" : "lab");
    filter_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (order.empty()) {
      return 1;
    }
  }
  bench::print_figure("filter_10000_rows", Bench::median(filter_ms), "ms");
  return 0;
}
