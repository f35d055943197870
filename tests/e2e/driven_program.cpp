/*
 * Drives the program by running command-line tools and turns what they print into values or error
 * texts. SetUp starts the X server before the program that draws on it, and TearDown takes them
 * down in the opposite order. Window actions go through remote_ctl, which also empties the frame
 * trace, while the store is read by a separate tool that is given its path. The longer flows check
 * the page or dialog they expect before going on and return the first error, so a test sees where
 * the flow stopped.
 */
#include "tests/e2e/driven_program.hpp"

#include <thread>

#include "tests/support/leftover_children.hpp"

namespace remote::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Whole seconds only, rounded down: 1500 ms reads "1 s".
std::string seconds_text(std::chrono::milliseconds limit) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
}

// A member of a JSON object, or null when it is missing (or the value is no object).
json member(const json& object, const char* name) {
  // Giving null instead of throwing lets lookups be chained: with no session in the status, the
  // session's state is null too and simply differs from "connected".
  return object.is_object() && object.contains(name) ? object.at(name) : json();
}

// Takes the reading with its possible error, so callers can pass status() straight in and a failed
// read comes back as its own message.
std::expected<void, std::string> expect_page(const std::expected<json, std::string>& status,
                                             const char* page) {
  if (!status) {
    return std::unexpected(status.error());
  }
  if (member(*status, "page") != page) {
    return std::unexpected(std::string("expected the ") + page + " page; remote-ctl status says " +
                           status->dump());
  }
  return {};
}

}  // namespace

std::string mismatches(const json& stored, const json& expected) {
  std::string text;
  // Only the expected names are visited, so extra stored members never count. A missing one is
  // reported as null, for example "port: null ≠ 2222".
  for (const auto& [name, value] : expected.items()) {
    const json found = member(stored, name.c_str());
    if (found != value) {
      text += (text.empty() ? "" : "; ") + name + ": " + found.dump() + " ≠ " + value.dump();
    }
  }
  return text;
}

void DrivenProgram::SetUp() {
  test_support::adopt_orphans();
  auto server = test_support::XvfbServer::start();
  // A failed ASSERT leaves SetUp at once, but TearDown still runs; that is why the members are
  // optionals and TearDown tests program_ first.
  ASSERT_TRUE(server) << server.error();
  xvfb_.emplace(std::move(*server));
  program_.emplace(*xvfb_, home_);
  const auto started = program_->start({});
  ASSERT_TRUE(started) << started.error();
  // The socket is served from the window loop, which runs once the first frame is out.
  const auto answering =
      poll([&] { return status(); }, [](const json&) { return true; }, "the control socket answering");
  // Any reading that succeeds ends the poll; which page it shows is checked separately below.
  ASSERT_TRUE(answering) << answering.error() << "\nthe program wrote: " << program_errors();
  ASSERT_EQ(member(*answering, "page"), "list") << answering->dump();
}

void DrivenProgram::TearDown() {
  if (program_) {
    drain_frame_trace();
    // After a passing flow the window is back on its list: Ctrl+Q must end it cleanly. After a
    // failure it may hold a dialog or a device session that takes the keys; it is stopped below.
    if (!HasFailure()) {
      const std::string errors = program_errors();
      EXPECT_EQ(program_->quit(), std::optional<int>(0))
          << "the program did not end cleanly on Ctrl+Q; it wrote: " << errors;
    }
    program_.reset();  // SIGTERM, then SIGKILL, and reaped, if it still runs
  }
  sshd_.reset();
  xvnc_.reset();
  xvfb_.reset();
  // Has to come after the resets above, or the fixture's own servers would be counted as
  // leftovers.
  test_support::expect_no_children_left(5s);
}

void DrivenProgram::drain_frame_trace() {
  if (program_) {
    // A zero wait takes only frames that are already there; the loop ends at the first call that
    // finds none.
    while (program_->wait_for_frame(0ms)) {
    }
  }
}

ToolRun DrivenProgram::remote_ctl(std::vector<std::string> arguments, std::chrono::milliseconds timeout) {
  // Drained on both sides of the run, so that neither earlier frames nor those caused by this
  // command pile up over a long test.
  drain_frame_trace();
  arguments.insert(arguments.begin(), REMOTE_CTL_TOOL);
  ToolRun run = run_tool(std::move(arguments), home_.path(), timeout);
  drain_frame_trace();
  return run;
}

std::expected<void, std::string> DrivenProgram::ctl(std::vector<std::string> arguments) {
  const ToolRun run = remote_ctl(std::move(arguments));
  if (!run.succeeded()) {
    return std::unexpected(run.describe());
  }
  return {};
}

std::expected<json, std::string> DrivenProgram::ctl_json(std::vector<std::string> arguments) {
  const ToolRun run = remote_ctl(std::move(arguments));
  if (!run.succeeded()) {
    return std::unexpected(run.describe());
  }
  // With exceptions turned off, bad JSON gives a discarded value, which becomes an ordinary error
  // here.
  json parsed = json::parse(run.out, nullptr, false);
  if (parsed.is_discarded()) {
    return std::unexpected("not JSON: " + run.describe());
  }
  return parsed;
}

std::expected<void, std::string> DrivenProgram::wait_for(const std::string& option, const std::string& wanted,
                                                         int seconds) {
  // The process gets 15 seconds more than the wait it is asked for, 35 for the default 20, so that
  // the tool can time out by itself and say why.
  const ToolRun run = remote_ctl({"wait", option, wanted, "--timeout", std::to_string(seconds)},
                                 std::chrono::seconds(seconds + 15));
  if (!run.succeeded()) {
    // Read after the failure, to show what the window held instead. Neither call goes through
    // wait_for, so a failure here cannot recurse.
    const auto now = status();
    const auto shown = tree();
    return std::unexpected(run.describe() + "\n  status then: " + (now ? now->dump() : now.error()) +
                           "\n  tree then: " + (shown ? shown->dump().substr(0, 6000) : shown.error()));
  }
  return {};
}

std::expected<json, std::string> DrivenProgram::poll(
    const std::function<std::expected<json, std::string>()>& read,
    const std::function<bool(const json&)>& holds, const std::string& what, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    // The reading comes before the deadline check, so there is at least one even with a zero
    // limit. A failed reading counts as "not yet" and its error is reported only if it is the last
    // one.
    auto value = read();
    if (value && holds(*value)) {
      return value;
    }
    if (Clock::now() >= deadline) {
      const std::string last = value ? value->dump() : value.error();
      return std::unexpected(what + " did not happen within " + seconds_text(limit) +
                             "; last seen: " + last.substr(0, 4000));
    }
    // A short pause between readings; the deadline, not the pause, bounds the wait.
    std::this_thread::sleep_for(50ms);
    // Needed for readers such as stored_connections, which do not go through remote_ctl and so
    // drain nothing themselves.
    drain_frame_trace();
  }
}

std::expected<json, std::string> DrivenProgram::stored_connections() {
  const ToolRun run = run_tool({REMOTE_DOC_TOOL, "dump", program_->store_path().string()}, home_.path(), 20s);
  if (!run.succeeded()) {
    return std::unexpected(run.describe());
  }
  json dump = json::parse(run.out, nullptr, false);
  // The order matters: contains is false for anything but an object, so the member is looked up
  // only where it exists.
  if (dump.is_discarded() || !dump.contains("connections") || !dump["connections"].is_array()) {
    return std::unexpected("remote-doc dump printed no connections: " + run.describe());
  }
  return dump["connections"];
}

std::expected<void, std::string> DrivenProgram::store_holds_only(const json& expected) {
  const auto stored = stored_connections();
  if (!stored) {
    return std::unexpected(stored.error());
  }
  if (stored->size() != 1) {
    return std::unexpected("the store holds " + std::to_string(stored->size()) +
                           " connections: " + stored->dump());
  }
  if (const std::string differences = mismatches(stored->at(0), expected); !differences.empty()) {
    return std::unexpected("the stored connection differs: " + differences);
  }
  return {};
}

std::expected<json, std::string> DrivenProgram::stored_connection(
    const std::string& id, const std::function<bool(const json&)>& holds, const std::string& what) {
  // The pointer leads into the array passed in and is good only as long as that array lives.
  const auto with_id = [&](const json& connections) -> const json* {
    return find_node(connections, [&](const json& connection) { return text_of(connection, "id") == id; });
  };
  auto connections = poll([&] { return stored_connections(); },
                          [&](const json& connections) {
                            const json* found = with_id(connections);
                            return found != nullptr && holds(*found);
                          },
                          what + " in the store");
  if (!connections) {
    return std::unexpected(connections.error());
  }
  // Cannot be null: poll succeeds only for an array in which with_id found the profile, and that
  // same array is searched again. The result is a copy.
  return *with_id(*connections);
}

std::expected<std::string, std::string> DrivenProgram::save_new_profile(const std::vector<FormStep>& steps,
                                                                        const std::string& name) {
  if (auto pressed = ctl({"press", "remote.connection.new"}); !pressed) {
    return std::unexpected(pressed.error());
  }
  if (auto form = expect_page(status(), "new"); !form) {
    return std::unexpected(form.error());
  }
  for (const FormStep& step : steps) {
    // An empty text is still a text: it sets the control to nothing instead of pressing it.
    auto done = step.text ? ctl({"set", step.control, *step.text}) : ctl({"press", step.control});
    if (!done) {
      return std::unexpected(done.error());
    }
  }
  if (auto saved = ctl({"press", "remote.form.save"}); !saved) {
    return std::unexpected(saved.error());
  }
  const auto after = status();
  if (auto listed = expect_page(after, "list"); !listed) {
    return std::unexpected("Save did not return to the list: " + listed.error());
  }
  // The id is made by the program, so the selection after saving is where the test learns it.
  const json selected = member(*after, "selected");
  if (!selected.is_string()) {
    return std::unexpected("the saved profile is not selected: " + after->dump());
  }
  const std::string id = selected.get<std::string>();
  // Being selected on the list does not prove that the profile was written, so the store is polled
  // for this id under the expected name.
  auto stored = stored_connection(
      id, [&](const json& profile) { return text_of(profile, "name") == name; },
      "the new profile \"" + name + "\"");
  if (!stored) {
    return std::unexpected(stored.error());
  }
  return id;
}

std::expected<void, std::string> DrivenProgram::connect_through_dialog(const std::string& id,
                                                                       const std::string& name) {
  if (auto pressed = ctl({"press", "remote.connection:" + id + ":connect"}); !pressed) {
    return std::unexpected(pressed.error());
  }
  // Waiting for the question with this name keeps the confirm below from being pressed before the
  // dialog is up, or for another profile.
  if (auto asked = wait_for("--name", "Connect to " + name + "?"); !asked) {
    return std::unexpected("no connect confirmation: " + asked.error());
  }
  if (auto confirmed = ctl({"press", "remote.confirmation.confirm"}); !confirmed) {
    return std::unexpected(confirmed.error());
  }
  const auto now = status();
  if (auto session = expect_page(now, "session"); !session) {
    return session;
  }
  if (member(*now, "connection") != id) {
    return std::unexpected("the session page shows another connection: " + now->dump());
  }
  return {};
}

std::expected<void, std::string> DrivenProgram::wait_until_connected(const std::string& id) {
  // The session's status text is a node of the page; then the summary must agree.
  if (auto shown = wait_for("--name", "Connected", 30); !shown) {
    return shown;
  }
  const auto now = status();
  if (!now) {
    return std::unexpected(now.error());
  }
  if (member(member(*now, "session"), "state") != "connected" || member(*now, "connection") != id) {
    return std::unexpected("the tree says Connected but remote-ctl status says " + now->dump());
  }
  return {};
}

std::expected<void, std::string> DrivenProgram::disconnect_to_list() {
  if (auto pressed = ctl({"press", "remote.session.disconnect"}); !pressed) {
    return pressed;
  }
  const auto after = status();
  if (auto listed = expect_page(after, "list"); !listed) {
    return listed;
  }
  // Holds both for a status without a session member and for one where it is null.
  if (!member(*after, "session").is_null()) {
    return std::unexpected("a session is left after Disconnect: " + after->dump());
  }
  return {};
}

std::expected<json, std::string> DrivenProgram::session_surface() {
  const auto now = tree();
  if (!now) {
    return std::unexpected(now.error());
  }
  const json* surface = node_with_key(*now, "remote.session.surface");
  if (surface == nullptr) {
    return std::unexpected("the session page shows no live surface: " + now->dump().substr(0, 4000));
  }
  // Copied out, because the node belongs to the tree, which ends with this function.
  return *surface;
}

}  // namespace remote::e2e
