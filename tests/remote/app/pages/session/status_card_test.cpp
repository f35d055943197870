// Every status card: what it says for each status and kind, where its parts go, what a press on
// its buttons does and what assistive tools see of it, all from one painted frame.
#include <gtest/gtest.h>

#include "remote/app/pages/session/status_card.hpp"
#include "tests/remote/app/app_fixture.hpp"
#include "tests/remote/app/pages/session/session_page_fixture.hpp"

namespace remote::app::pages::session {
namespace {

using doc::ConnectionKind;
using remote::session::SessionStatus;
using testing::paint_page;
using testing::region_of;
using varn_ui::scene::Rect;

// Shared by the SSH and VNC rows for an unavailable connection; RDP and device connections have
// their own first line.
constexpr const char* kAnyKindLine =
    "Use Varn device control now, or install Remote with live network and host-key trust access.";
// Closes the detail lines of the failed cards in the table, after the message or the host key
// lines.
constexpr const char* kRealError = "This is the real error — nothing is simulated.";

ssh::HostKeyProblem needs_trust() { return {ssh::HostKeyProblem::NeedsTrust{{"ssh-ed25519", "SHA256:x"}}}; }
// The order matters: the first key is the expected one and the second the one received, as the
// "key changed" row shows with a and b.
ssh::HostKeyProblem changed() {
  return {ssh::HostKeyProblem::Changed{{"ssh-ed25519", "SHA256:a"}, {"ssh-ed25519", "SHA256:b"}}};
}

// One row: the status, connection kind and host key problem that go in, and the complete card that
// must come out.
struct ContentCase {
  const char* name;
  std::optional<SessionStatus> status;
  ConnectionKind kind;
  std::optional<ssh::HostKeyProblem> host_key;
  std::string title;
  std::vector<std::string> lines;
  Tone tone;
  std::vector<CardButton> buttons;
};

TEST(StatusCardContent, EveryStatusAndKind) {
  using enum CardButton;
  // The status picks the title, tone and buttons, the kind adjusts the wording, and a host key
  // problem refines a failure. With a key awaiting trust or a changed key, the key lines replace
  // the failure message, so "unknown key" does not appear, and the key button takes Retry's place.
  // An unreadable store keeps the message "store" and Retry, and its own reason "denied" is not
  // shown.
  const std::vector<ContentCase> cases = {
      {"no session", std::nullopt, ConnectionKind::Vnc, std::nullopt, "Not connected",
       {"This transport is unavailable in this build.", "Your saved connection is unchanged."}, Tone::Muted,
       {BackToList}},
      {"connecting ssh", SessionStatus::connecting(), ConnectionKind::Ssh, std::nullopt, "Connecting…",
       {"Negotiating the transport and authenticating…"}, Tone::Warning, {BackToList}},
      {"connecting device", SessionStatus::connecting(), ConnectionKind::Varn, std::nullopt,
       "Waiting for consent…",
       {"Opening an authenticated route to the exact target, then waiting for it to share a workspace surface…"},
       Tone::Warning, {BackToList}},
      {"closed", SessionStatus::closed(), ConnectionKind::Vnc, std::nullopt, "Session ended",
       {"The remote closed the session."}, Tone::Muted, {BackToList}},
      {"unavailable ssh", SessionStatus::unavailable("why"), ConnectionKind::Ssh, std::nullopt,
       "Connection not available", {kAnyKindLine, "why"}, Tone::Muted, {EditProfile, BackToList}},
      {"unavailable vnc", SessionStatus::unavailable("why"), ConnectionKind::Vnc, std::nullopt,
       "Connection not available", {kAnyKindLine, "why"}, Tone::Muted, {EditProfile, BackToList}},
      {"unavailable rdp", SessionStatus::unavailable("why"), ConnectionKind::Rdp, std::nullopt,
       "Connection not available", {"Edit this saved profile to use SSH, VNC, or Varn device control.", "why"},
       Tone::Muted, {EditProfile, BackToList}},
      {"unavailable device", SessionStatus::unavailable("why"), ConnectionKind::Varn, std::nullopt,
       "Connection not available", {"No connection was attempted.", "why"}, Tone::Muted,
       {EditProfile, BackToList}},
      {"failed", SessionStatus::failed("Connection refused"), ConnectionKind::Vnc, std::nullopt,
       "Connection failed", {"Connection refused", kRealError}, Tone::Danger, {Retry, BackToList}},
      {"failed, key awaiting trust: Trust key instead of Retry", SessionStatus::failed("unknown key"),
       ConnectionKind::Ssh, needs_trust(), "Connection failed",
       {"The server's SSH host key needs explicit trust:", "ssh-ed25519 SHA256:x", kRealError}, Tone::Danger,
       {TrustKey, BackToList}},
      {"failed, key changed: Forget key instead of Retry", SessionStatus::failed("changed key"),
       ConnectionKind::Ssh, changed(), "Connection failed",
       {"The server's SSH host key changed. Connection blocked.", "Expected:", "ssh-ed25519 SHA256:a", "Received:",
        "ssh-ed25519 SHA256:b", kRealError},
       Tone::Danger,
       {ForgetKey, BackToList}},
      {"failed, key store unreadable: no key button", SessionStatus::failed("store"), ConnectionKind::Ssh,
       ssh::HostKeyProblem{ssh::HostKeyProblem::StoreUnavailable{"denied"}}, "Connection failed",
       {"store", kRealError}, Tone::Danger, {Retry, BackToList}},
  };
  for (const ContentCase& c : cases) {
    const auto card = card_content(c.status, c.kind, c.host_key);
    ASSERT_TRUE(card) << c.name;
    EXPECT_EQ(card->title, c.title) << c.name;
    EXPECT_EQ(card->lines, c.lines) << c.name;
    EXPECT_EQ(card->tone, c.tone) << c.name;
    EXPECT_EQ(card->buttons, c.buttons) << c.name;
  }
  // A connected session has no card, which leaves the page to the remote surface.
  EXPECT_FALSE(card_content(SessionStatus::connected(), ConnectionKind::Ssh, std::nullopt));
}

TEST(StatusCardLines, LongLinesBreakAtSpacesAndLongWordsBetweenCodePoints) {
  // Ten units per code point: a width of 70 holds seven.
  const auto width_of = [](std::string_view text) {
    // Bytes of the form 10xxxxxx continue a UTF-8 code point and are not counted, so the two bytes
    // of é measure 10, like one plain letter.
    return 10.0 * static_cast<double>(std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
  };
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    double width;
    std::vector<std::string> wrapped;
  };
  // In the cut word, x stands alone because the next word does not fit beside it. The 16 letters
  // then split into 7, 7 and 2, and the rest "op" still takes " y", as four code points measure 40
  // of 70. With a width of 0 no cut could make progress, so the line is returned unchanged.
  const std::vector<Case> cases = {
      {"lines that fit stay as they are", {"aaa bbb", "", "c"}, 70, {"aaa bbb", "", "c"}},
      {"broken at the last space that fits", {"aaa bbb ccc dd"}, 70, {"aaa bbb", "ccc dd"}},
      {"exactly the width fits", {"aaaaaaa b"}, 70, {"aaaaaaa", "b"}},
      {"a word wider than the line is cut", {"x abcdefghijklmnop y"}, 70, {"x", "abcdefg", "hijklmn", "op y"}},
      {"code points are never split", {"\u00e9\u00e9\u00e9\u00e9\u00e9"}, 20, {"\u00e9\u00e9", "\u00e9\u00e9", "\u00e9"}},
      {"each line on its own", {"aaaa bbbb", "cc"}, 50, {"aaaa", "bbbb", "cc"}},
      {"no room at all: left alone", {"aaa bbb"}, 0, {"aaa bbb"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrap_detail_lines(c.lines, c.width, width_of), c.wrapped) << c.name;
  }
}

// Puts a session record on one VNC connection and examines the painted page, with no real peer
// behind it.
class StatusCardPage : public ::testing::Test {
 protected:
  StatusCardPage()
      : vnc(app::testing::profile("Lab desktop", ConnectionKind::Vnc, "10.0.0.9", 5901)),
        fixture({vnc}) {}

  RemoteApp& app() { return *fixture.app; }
  // Installs the session under the profile's id, so the page treats it as its own.
  void show(LiveSession session) {
    app().show_session(vnc.id, std::move(session));
  }

  // Declared before `fixture` because members are built in this order and the fixture is
  // constructed from this profile.
  doc::ConnectionProfile vnc;
  app::testing::AppFixture fixture;
  const Rect area{64, 0, 1280, 800};
};

// Follows one failed card through all its outputs: text positions in the scene, hit regions for
// the buttons, and accessibility nodes whose bounds must equal those regions.
TEST_F(StatusCardPage, FailedCardPaintsItsPartsWhereTheyBelong) {
  show(FailedSession{"Connection refused"});
  const auto scene = paint_page(app(), area);
  // Half of 64 + 1280, the horizontal middle of the page area.
  const double centre = 672;
  // The three lines are the message, the fixed sentence and the attempt line, which the page adds
  // to the two from card_content. 22 * 3 + 336 = 402, and (800 - 402) / 2 = 199.
  const double top = 199;  // three lines: 402 high in 800

  const auto* kind = scene.find_text("VNC");
  ASSERT_TRUE(kind);
  // The origin is the left end of the run, so half the measured width is added to find its middle.
  EXPECT_NEAR(kind->origin.x + kind->measured.width / 2, centre, 0.01);
  EXPECT_DOUBLE_EQ(kind->origin.y, top + 58);
  EXPECT_EQ(kind->weight, varn_ui::scene::FontWeight::Bold);
  const auto* name = scene.find_text("Lab desktop");
  ASSERT_TRUE(name);
  EXPECT_DOUBLE_EQ(name->origin.y, top + 124);
  EXPECT_DOUBLE_EQ(name->size, 20);
  const auto* address = scene.find_text("10.0.0.9:5901 · VNC");
  ASSERT_TRUE(address);
  EXPECT_DOUBLE_EQ(address->origin.y, top + 154);
  const auto* title = scene.find_text("Connection failed");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->weight, varn_ui::scene::FontWeight::Semibold);
  const auto* message = scene.find_text("Connection refused");
  ASSERT_TRUE(message);
  // Detail lines start 230 below the card's top and follow at steps of 22, hence 252 and 274 for
  // the next two.
  EXPECT_DOUBLE_EQ(message->origin.y, top + 230);
  const auto* real = scene.find_text(kRealError);
  ASSERT_TRUE(real);
  EXPECT_DOUBLE_EQ(real->origin.y, top + 252);
  // Which attempt failed, and when: a retry that fails at once still changes the card.
  const auto* attempt = scene.find_text("Attempt 1 · failed at " + clock_time(*app().state().sessions.active_entry()->failed_at));
  ASSERT_TRUE(attempt);
  EXPECT_DOUBLE_EQ(attempt->origin.y, top + 274);

  // The pill is as wide as its title plus 44, centred; the title starts 28 into it.
  const double pill_width = title->measured.width + 44;
  EXPECT_NEAR(title->origin.x, centre - pill_width / 2 + 28, 0.01);

  const HitRegion* retry = region_of<target::Connect>(app());
  ASSERT_TRUE(retry);
  EXPECT_EQ(std::get<target::Connect>(retry->target).id, vnc.id);
  // The card ends at 199 + 402 = 601 and the buttons start 92 above that, at 509. The row of 104 +
  // 12 + 132 = 248 is centred on 672, so it starts at 548.
  EXPECT_EQ(retry->rect, (Rect{548, 509, 652, 547}));
  // Back to list is the Disconnect target under another label, so leaving the card and ending the
  // session are the same action.
  const HitRegion* back = region_of<target::Disconnect>(app());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->rect, (Rect{664, 509, 796, 547}));
  EXPECT_TRUE(scene.find_text("Retry"));
  EXPECT_TRUE(scene.find_text("Back to list"));

  const auto tree = accessibility(app().view());
  const auto* status = tree.find("remote.session.status");
  ASSERT_TRUE(status);
  // The node joins the title and the failure message; the fixed sentence and the attempt line are
  // not part of it.
  EXPECT_EQ(status->name, "Connection failed: Connection refused");
  const auto* retry_node = tree.find("remote.connection:" + vnc.id.to_string() + ":connect");
  ASSERT_TRUE(retry_node);
  EXPECT_EQ(retry_node->name, "Retry connection");
  EXPECT_EQ(retry_node->bounds, retry->rect);
  const auto* back_node = tree.find("remote.session.disconnect");
  ASSERT_TRUE(back_node);
  EXPECT_EQ(back_node->name, "Back to list");
  EXPECT_EQ(back_node->bounds, back->rect);
  // A surface node would tell assistive tools that there is remote content, which a failed session
  // does not have.
  EXPECT_FALSE(tree.find("remote.session.surface"));
}

// `status_node` is compared as a prefix, so the text that follows it is left open.
struct PageCase {
  const char* name;
  LiveSession session;
  std::string status_node;
  bool edit_button;
};

TEST_F(StatusCardPage, ALongMessageWrapsInsideTheCardAndMovesTheButtonsDown) {
  // The path with its 90 letters forms a single word too long for the card, followed by ordinary
  // words, so both ways of breaking a line are used.
  const std::string message = "could not read /var/lib/remote/" + std::string(90, 'a') +
                              " because the file went away while the session was starting up";
  show(FailedSession{message});
  const auto scene = paint_page(app(), area);
  // The card is 460 wide. With 24 kept free on both sides, a line has 412 to fit into.
  const double card_left = 672 - 230;
  const double card_right = 672 + 230;
  // The detail lines: the plain size-13 runs below the address line.
  const auto* address = scene.find_text("10.0.0.9:5901 · VNC");
  ASSERT_TRUE(address);
  std::vector<const varn_ui::scene::TextRun*> details;
  for (const auto* run : scene.text_runs()) {
    // The vertical condition drops the address itself and anything above it, such as toolbar text.
    // The checks below rely on the last two runs found being the fixed sentence and the attempt
    // line.
    if (run->size == 13 && run->weight == varn_ui::scene::FontWeight::Regular && run->origin.y > address->origin.y) {
      details.push_back(run);
    }
  }
  // An unbroken message would give exactly three lines: itself and the two that follow it.
  ASSERT_GT(details.size(), 3u) << "the message was not broken";
  std::string joined;
  for (std::size_t i = 0; i < details.size(); ++i) {
    const auto* run = details[i];
    EXPECT_GE(run->origin.x, card_left + 24 - 0.01) << run->text;
    EXPECT_LE(run->origin.x + run->measured.width, card_right - 24 + 0.01) << run->text;
    if (i > 0) {
      EXPECT_DOUBLE_EQ(run->origin.y, details[i - 1]->origin.y + 22) << run->text;
    }
    // Skips the last two lines, which do not belong to the message.
    if (i + 2 < details.size()) {
      joined += (joined.empty() ? "" : " ") + run->text;
    }
  }
  EXPECT_EQ(details[details.size() - 2]->text, kRealError);
  EXPECT_TRUE(details.back()->text.starts_with("Attempt 1 · failed at ")) << details.back()->text;
  // The long word is cut without a space; everything else rejoins at the spaces it broke on.
  std::string unbroken = message;
  std::string rejoined = joined;
  // Joining puts a space where the long word was cut, which the message does not have. With the
  // spaces removed from both, equality shows that no character was lost, repeated or moved.
  std::erase(unbroken, ' ');
  std::erase(rejoined, ' ');
  EXPECT_EQ(rejoined, unbroken);

  // The card grows by a line slot per line, so the buttons stay below the last line.
  const double lines = static_cast<double>(details.size());
  // The same rule as card_geometry: 22 per line plus 336, centred in 800 and held at 16 or lower
  // down the page.
  const double top = std::max((800 - (22 * lines + 336)) / 2, 16.0);
  EXPECT_DOUBLE_EQ(details.front()->origin.y, top + 230);
  const HitRegion* retry = region_of<target::Connect>(app());
  ASSERT_TRUE(retry);
  // The buttons begin 14 below the last line slot, which equals 92 above the card's bottom: 230 +
  // 14 + 92 = 336.
  EXPECT_DOUBLE_EQ(retry->rect.y0, top + 230 + 22 * lines + 14);
  EXPECT_EQ(accessibility(app().view()).find("remote.session.status")->name, "Connection failed: " + message)
      << "assistive tools get the message whole";
}

// Covers the records that are not failures, and checks that a button's node, its hit region and
// its label appear together or not at all.
TEST_F(StatusCardPage, EveryRecordShowsItsCardAndMatchingNodes) {
  std::vector<PageCase> cases;
  // The prefix stops before the ellipsis of the title, so the test does not depend on that
  // character.
  cases.push_back({"display-only connecting", DisplayOnlySession{SessionStatus::connecting()}, "Connecting", false});
  cases.push_back({"closed", DisplayOnlySession{SessionStatus::closed()}, "Session ended", false});
  // This node's wording differs from the card's title, "Connection not available": it starts with
  // "Not available: " and a reason follows.
  cases.push_back({"unavailable", UnavailableSession{doc::Readiness::BackendUnavailable, ConnectionKind::Vnc},
                   "Not available: ", true});
  // The loop variable is not const because the session is moved out of it; afterwards the body
  // uses just the other fields of the case.
  for (PageCase& c : cases) {
    show(std::move(c.session));
    const auto scene = paint_page(app(), area);
    const auto tree = accessibility(app().view());
    const auto* status = tree.find("remote.session.status");
    ASSERT_TRUE(status) << c.name;
    EXPECT_TRUE(status->name.starts_with(c.status_node)) << c.name << ": " << status->name;
    const auto* edit = tree.find("remote.connection:" + vnc.id.to_string() + ":edit");
    EXPECT_EQ(edit != nullptr, c.edit_button) << c.name;
    EXPECT_EQ(region_of<target::Edit>(app()) != nullptr, c.edit_button) << c.name;
    if (edit != nullptr) {
      EXPECT_EQ(edit->bounds, region_of<target::Edit>(app())->rect) << c.name;
      EXPECT_TRUE(scene.find_text("Edit profile")) << c.name;
    }
    // None of these states offers a retry, so a Connect region here would let a press start a
    // connection that the card does not offer.
    EXPECT_FALSE(region_of<target::Connect>(app())) << c.name;
  }
}

// The page shows a session when the record belongs to its connection; both a missing record and a
// foreign one must give the "Not connected" card.
TEST_F(StatusCardPage, ReviewStatesAndOtherConnectionsSessions) {
  // No session at all: "Not connected" with its two lines.
  app().arrange().page = page::Session{vnc.id};
  auto scene = paint_page(app(), area);
  EXPECT_TRUE(scene.find_text("Not connected"));
  EXPECT_TRUE(scene.find_text("This transport is unavailable in this build."));
  EXPECT_EQ(accessibility(app().view()).find("remote.session.status")->name, "Not connected");

  // A session of another connection is not this page's.
  show(FailedSession{"boom"});
  // The record stays in place and just its owner changes, so what is tested is the comparison of
  // ids and not the absence of a session.
  app().arrange().sessions.entries.front().connection = varn_base::Uuid::generate_v4();
  // The earlier scene is a finished result, so the changed state needs a new paint to show.
  scene = paint_page(app(), area);
  EXPECT_TRUE(scene.find_text("Not connected"));
  EXPECT_FALSE(scene.find_text("boom"));
}

// Covers a profile that disappears while its page is open and its session record still exists.
TEST_F(StatusCardPage, DeletedProfileSaysSoAndDrawsNothingElse) {
  show(FailedSession{"Connection refused"});
  // Cleared after show(), so the page still points at an id that no longer has a profile.
  app().arrange().connections.clear();
  const auto scene = paint_page(app(), area);
  const auto* gone = scene.find_text("Connection no longer exists.");
  ASSERT_TRUE(gone);
  // The message sits 24 in from the area's corner at (64, 0).
  EXPECT_EQ(gone->origin, (varn_ui::scene::Point{88, 24}));
  // A single run means that neither the toolbar nor the card was drawn, and the empty hit regions
  // mean that nothing can be pressed.
  EXPECT_EQ(scene.text_runs().size(), 1u);
  EXPECT_TRUE(app().frame().hit_regions.empty());
  const auto tree = accessibility(app().view());
  EXPECT_EQ(tree.find("remote.session.heading")->name, "Remote session");
  // The node stays in the tree, but without bounds, since no button was painted for it.
  EXPECT_FALSE(tree.find("remote.session.disconnect")->bounds);
}

}  // namespace
}  // namespace remote::app::pages::session
