/*
 * Feeds the same input to the program on an X server and to a headless copy, then compares what
 * they show. launch() gives the copy the store the program is about to read and starts the
 * program; from then on input goes to the program through xdotool and to the copy by direct calls.
 * The copy is framed after each input because its hit regions supply the next click's point. The
 * program runs in its own process, so expect_same_picture() and wait_for_store() poll until a
 * deadline instead of looking once.
 */
#include "tests/remote/app/window/mirrored_window.hpp"

#include <cmath>

#include "platform/doc/store.hpp"
#include "remote/app/sample_set.hpp"

namespace remote::app::window_testing {
namespace {

using namespace std::chrono_literals;
using varn_ui::input::NamedKey;
using varn_ui::scene::Point;

constexpr auto kPictureDeadline = 10s;
constexpr auto kStoreDeadline = 10s;

struct KeyStroke {
  Key key;
  const char* keysym;  // as xdotool names it
  std::function<void(testing::Window&)> on_copy;
};

// One row per Key pairs what xdotool sends with what the copy receives, so the two cannot drift
// apart. press() fails the test for a Key that has no row here.
const KeyStroke kKeyStrokes[] = {
    {Key::Down, "Down", [](testing::Window& w) { w.key(NamedKey::ArrowDown); }},
    {Key::Up, "Up", [](testing::Window& w) { w.key(NamedKey::ArrowUp); }},
    {Key::Enter, "Return", [](testing::Window& w) { w.key(NamedKey::Enter); }},
    {Key::Escape, "Escape", [](testing::Window& w) { w.key(NamedKey::Escape); }},
    {Key::Tab, "Tab", [](testing::Window& w) { w.key(NamedKey::Tab); }},
    {Key::ShiftTab, "shift+Tab", [](testing::Window& w) { w.key(NamedKey::Tab, {.shift = true}); }},
    {Key::Space, "space", [](testing::Window& w) { w.key(NamedKey::Space); }},
    {Key::Backspace, "BackSpace", [](testing::Window& w) { w.key(NamedKey::Backspace); }},
    {Key::Slash, "slash", [](testing::Window& w) { w.key("/"); }},
    {Key::ControlN, "ctrl+n", [](testing::Window& w) { w.key("n", testing::Window::kControl); }},
};

std::string test_name() {
  // gtest returns null here when no test is running.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info ? std::string(info->test_suite_name()) + "." + info->name() : "window";
}

// Where the pictures of a failed comparison go, for looking at.
std::filesystem::path pictures_folder() {
  return std::filesystem::path(REMOTE_BINARY_DIR) / "Testing" / "window-pictures";
}

}  // namespace

// A fatal failure in here makes gtest skip the test body, so the tests can rely on xvfb_ being
// set. 2600x1700 holds a window of up to 1300x850 units at scale 2.
void MirroredWindowTest::SetUp() {
  // Room for the default window at scale 2.
  auto server = test_support::XvfbServer::start(2600, 1700);
  ASSERT_TRUE(server) << server.error();
  // Members are destroyed in reverse order of declaration: program_ goes before xvfb_, so the
  // server outlives the program that draws on it.
  xvfb_.emplace(std::move(*server));
}

// The assertions in here return from launch() alone, which is why callers wrap it in
// ASSERT_NO_FATAL_FAILURE. A second call replaces both the copy and the program but keeps home_,
// so the store carries over.
void MirroredWindowTest::launch(ProgramOptions options) {
  copy_ = options.sample ? std::make_unique<testing::Window>(sample_connections(), sample_devices())
                         : std::make_unique<testing::Window>();
  copy_->scale = options.scale;
  program_.emplace(*xvfb_, home_);
  // Read before the program starts, so the copy gets the state the program will find and not one
  // it has already changed.
  if (std::filesystem::exists(program_->store_path())) {
    // A store that holds connections replaces the start list, in the copy as in the program.
    auto stored = varn_doc::read_document(program_->store_path());
    ASSERT_TRUE(stored) << stored.error();
    copy_->document = std::move(stored->document);
  }
  copy_->settle();
  const auto started = program_->start(options);
  ASSERT_TRUE(started) << started.error();
  // The resting point comes from the copy's frame, so the copy has to be settled by now.
  rest_pointer();
  expect_same_picture("after launch");
}

void MirroredWindowTest::quit() {
  ASSERT_TRUE(program_);
  // quit() returns an optional: a key that could not be sent gives nullopt, which differs from 0
  // and fails here too.
  EXPECT_EQ(program_->quit(), 0);
  program_.reset();
}

void MirroredWindowTest::frame_copy() { copy_->frame(); }

Point MirroredWindowTest::point_on_nothing() const {
  // Scanned from the bottom right, where the pages leave room, in steps of 8.
  for (double y = copy_->height - 4.0; y > 0.0; y -= 8.0) {
    for (double x = copy_->width - 4.0; x > 0.0; x -= 8.0) {
      if (hit_test(copy_->app->frame().hit_regions, Point{x, y}) == nullptr) {
        return Point{x, y};
      }
    }
  }
  // ADD_FAILURE and not ASSERT, since gtest's fatal assertions need a function that returns void.
  // The caller goes on with the point returned below.
  ADD_FAILURE() << "every point of the copy's frame lies on a region";
  return Point{0.0, 0.0};
}

void MirroredWindowTest::rest_pointer() {
  const Point rest = point_on_nothing();
  ASSERT_TRUE(program_->move_to(static_cast<int>(rest.x), static_cast<int>(rest.y)));
  copy_->move(rest);
  frame_copy();
}

Point MirroredWindowTest::point_of(const std::function<bool(const UiTarget&)>& matches, const std::string& what) {
  const auto& regions = copy_->app->frame().hit_regions;
  // Searched from the back, because where regions overlap the later one counts as the one on top.
  const auto found = std::find_if(regions.rbegin(), regions.rend(),
                                  [&](const HitRegion& region) { return matches(region.target); });
  if (found == regions.rend()) {
    ADD_FAILURE() << "the copy's frame has no region for " << what;
    return point_on_nothing();
  }
  // Floored because the program takes whole units while the copy takes doubles; both must get the
  // same point. A region from 10 to 31 has its centre at 20.5, so both are sent 20.
  return Point{std::floor((found->rect.x0 + found->rect.x1) / 2.0), std::floor((found->rect.y0 + found->rect.y1) / 2.0)};
}

void MirroredWindowTest::click_on(const std::function<bool(const UiTarget&)>& matches, const std::string& what) {
  click_at(point_of(matches, what));
}

void MirroredWindowTest::click_at(Point at) {
  // The program goes first: if xdotool fails, the assertion returns before the copy has moved on
  // alone. Points are in the copy's units, and ProgramWindow multiplies them by the scale.
  ASSERT_TRUE(program_->click_at(static_cast<int>(at.x), static_cast<int>(at.y)));
  copy_->move(at);
  copy_->click(at);
  frame_copy();
  rest_pointer();
}

void MirroredWindowTest::click_on_nothing() {
  const Point at = point_on_nothing();
  ASSERT_TRUE(program_->click_at(static_cast<int>(at.x), static_cast<int>(at.y)));
  copy_->move(at);
  copy_->click(at);
  // No rest_pointer() here: both pointers already stand on the point that was found free of
  // regions.
  frame_copy();
}

void MirroredWindowTest::press(Key key) {
  const auto stroke = std::find_if(std::begin(kKeyStrokes), std::end(kKeyStrokes),
                                   [key](const KeyStroke& s) { return s.key == key; });
  ASSERT_NE(stroke, std::end(kKeyStrokes));
  ASSERT_TRUE(program_->key(stroke->keysym));
  stroke->on_copy(*copy_);
  frame_copy();
}

void MirroredWindowTest::type(const std::string& text) {
  ASSERT_TRUE(program_->type(text));
  copy_->type(text);
  frame_copy();
}

void MirroredWindowTest::expect_same_picture(const std::string& step) {
  // After quit() program_ is empty, and capturing through it would be undefined.
  ASSERT_TRUE(program_);
  const varn_ui::scene::Scene scene = copy_->frame();
  // Sized in device pixels, as the window is; any other size makes compare() report a size
  // difference without looking at pixels.
  auto frame = varn_ui::raster::Frame::create(static_cast<int>(std::lround(copy_->width * copy_->scale)),
                                              static_cast<int>(std::lround(copy_->height * copy_->scale)));
  ASSERT_TRUE(frame) << frame.error();
  varn_ui::raster::Rasterizer rasterizer(copy_->text);
  rasterizer.render(scene, *frame, copy_->scale, copy_->colors.background);
  const Picture expected = picture_of(*frame);

  // The picture only changes when the program presents a frame, so between looks wait for one.
  const auto deadline = std::chrono::steady_clock::now() + kPictureDeadline;
  Picture shown;
  Difference difference;
  for (;;) {
    auto captured = program_->capture();
    ASSERT_TRUE(captured) << captured.error();
    shown = std::move(*captured);
    difference = compare(shown, expected);
    const auto now = std::chrono::steady_clock::now();
    // Checked after the comparison, so at least one capture is judged. A mismatch is no failure
    // before the deadline, as the program may not have drawn the last input yet.
    if (difference.none() || now >= deadline) {
      break;
    }
    // The result is ignored: a new frame and a timeout both lead to another capture, which
    // decides.
    program_->wait_for_frame(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
  }
  if (!difference.none()) {
    std::filesystem::create_directories(pictures_folder());
    const std::string stem = test_name() + " " + step;
    (void)write_png(shown, pictures_folder() / (stem + " window.png"));
    (void)write_png(expected, pictures_folder() / (stem + " expected.png"));
    ADD_FAILURE() << step << ": the window does not show the expected picture: " << difference.describe()
                  << " (both pictures are in " << pictures_folder().string() << ")";
  }
}

nlohmann::json MirroredWindowTest::wait_for_store(const std::function<bool(const nlohmann::json&)>& holds,
                                                  const std::string& what) {
  // A reader of its own, never started, so the store can still be read once quit() has emptied
  // program_.
  const ProgramWindow reader(*xvfb_, home_);
  const auto deadline = std::chrono::steady_clock::now() + kStoreDeadline;
  for (;;) {
    auto read = reader.stored_connections();
    if (read && holds(*read)) {
      return *read;
    }
    // The store is written on the program's loop turns; without a program it stays as it is.
    if (!program_ || std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "the store never showed " << what << "; "
                    << (read ? "it holds " + read->dump(1) : read.error());
      // The last content read goes back even on failure, or an empty array if the store could not
      // be read.
      return read.value_or(nlohmann::json::array());
    }
    // Capped at 100 ms because a store write need not come with a new frame; the file is read
    // again either way.
    program_->wait_for_frame(100ms);
  }
}

// The first match wins when names repeat. The result points into `connections`, so that array must
// outlive it and stay unchanged while it is used.
const nlohmann::json* stored_named(const nlohmann::json& connections, const std::string& name) {
  for (const auto& connection : connections) {
    if (connection.value("name", "") == name) {
      return &connection;
    }
  }
  return nullptr;
}

}  // namespace remote::app::window_testing
