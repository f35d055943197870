/*
 * Draws a window of sample widgets on each paint and records where the clickable ones landed, so
 * clicks, tooltips and accessibility bounds read the geometry of the last painted frame. Pointer
 * presses, the Enter key, semantic control ids and the rail operation meet in activate(), which
 * changes the state and reports it. State changes set a redraw flag, while the rail animation
 * advances inside paint from the time since the previous paint. A background count is started with
 * a ticket and moves one step per poll. Before the first paint there are no hit regions, so a
 * press finds no target.
 */
#include "tests/platform/ui/demo/demo_app.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/doc/document.hpp"
#include "platform/ui/chrome/shell.hpp"
#include "platform/ui/surface/surface.hpp"
#include "platform/ui/tokens/terminal_palette.hpp"
#include "platform/ui/widget/nav_split.hpp"
#include "tests/platform/ui/demo/demo_actions.hpp"

namespace varn_ui::demo {

using varn_ui::scene::FontWeight;
namespace {

using scene::Point;
using scene::Rect;
using tokens::colors::Colors;

// Used for both the content's left edge and the rail's own rectangle, which have to agree for the
// content to end up beside the open rail.
constexpr double rail_width = 64.0;

// A 64 x 64 picture in four solid quadrants.
scene::ImageData make_picture() {
  constexpr std::uint32_t side = 64;
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(side * side * 4);
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      // Rows run top to bottom with four bytes per pixel: pixel (33, 1) starts at byte (1 * 64 +
      // 33) * 4 = 388.
      std::uint8_t* p = pixels->data() + (y * side + x) * 4;
      const bool right = x >= side / 2;
      const bool bottom = y >= side / 2;
      // top-left red, top-right green, bottom-left blue, bottom-right white
      p[0] = (!right && !bottom) || (right && bottom) ? 255 : 0;
      p[1] = right ? 255 : 0;
      p[2] = bottom ? 255 : 0;
      p[3] = 255;
    }
  }
  return scene::ImageData{1, side, side, std::move(pixels)};
}

}  // namespace

// now_ is declared before last_frame_ in the class, so the clock already exists when last_frame_
// calls it. Swapping those two members would call a clock that is not yet constructed.
DemoApp::DemoApp(Reporter reporter, std::function<Clock::time_point()> now)
    : reporter_(std::move(reporter)),
      now_(std::move(now)),
      fields_{widget::text_input::TextInput("Machine name"), widget::text_input::TextInput("hostname or IP")},
      last_frame_(now_()),
      picture_(make_picture()) {
  // Segments keep the order of segment_labels, because the same index is used for hit regions,
  // control ids and the reported label.
  toggle_.segments = {segment_labels.begin(), segment_labels.end()};
  toggle_.selected = 0;
}

// The body runs before the members are destroyed, so reporter_ can still be called. Whatever the
// reporter refers to must therefore outlive the application.
DemoApp::~DemoApp() {
  report("demo closed");
}

// A waiting tooltip counts as animation, because its delay is advanced only by paint and needs
// frames to keep coming. The 0.001 matches the snap distance in paint, so a snapped rail is at
// rest.
bool DemoApp::is_animating() const {
  const double target = rail_open_ ? 1.0 : 0.0;
  return (animations_ && std::abs(rail_position_ - target) >= 0.001) || tooltip_.is_pending();
}

// Switching animations off in the middle of a slide finishes the slide here, so rail_position() is
// right even before the next paint.
void DemoApp::set_animations_enabled(bool enabled) {
  animations_ = enabled;
  if (!enabled) {
    rail_position_ = rail_open_ ? 1.0 : 0.0;
  }
  needs_redraw_ = true;
}

// Keeps the rectangle only; the widgets are placed in paint, because their left edge also depends
// on the rail.
void DemoApp::layout(scene::Rect content, const app::WindowMetrics&) {
  content_ = content;
}

// Returns nothing before the first paint. Paint adds a target once per frame, so the first match
// is the sole one.
std::optional<scene::Rect> DemoApp::region_of(Target target) const {
  for (const HitRegion& region : hit_regions_) {
    if (region.target == target) {
      return region.rect;
    }
  }
  return std::nullopt;
}

void DemoApp::paint(scene::Scene& scene, const text_render::TextRenderer& text,
                    const tokens::colors::Colors& colors, const app::Theme&) {
  text_ = &text;
  // The regions are rebuilt each time because most of them shift sideways as the rail slides.
  hit_regions_.clear();
  const Clock::time_point now = now_();
  // The cap keeps a long pause between paints from finishing the slide in one jump: at 0.1 s a
  // frame covers 1 - e^-1.4, about 75% of the remaining distance.
  const double dt = std::min(std::chrono::duration<double>(now - last_frame_).count(), 0.1);
  last_frame_ = now;
  const double target = rail_open_ ? 1.0 : 0.0;
  if (!animations_) {
    rail_position_ = target;
  } else if (rail_position_ != target) {
    // Covers a share of the remaining distance that depends on elapsed time, not on the number of
    // frames. A 16 ms frame covers 1 - e^-0.224, about 20%, so a closing rail goes from 1.0 to
    // about 0.80; two 8 ms frames end at the same place.
    rail_position_ += (1.0 - std::exp(-14.0 * dt)) * (target - rail_position_);
    // Easing alone keeps approaching the target in ever smaller steps. The snap makes the position
    // exactly equal, which ends the animation.
    if (std::abs(target - rail_position_) < 0.001) {
      rail_position_ = target;
    }
    needs_redraw_ = true;
  }
  // Runs before visible() is asked at the end of paint, so a tip whose delay has just run out is
  // drawn in this same frame.
  if (tooltip_.tick(now)) {
    needs_redraw_ = true;
  }

  const Rect& c = content_;
  scene.fill_rect(c, colors.background);
  const double reveal = widget::nav_split::FlapState::reveal(rail_position_);
  const double slide = widget::nav_split::FlapState::slide(rail_position_);
  // With content starting at 0, the left edge is 64 + 24 = 88 when the rail is open and 24 when it
  // is closed.
  const double left = c.x0 + reveal * rail_width + 24.0;

  // Title and status.
  text.draw_text_weighted(scene, "Widget demo", {left, c.y0 + 24.0}, 22.0, FontWeight::Bold, colors.text);
  text.draw_text(scene, "Last action: " + last_action_, {left, c.y0 + 340.0}, 13.0, colors.muted);
  if (!note_.empty()) {
    text.draw_text(scene, "Note: " + note_, {left, c.y0 + 364.0}, 13.0, colors.muted);
  }

  // Text inputs on cards, with a focus ring on the focused one.
  for (int i = 0; i < 2; ++i) {
    // A step of 56 is the card height of 40 plus a gap of 16, so the cards span 72 to 112 and 128
    // to 168.
    const Rect card = Rect::from_size(left, c.y0 + 72.0 + 56.0 * i, 360.0, 40.0);
    scene.fill_rounded_rect(card, 8.0, colors.panel);
    // An empty focused_ compares unequal to both indices, so no ring appears without focus.
    if (focused_ == i) {
      scene.stroke_rounded_rect(card, 8.0, 2.0, colors.focus);
    }
    // The text area is 12 narrower than the card on both sides, but the hit region is the whole
    // card, so a press on the padding still focuses the field.
    fields_[i].layout(card.inset(12.0, 0.0), text);
    fields_[i].draw(scene, text, colors);
    hit_regions_.push_back({{TargetKind::Field, i}, card});
  }

  // Kind selector.
  const Rect track = Rect::from_size(left, c.y0 + 184.0, 360.0, 40.0);
  // Hover is worked out here from the stored pointer, not in event(), so it stays right when the
  // layout slides under a resting pointer.
  toggle_.hovered = toggle_.segment_at(track, pointer_);
  toggle_.draw(scene, text, colors, track);
  const auto segments = toggle_.segment_rects(track);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    hit_regions_.push_back({{TargetKind::Segment, static_cast<int>(i)}, segments[i]});
  }

  // One button of each style.
  double x = left;
  for (int style = 0; style < 4; ++style) {
    // A width of 84 plus a gap of 8 gives the step of 92. The last button ends at left + 276 + 84
    // = left + 360, in line with the cards above.
    const Rect rect = Rect::from_size(x, c.y0 + 240.0, 84.0, 40.0);
    // Style values 0 to 3 pair with button_labels by position, so reordering either one changes
    // which label gets which look.
    widget::button::Button button{button_labels[style], static_cast<widget::button::Style>(style)};
    button.hovered = rect.contains(pointer_);
    button.draw(scene, text, colors, rect);
    hit_regions_.push_back({{TargetKind::Button, style}, rect});
    x += 92.0;
  }

  // A card with a pill, the selection emphasis and an outline.
  const Rect card = Rect::from_size(left + 400.0, c.y0 + 72.0, 360.0, 128.0);
  surface::card(scene, card, 12.0, colors.panel);
  const Rect selected = card.inset(12.0, 12.0);
  surface::edge_on(scene, Rect{selected.x0, selected.y0, selected.x1, selected.y0 + 48.0}, 12.0, colors.panel,
                   colors);
  surface::edge_outline(scene, Rect{selected.x0, selected.y0, selected.x1, selected.y0 + 48.0}, 12.0,
                        surface::edge_outline_color(colors));
  text.draw_text_weighted(scene, "Build Box", {selected.x0 + 14.0, selected.y0 + 6.0}, 16.0, FontWeight::Semibold, colors.text);
  // Measured with the same size and weight as the label drawn below. The pill adds 8 at each side
  // and 2 above and below, which the text offset repeats, so these numbers must change together.
  const scene::Size pill_label = text.measure_weighted("SSH", 11.0, FontWeight::Semibold);
  const Rect pill = Rect::from_size(selected.x0 + 14.0, selected.y0 + 28.0, pill_label.width + 16.0,
                                    pill_label.height + 4.0);
  surface::pill(scene, pill, colors.success);
  text.draw_text_weighted(scene, "SSH", {pill.x0 + 8.0, pill.y0 + 2.0}, 11.0, FontWeight::Semibold, colors.success);
  text.draw_text_wrapped(scene,
                         "Cards, pills and outlines come from the shared surfaces, so every page "
                         "looks alike.",
                         {selected.x0, selected.y0 + 60.0}, 12.0, FontWeight::Regular, colors.muted, selected.width());

  // Terminal palette swatches and one monospaced line.
  const auto palette = tokens::terminal_palette::TerminalPalette::dark();
  const Rect terminal = Rect::from_size(left + 400.0, c.y0 + 220.0, 360.0, 64.0);
  // Must be matched by the pop_clip below, or the picture, rail and tooltip would be cut to this
  // rectangle as well.
  scene.push_clip(terminal, 8.0);
  scene.fill_rect(terminal, palette.background);
  for (std::size_t i = 0; i < 16; ++i) {
    // The last swatch starts at 8 + 21 * 15 = 323 and ends at 341, so all sixteen fit in the width
    // of 360.
    scene.fill_rect(Rect::from_size(terminal.x0 + 8.0 + 21.0 * i, terminal.y0 + 8.0, 18.0, 18.0),
                    palette.color(i));
  }
  text.draw_mono(scene, "$ ssh admin@build", {terminal.x0 + 8.0, terminal.y0 + 34.0}, 14.0, FontWeight::Regular,
                 palette.foreground);
  scene.pop_clip();

  // The picture, scaled up 2x without smoothing so its quadrants stay crisp.
  scene.draw_image(picture_, Rect::from_size(left + 780.0, c.y0 + 72.0, 128.0, 128.0),
                   scene::ImageFilter::Nearest);

  // Rail and its hairline, drawn over the content.
  if (reveal > 0.001) {
    // A slide of 1 puts the rail at the content's left edge and 0 puts it one full width further
    // left; at 0.5 it would start 32 to the left.
    const double rail_left = c.x0 - (1.0 - slide) * rail_width;
    const Rect rail{rail_left, c.y0, rail_left + rail_width, c.y1};
    scene.fill_rect(rail, chrome::shell::panel_ground(colors));
    scene.fill_rect(Rect{rail.x1 - 1.0, rail.y0, rail.x1, rail.y1}, chrome::shell::chrome_hairline(colors));
  }
  // Placed from the content's corner, not from the moving left edge, so the button stays put and
  // can be reached while the rail is closed.
  const Rect toggle = Rect::from_size(c.x0 + 12.0, c.y0 + 12.0, 40.0, 40.0);
  scene.fill_rounded_rect(toggle, 8.0, colors.panel);
  scene.stroke_rounded_rect(toggle, 8.0, 1.0, chrome::shell::panel_border(colors));
  // With the button centred at y = 32 the three bars start at 25, 31 and 37.
  for (int bar = -1; bar <= 1; ++bar) {
    const Point centre = toggle.center();
    scene.fill_rounded_rect(Rect::from_size(centre.x - 9.0, centre.y + 6.0 * bar - 1.0, 18.0, 2.0), 1.0,
                            colors.text);
  }
  // Added last because the button is painted over the rail and content, and the lookups below
  // search from the end.
  hit_regions_.push_back({{TargetKind::ToggleRail, 0}, toggle});

  // Drawn after everything else so that nothing covers the tip. It adds no hit region, so presses
  // go to what lies beneath.
  if (const widget::tooltip::Tip* tip = tooltip_.visible()) {
    widget::tooltip::draw_hover_tooltip(scene, text, colors, *tip, c);
  }
}

// Searches backwards so that, where regions overlap, the one painted last wins.
std::optional<Target> DemoApp::target_at(scene::Point point) const {
  for (auto it = hit_regions_.rbegin(); it != hit_regions_.rend(); ++it) {
    if (it->rect.contains(point)) {
      return it->target;
    }
  }
  return std::nullopt;
}

// The topmost region under the point decides alone: over a field or segment the answer is no tip,
// even if a button lay below it.
std::optional<widget::tooltip::Tip> DemoApp::tip_at(scene::Point point) const {
  for (auto it = hit_regions_.rbegin(); it != hit_regions_.rend(); ++it) {
    if (!it->rect.contains(point)) {
      continue;
    }
    if (it->target.kind == TargetKind::Button) {
      return widget::tooltip::Tip{std::string(button_labels[it->target.index]) + " (demo)", it->rect};
    }
    if (it->target.kind == TargetKind::ToggleRail) {
      return widget::tooltip::Tip{rail_open_ ? "Close navigation" : "Open navigation", it->rect};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// An empty reporter is allowed and makes reporting a no-op.
void DemoApp::report(const std::string& line) const {
  if (reporter_) {
    reporter_(line);
  }
}

void DemoApp::focus(int index) {
  // A field that already has focus is not blurred first, so pressing it again does not pass
  // through an unfocused state.
  if (focused_ && *focused_ != index) {
    fields_[*focused_].blur();
  }
  focused_ = index;
  fields_[index].focus();
  needs_redraw_ = true;
}

void DemoApp::blur() {
  if (focused_) {
    fields_[*focused_].blur();
    focused_.reset();
  }
  needs_redraw_ = true;
}

// Indexes the label and field arrays without a check, so callers must pass indices from a hit
// region or from a loop over those arrays. The rail case flips just the flag; paint then moves
// rail_position_ towards it.
void DemoApp::activate(Target target) {
  needs_redraw_ = true;
  switch (target.kind) {
    case TargetKind::ToggleRail:
      rail_open_ = !rail_open_;
      last_action_ = rail_open_ ? "Rail opened" : "Rail closed";
      break;
    case TargetKind::Field:
      focus(target.index);
      // Returns early because taking focus is not recorded as the last action and is not reported.
      return;
    case TargetKind::Segment:
      toggle_.selected = static_cast<std::size_t>(target.index);
      last_action_ = std::string("Kind ") + segment_labels[target.index];
      break;
    case TargetKind::Button:
      last_action_ = std::string("Clicked ") + button_labels[target.index];
      break;
  }
  report("demo " + last_action_);
}

// Returns whether the event was used. Pointer moves are dealt with before the tooltip is
// dismissed, since they are what starts a tip.
bool DemoApp::event(const input::Event& event, app::EventContext& context) {
  if (const auto* move = std::get_if<input::PointerMove>(&event)) {
    pointer_ = move->position;
    needs_redraw_ = true;  // hover looks follow the pointer
    tooltip_.on_pointer(tip_at(pointer_), now_());
    // The focused field receives moves wherever the pointer is, including outside its card.
    if (focused_) {
      fields_[*focused_].handle_event(event, context.text, context.clipboard);
    }
    return true;
  }
  // Reached by every event other than a move, even one that is later returned as unused, such as a
  // key release.
  if (tooltip_.dismiss()) {
    needs_redraw_ = true;
  }
  if (const auto* press = std::get_if<input::PointerPress>(&event)) {
    pointer_ = press->position;
    if (press->button != input::PointerButton::Primary) {
      return false;
    }
    // Activation happens on the press, so a release activates nothing and goes to the focused
    // field regardless of its position.
    if (!press->pressed) {
      if (focused_) {
        fields_[*focused_].handle_event(event, context.text, context.clipboard);
      }
      return true;
    }
    const auto target = target_at(press->position);
    if (!target) {
      blur();
      return true;
    }
    // Focus comes first, so the field is already focused when it handles the press and places its
    // caret. Pressing a button or segment leaves the current field focused.
    activate(*target);
    if (target->kind == TargetKind::Field) {
      fields_[target->index].handle_event(event, context.text, context.clipboard);
    }
    return true;
  }
  if (const auto* key = std::get_if<input::KeyEvent>(&event)) {
    if (!key->pressed) {
      return false;
    }
    // Keys tested from here to the Enter check are taken before the focused field can see them.
    if (key->modifiers.any_command() && (key->character == "q" || key->character == "Q")) {
      quit_ = true;
      return true;
    }
    if (key->key == input::NamedKey::Tab) {
      // Focus goes from none to 0, from 0 to 1 and from 1 back to 0.
      focus(focused_ ? (*focused_ + 1) % 2 : 0);
      return true;
    }
    if (key->key == input::NamedKey::Escape) {
      blur();
      return true;
    }
    if (submit_outside_request(key->key)) {
      return true;
    }
    // With a field focused, Enter falls through to that field; otherwise it presses the first
    // button, "Save".
    if (key->key == input::NamedKey::Enter && !focused_) {
      activate({TargetKind::Button, 0});
      return true;
    }
    if (focused_) {
      const auto result = fields_[*focused_].handle_event(event, context.text, context.clipboard);
      if (result.handled) {
        needs_redraw_ = true;
      }
      // Only edits made by key events are reported; text set through control() is not.
      if (result.text_changed) {
        report("demo text " + std::string(field_names[*focused_]) + ": " + fields_[*focused_].text());
      }
      return result.handled;
    }
    return false;
  }
  return false;
}

// Built afresh from current state, while bounds come from the last paint. The ids must match those
// that control() takes apart.
a11y::AccessNode DemoApp::accessibility_tree() const {
  using a11y::AccessNode;
  using a11y::Role;
  AccessNode root = AccessNode::keyed(Role::Window, "demo.window", "Widget demo");
  AccessNode rail = AccessNode::keyed(Role::Toolbar, "demo.rail", "Demo navigation");
  AccessNode toggle = AccessNode::control(Role::Button, "demo.rail.toggle",
                                          rail_open_ ? "Close navigation" : "Open navigation");
  toggle.states.expanded = rail_open_;
  toggle.with_bounds(region_of({TargetKind::ToggleRail, 0}));
  rail.with_child(std::move(toggle));
  root.with_child(std::move(rail));
  for (int i = 0; i < 2; ++i) {
    AccessNode field = AccessNode::control(Role::TextField, std::string("demo.field:") + field_names[i],
                                           fields_[i].placeholder());
    field.with_value(fields_[i].text()).with_bounds(region_of({TargetKind::Field, i}));
    field.states.focused = focused_ == i;
    root.with_child(std::move(field));
  }
  AccessNode kinds = AccessNode::keyed(Role::Group, "demo.kinds", "Protocol");
  for (int i = 0; i < 3; ++i) {
    AccessNode segment = AccessNode::control(
        Role::ToggleButton, std::string("demo.kind:") + segment_labels[i], segment_labels[i]);
    segment.states.checked = toggle_.selected == static_cast<std::size_t>(i);
    segment.with_bounds(region_of({TargetKind::Segment, i}));
    kinds.with_child(std::move(segment));
  }
  root.with_child(std::move(kinds));
  for (int i = 0; i < 4; ++i) {
    root.with_child(
        AccessNode::control(Role::Button, std::string("demo.button:") + button_labels[i], button_labels[i])
            .with_bounds(region_of({TargetKind::Button, i})));
  }
  // Has no bounds and no branch in control(), so it can be read but not invoked.
  root.with_child(AccessNode::keyed(Role::StaticText, "demo.status", last_action_));
  return root;
}

// Returns false for an unknown id. The rail, segments and buttons activate on whatever invocation
// arrives; fields alone look at its kind.
bool DemoApp::control(std::string_view id, const widget::Invocation& invocation) {
  // Gives the part after the prefix: "demo.kind:VNC" with "demo.kind:" yields "VNC". The view
  // points into id, so it is valid for this call only.
  auto suffix = [&](std::string_view prefix) -> std::optional<std::string_view> {
    if (!id.starts_with(prefix)) {
      return std::nullopt;
    }
    return id.substr(prefix.size());
  };
  if (id == "demo.rail.toggle") {
    activate({TargetKind::ToggleRail, 0});
    return true;
  }
  if (const auto name = suffix("demo.field:")) {
    for (int i = 0; i < 2; ++i) {
      if (*name == field_names[i]) {
        // A new value replaces the text, and the field takes focus whether or not a value was
        // given.
        if (const auto* set = std::get_if<widget::SetValue>(&invocation)) {
          fields_[i].set_text(set->text);
        }
        focus(i);
        return true;
      }
    }
    return false;
  }
  if (const auto kind = suffix("demo.kind:")) {
    for (int i = 0; i < 3; ++i) {
      if (*kind == segment_labels[i]) {
        activate({TargetKind::Segment, i});
        return true;
      }
    }
    return false;
  }
  if (const auto label = suffix("demo.button:")) {
    for (int i = 0; i < 4; ++i) {
      if (*label == button_labels[i]) {
        activate({TargetKind::Button, i});
        return true;
      }
    }
  }
  return false;
}

std::vector<varn_actions::resource::Resource> DemoApp::action_resources(const varn_doc::Document&) {
  return demo_resources();
}

std::vector<std::string> DemoApp::operation_types() const {
  return {std::string(demo_operation)};
}

// NotHandled means the operation is not this application's; Failed means it is, but the payload is
// bad or the work belongs to start_operation.
app::RunResult DemoApp::run_operation(app::RequestedKind kind, std::string_view type, std::string_view payload) {
  if (type != demo_operation || kind == app::RequestedKind::None) {
    return app::operation::NotHandled{};
  }
  const auto operation = decode_demo_operation(payload);
  if (!operation) {
    return app::operation::Failed{operation.error()};
  }
  if (*operation != DemoOperation::ToggleRail) {
    return app::operation::Failed{"counting is background work"};
  }
  activate({TargetKind::ToggleRail, 0});
  return app::operation::Done{};
}

app::StartResult DemoApp::start_operation(const app::Ticket& ticket, app::RequestedKind kind, std::string_view type,
                                          std::string_view payload) {
  if (type != demo_operation || kind != app::RequestedKind::Background) {
    return app::operation::NotHandled{};
  }
  const auto operation = decode_demo_operation(payload);
  if (!operation) {
    return app::operation::Failed{operation.error()};
  }
  if (*operation != DemoOperation::CountToThree) {
    return app::operation::Failed{"view operations do not start background work"};
  }
  // One count runs at a time. A refused start leaves the running count alone and is not added to
  // starts_.
  if (counting_) {
    return app::operation::Failed{"the demo is still counting"};
  }
  counting_ = ticket;
  count_ = 0;
  starts_.push_back(ticket);
  return app::operation::Started{};
}

app::PollResult DemoApp::poll_operation(const app::Ticket& ticket, bool cancel) {
  // Recorded before the ticket is checked, so polls with a stale ticket show up too.
  polls_.emplace_back(ticket, cancel);
  if (!counting_ || *counting_ != ticket) {
    return app::operation::NoNews{};
  }
  // Tested before counting, so a cancel that arrives with the third poll cancels the count instead
  // of completing it.
  if (cancel) {
    counting_.reset();
    return app::operation::Cancelled{"demo count cancelled"};
  }
  // The first two polls raise the count to 1 and 2 and have no news; the third reaches 3 and
  // completes.
  if (++count_ < 3) {
    return app::operation::NoNews{};
  }
  counting_.reset();
  report("demo counted to three");
  return app::operation::Completed{};
}

void DemoApp::on_document_changed(varn_doc::Document& document) {
  // A missing value, a non-scalar or a scalar that is not a string all leave a null pointer and so
  // clear the note. The pointers refer to the local value, hence the copy into note_.
  const auto value = document.get(varn_doc::ObjId::root(), note_key);
  const auto* scalar = value ? std::get_if<varn_doc::Scalar>(&*value) : nullptr;
  const auto* text = scalar ? std::get_if<std::string>(scalar) : nullptr;
  note_ = text ? *text : std::string();
  needs_redraw_ = true;
}

void DemoApp::attach_outside_callers(app::OutsideCallers callers) {
  callers_.emplace(std::move(callers));
}

// Returns false when no callers are attached, so the key goes on to the focused field. Once a
// request is tried it returns true, even if the queue refuses it.
bool DemoApp::submit_outside_request(input::NamedKey key) {
  if (!callers_ || (key != input::NamedKey::F5 && key != input::NamedKey::F6 && key != input::NamedKey::F7)) {
    return false;
  }
  // Replies may run after the application is gone (when the launcher or a test driver ends),
  // so they hold the reporter, not the application.
  auto say = [reporter = reporter_](const std::string& line) {
    if (reporter) {
      reporter(line);
    }
  };
  // Starts out as success and is overwritten in both branches. The operation queue returns an id,
  // which is dropped here so that both results share one type.
  std::expected<void, std::string> submitted;
  if (key == input::NamedKey::F7) {
    auto id = callers_->operations.submit(
        {"demo.window", "count-to-three", {}, [say](nlohmann::json outcome) { say("demo answer " + outcome.dump()); }});
    submitted = id ? std::expected<void, std::string>() : std::unexpected(id.error());
  } else {
    // F5 names a button that exists and F6 an id that control() refuses, so both kinds of reply
    // can be seen. The reply captures the id by copy because it runs after this function has
    // returned.
    const std::string id = key == input::NamedKey::F5 ? "demo.button:Delete" : "demo.missing";
    submitted = callers_->controls.submit(
        {id, widget::Activate{}, [say, id](bool handled) { say("demo control " + id + (handled ? " handled" : " refused")); }});
  }
  if (!submitted) {
    report("demo request refused: " + submitted.error());
  }
  return true;
}

}  // namespace varn_ui::demo
