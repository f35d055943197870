// The `remote` program itself: every review scenario renders offscreen, the window opens under
// Xvfb, and the process exits 0 on Ctrl+Q and on SIGTERM, also while an SSH session's thread is
// inside libssh.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/base/unique_fd.hpp"
#include "platform/doc/store.hpp"
#include "remote/app/scenarios.hpp"
#include "remote/doc/connection_document.hpp"
#include "remote/ssh/known_hosts.hpp"
#include "tests/remote/ssh/session_helpers.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/sshd/sshd_server.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/xvfb/xvfb_server.hpp"

namespace remote::app {
namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;

// Runs the built binary as a child process and judges it from outside, by exit status, written
// files, trace lines on standard output and the control socket. The offscreen tests let the
// program run to its end and then read what it left behind. The window tests use a fixture that
// first starts an X server, then launches the program and blocks until a frame is traced; keys,
// signals and socket requests come after that, so they reach a window that is up. Most runs get a
// temporary home through the environment list, which decides where store, state and socket lie.
std::string built(const std::string& relative) { return std::string(REMOTE_BINARY_DIR) + "/" + relative; }

// launch sets VARN_UI_TRACE=1 and then waits for a line with this prefix, so a change to the trace
// text makes the window tests time out instead of failing at once.
bool is_frame(const std::string& line) { return line.starts_with("varn_ui frame "); }

// A private home for one run: document store, state and runtime directories.
std::vector<std::string> private_environment(const test_support::TempDir& home) {
  // XDG_DATA_HOME decides where the default store lies: with this list it is
  // data/varn/remote/document.sqlite3 under the home, the path the store tests below look for.
  return {"HOME=" + home.path().string(),
          "XDG_DATA_HOME=" + (home / "data").string(),
          "XDG_STATE_HOME=" + (home / "state").string(),
          "VARN_DOCUMENT_PATH=",
          "WAYLAND_DISPLAY="};
}

TEST(Program, EveryScenarioRendersOffscreenWithTheSampleSet) {
  // No sample profile may reach the network: live sessions stay off.
  test_support::ScopedEnv no_live_sessions("REMOTE_LIVE_SESSIONS", std::nullopt);
  for (const std::string_view scenario : kScenarioNames) {
    SCOPED_TRACE(scenario);
    // A new home for each scenario keeps the checks independent: a frame.png left by the previous
    // scenario could otherwise satisfy the existence check of one that wrote nothing.
    test_support::TempDir home;
    auto env = private_environment(home);
    env.push_back("VARN_REMOTE_SAMPLE=1");
    const auto png = home / "frame.png";
    const auto json = home / "tree.json";
    const auto output = test_support::run_program(
        {built("bin/remote"), "--scenario", std::string(scenario), "--render", png.string(),
         "--dump-accessibility", json.string()},
        env, std::nullopt, 60s);
    ASSERT_TRUE(output) << output.error();
    ASSERT_TRUE(std::filesystem::exists(png));
    std::ifstream png_in(png, std::ios::binary);
    // Zero-filled, so a file shorter than eight bytes compares unequal to the expected letters
    // instead of leaving undefined bytes to compare.
    char signature[8] = {};
    png_in.read(signature, 8);
    // A PNG file starts with the byte 0x89 followed by the letters P, N, G; the comparison skips
    // the first byte and takes the next three.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    // The false argument turns off parse exceptions: broken or missing JSON gives a discarded
    // value, which the next line reports as an ordinary test failure.
    const auto tree = nlohmann::json::parse(std::ifstream(json), nullptr, false);
    ASSERT_FALSE(tree.is_discarded());
    EXPECT_EQ(tree.value("name", ""), "Remote");
    // An offscreen render works on a scratch document: no store is made for it.
    EXPECT_FALSE(std::filesystem::exists(home / "data" / "varn" / "remote"));
  }
}

// A file that cannot be opened reads as an empty string, not as an error, so a caller that
// compares two results must first make sure that one of them is not empty.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Puts a real store with one connection where the program looks by default, then runs the
// offscreen render twice on that same home and compares the store with a snapshot taken before
// both runs.
TEST(Program, RenderAndAccessibilityDumpNeverTouchTheStore) {
  test_support::TempDir home;
  const auto store = home / "data" / "varn" / "remote" / "document.sqlite3";
  std::filesystem::create_directories(store.parent_path());
  {
    // The opened store lives only in this block. It must be gone before the snapshot is taken, or
    // a late write by the test itself could be mistaken for one by the program.
    auto opened = varn_doc::open_document(store);
    ASSERT_TRUE(opened) << opened.error();
    doc::ConnectionProfile kept;
    kept.id = varn_base::Uuid::generate_v4();
    kept.name = "Kept";
    kept.host = "kept.example.test";
    ASSERT_TRUE(doc::upsert_connection(opened->document, kept));
  }
  const std::string before = file_bytes(store);
  ASSERT_FALSE(before.empty());
  // The time is compared as well as the bytes, because a program that rewrites the store with
  // identical content would pass the byte comparison alone.
  const auto modified = std::filesystem::last_write_time(store);
  // Both runs are held against the same snapshot, with the sample setting at 0 and at 1. The
  // chosen scenario is the delete confirmation, on a store that does hold a connection.
  for (const std::string sample : {"0", "1"}) {
    SCOPED_TRACE("VARN_REMOTE_SAMPLE=" + sample);
    auto env = private_environment(home);
    env.push_back("VARN_REMOTE_SAMPLE=" + sample);
    const auto output = test_support::run_program(
        {built("bin/remote"), "--scenario", "confirm-delete", "--render", (home / "frame.png").string(),
         "--dump-accessibility", (home / "tree.json").string()},
        env, std::nullopt, 60s);
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(file_bytes(store), before);
    EXPECT_EQ(std::filesystem::last_write_time(store), modified);
    // SQLite's side files would mean the store was opened for writing.
    EXPECT_FALSE(std::filesystem::exists(store.string() + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(store.string() + "-journal"));
  }
}

TEST(Program, AnUnknownOptionIsAUsageError) {
  // run_command hands back the exit status as a value, so a program that ran and ended with 2
  // still passes the ASSERT and is judged by the comparison below.
  const auto status = test_support::run_command({built("bin/remote"), "--no-such-option"}, {}, 30s);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, 2);
}

TEST(Program, InstallsTheProgramItsDesktopEntryAndIcon) {
  test_support::TempDir prefix;
  // Installs from the build tree into a temporary prefix, so nothing on the machine is changed and
  // the paths checked below can come from this install alone.
  const auto installed =
      test_support::run_program({"cmake", "--install", REMOTE_BINARY_DIR, "--prefix", prefix.path().string()});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_TRUE(std::filesystem::exists(prefix / "bin/remote"));
  EXPECT_TRUE(std::filesystem::exists(prefix / "share/icons/hicolor/scalable/apps/io.varn.remote.svg"));
  const auto entry = prefix / "share/applications/io.varn.remote.desktop";
  ASSERT_TRUE(std::filesystem::exists(entry));
  const auto valid = test_support::run_program({"desktop-file-validate", entry.string()});
  EXPECT_TRUE(valid) << valid.error() << " (desktop-file-validate comes with desktop-file-utils: scripts/bootstrap)";
}

// Gives a test its own X display and home. The test calls launch once, acts on the window or the
// process, and then checks wait_exit on program_.
class ProgramWindow : public ::testing::Test {
 protected:
  // Changes the environment of the test process itself, before SetUp runs. The live SSH test adds
  // its own REMOTE_LIVE_SESSIONS entry to the child's list.
  test_support::ScopedEnv no_live_sessions_{"REMOTE_LIVE_SESSIONS", std::nullopt};
  void SetUp() override {
    // A failed ASSERT in SetUp makes the test framework skip the test body, so the bodies can use
    // xvfb_ without testing it.
    auto server = test_support::XvfbServer::start();
    ASSERT_TRUE(server) << server.error();
    xvfb_.emplace(std::move(*server));
  }

  // Starts the program on the fixture's display and returns once the first frame has been traced.
  // Standard output must be captured, since that is where the awaited line appears.
  void launch(const std::string& program, std::vector<std::string> env) {
    env.push_back("DISPLAY=" + xvfb_->display());
    env.push_back("VARN_UI_TRACE=1");
    auto child = ChildProcess::spawn({.argv = {program}, .extra_env = std::move(env), .capture_stdout = true});
    ASSERT_TRUE(child) << child.error();
    program_.emplace(std::move(*child));
    ASSERT_TRUE(program_->wait_for_line(is_frame, 60s)) << "the window never presented a frame";
  }

  // Runs one xdotool command against the private display, so the input cannot land on the desktop
  // of whoever runs the tests. A non-zero status, such as no window found, fails the test.
  void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    const auto status = test_support::run_command(args, {"DISPLAY=" + xvfb_->display()}, 20s);
    ASSERT_TRUE(status) << status.error() << " (install xdotool: scripts/bootstrap)";
    ASSERT_EQ(*status, 0);
  }

  // Gives the window keyboard focus (there is no window manager) and presses Ctrl+Q.
  void press_ctrl_q() {
    // Both --sync flags wait: the first until a window with exactly this name exists, the second
    // until it has the focus. The key command names no window, so it must come after the focus has
    // moved.
    xdotool({"search", "--sync", "--name", "^Remote$", "windowfocus", "--sync"});
    xdotool({"key", "ctrl+q"});
  }

  // Members are destroyed in reverse order, so the program's handle goes first, then the X server,
  // then the home directory. Keep this order, or the server or files could vanish under a running
  // program.
  test_support::TempDir home_;
  std::optional<test_support::XvfbServer> xvfb_;
  std::optional<ChildProcess> program_;
};

TEST_F(ProgramWindow, OpensAndQuitsOnCtrlQ) {
  launch(built("bin/remote"), private_environment(home_));
  press_ctrl_q();
  EXPECT_EQ(program_->wait_exit(20s), 0);
}

TEST_F(ProgramWindow, ExitsCleanlyOnSigterm) {
  launch(built("bin/remote"), private_environment(home_));
  ::kill(program_->pid(), SIGTERM);
  // Zero shows that the program caught the signal and left by its normal path; the default action
  // of SIGTERM would end it by signal, without an exit status of its own.
  EXPECT_EQ(program_->wait_exit(20s), 0);
}

// A client of the control socket, as remote-ctl is: one JSON request per line, its answer back.
std::optional<nlohmann::json> ask(int fd, const nlohmann::json& request) {
  const std::string line = request.dump() + "\n";
  // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that would kill the
  // test process. A partial send counts as failure too, as half a request would have no closing
  // newline.
  if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    return std::nullopt;
  }
  std::string answer;
  char byte = 0;
  pollfd ready{fd, POLLIN, 0};
  // Reads byte by byte up to the newline, so nothing of a later answer is consumed. The ten
  // seconds apply to each wait, not to the whole answer; a timeout, a closed socket or an error
  // just ends the loop.
  while (::poll(&ready, 1, 10000) == 1 && ::recv(fd, &byte, 1, 0) == 1 && byte != '\n') {
    answer.push_back(byte);
  }
  // An answer cut short or empty does not parse, so the caller gets nullopt for it, the same as
  // for a failed send.
  auto parsed = nlohmann::json::parse(answer, nullptr, false);
  return parsed.is_discarded() ? std::nullopt : std::optional(parsed);
}

TEST_F(ProgramWindow, AnswersItsControlSocketAndRemovesItOnSigtermWhileAClientIsConnected) {
  const auto socket_path = home_ / "runtime" / "remote" / "control.sock";
  auto env = private_environment(home_);
  env.push_back("REMOTE_CONTROL_SOCKET=");
  env.push_back("XDG_RUNTIME_DIR=" + (home_ / "runtime").string());
  launch(built("bin/remote"), env);
  const auto until = std::chrono::steady_clock::now() + 10s;
  // The first frame does not prove that the socket exists already, so its path is polled every 20
  // ms for up to ten seconds.
  while (!std::filesystem::exists(socket_path) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(std::filesystem::exists(socket_path));

  varn_base::UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds; the struct was zero-filled, so the path
  // stays terminated.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const auto status = ask(client.get(), {{"request", "status"}});
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)["result"]["page"], "list") << status->dump();
  const auto pressed = ask(client.get(), {{"request", "invoke"}, {"id", "remote.connection.new"}});
  ASSERT_TRUE(pressed);
  EXPECT_EQ((*pressed)["result"]["handled"], true) << pressed->dump();
  // The page was "list" before the invoke and is "new" after it, which shows that the request
  // reached the app and not merely that it was acknowledged.
  EXPECT_EQ((*ask(client.get(), {{"request", "status"}}))["result"]["page"], "new");
  const auto tree = ask(client.get(), {{"request", "tree"}});
  ASSERT_TRUE(tree);
  EXPECT_TRUE((*tree)["result"].contains("children")) << tree->dump().substr(0, 200);

  ::kill(program_->pid(), SIGTERM);
  EXPECT_EQ(program_->wait_exit(20s), 0);
  // The client descriptor is still open here, so the socket file has to go even though a peer
  // never hung up.
  EXPECT_FALSE(std::filesystem::exists(socket_path));
}

// Two running programs on one display share a sync folder, each with its own store and control
// socket: a favourite set through the first window's controls reaches the second's store.
TEST_F(ProgramWindow, AFavouriteSetInOneRunningProgramReachesAnotherThroughTheSyncFolder) {
  const auto shared = home_ / "shared";
  std::filesystem::create_directories(shared);
  // The name becomes the stem of both files: "first" gives first.sqlite3 and first.sock in the
  // shared home. The sync folder is the one path the two programs have in common.
  const auto program_env = [&](const char* name, bool sample) {
    auto env = private_environment(home_);
    // The list already holds a VARN_DOCUMENT_PATH entry; it is removed so that the one added next
    // is the sole entry of that name.
    std::erase_if(env, [](const std::string& entry) { return entry.starts_with("VARN_DOCUMENT_PATH="); });
    env.push_back("VARN_DOCUMENT_PATH=" + (home_ / (std::string(name) + ".sqlite3")).string());
    env.push_back("REMOTE_CONTROL_SOCKET=" + (home_ / (std::string(name) + ".sock")).string());
    env.push_back("REMOTE_SYNC_DIR=" + shared.string());
    env.push_back("VARN_REMOTE_SAMPLE=" + std::string(sample ? "1" : ""));
    // The second program is spawned without launch, so display and trace must be set here. For the
    // first one launch adds both again with the same values.
    env.push_back("DISPLAY=" + xvfb_->display());
    env.push_back("VARN_UI_TRACE=1");
    return env;
  };
  launch(built("bin/remote"), program_env("first", true));
  auto second = ChildProcess::spawn({.argv = {built("bin/remote")}, .extra_env = program_env("second", false),
                                     .capture_stdout = true});
  ASSERT_TRUE(second) << second.error();
  ASSERT_TRUE(second->wait_for_line(is_frame, 60s));

  // Reads a program's store from outside while it runs. A failed read gives an empty list, which
  // the polling callers treat as not there yet and try again.
  const auto connections_in = [&](const char* name) {
    auto read = varn_doc::read_document(home_ / (std::string(name) + ".sqlite3"));
    return read ? remote::doc::load_connections(read->document) : std::vector<remote::doc::ConnectionProfile>{};
  };
  // Tests the condition before the clock, so it is checked at least once and once more after the
  // last sleep, even if that sleep passed the limit.
  const auto wait_until = [](auto&& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) {
        return false;
      }
      std::this_thread::sleep_for(20ms);
    }
    return true;
  };
  // The sample list reaches the second program's store first.
  const auto samples = connections_in("first");
  ASSERT_FALSE(samples.empty());
  ASSERT_TRUE(wait_until([&] { return connections_in("second").size() == samples.size(); }, 20s));
  // The control toggles, so the target must not be a favourite yet; pressing it on one that is
  // would clear the mark and the wait below could not succeed.
  const auto target = std::ranges::find_if(samples, [](const auto& p) { return !p.favorite; });
  ASSERT_NE(target, samples.end());

  varn_base::UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, (home_ / "first.sock").c_str(), sizeof address.sun_path - 1);
  // The connect is retried on the same socket, since the program may not be listening yet when its
  // first frame is traced.
  ASSERT_TRUE(wait_until([&] {
    return ::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }, 10s));
  const auto pressed =
      ask(client.get(), {{"request", "invoke"}, {"id", "remote.connection:" + target->id.to_string() + ":favorite"}});
  ASSERT_TRUE(pressed);
  ASSERT_EQ((*pressed)["result"]["handled"], true) << pressed->dump();
  // Two seconds is the promise; sanitizer builds run several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr auto promised = 6s;
#else
  constexpr auto promised = 2s;
#endif
  // Timed from the answer to the invoke. It polls the second store for this very id with the mark
  // set, so a different favourite in the sample list cannot pass.
  EXPECT_TRUE(wait_until([&] {
    const auto listed = connections_in("second");
    return std::ranges::any_of(listed, [&](const auto& p) { return p.id == target->id && p.favorite; });
  }, promised));
  ::kill(second->pid(), SIGTERM);
  // The second program has to stop while the first still runs and shares the folder; then the
  // first is stopped too.
  EXPECT_EQ(second->wait_exit(20s), 0);
  ::kill(program_->pid(), SIGTERM);
  EXPECT_EQ(program_->wait_exit(20s), 0);
}

// The parameter picks the way out: true sends SIGTERM, false presses Ctrl+Q.
class ProgramWithLiveSsh : public ProgramWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(ProgramWithLiveSsh, ExitsCleanlyWithTheSessionThreadInsideLibssh) {
  auto server = test_support::SshdServer::start();
  ASSERT_TRUE(server) << server.error();
  const auto known_hosts = (*server)->scratch() / "known-hosts.json";
  // The host key is recorded before the launch, so the connect can go on to the password without
  // someone having to accept the key first.
  ASSERT_TRUE(ssh::trust_host_key(known_hosts, "127.0.0.1", (*server)->port(),
                                  remote::ssh::testing::identity_of_public_key((*server)->host_public_key())));
  auto env = private_environment(home_);
  // The last two entries are read by the test's own launcher program, which exits with 2 if either
  // variable is unset.
  env.insert(env.end(), {"REMOTE_LIVE_SESSIONS=", "REMOTE_SSH_KNOWN_HOSTS=" + known_hosts.string(),
                         std::string("REMOTE_SSH_PASSWORD=") + test_support::SshdServer::kPassword,
                         "REMOTE_TEST_SSH_PORT=" + std::to_string((*server)->port()),
                         std::string("REMOTE_TEST_SSH_USER=") + test_support::SshdServer::kUser});
  launch(built("tests/remote/app/live-ssh-program"), env);
  // Waits for the server's own log line. Quitting before the login would test a session that is
  // not yet established, not a thread at work in one.
  ASSERT_TRUE((*server)->wait_for_log("Accepted password for remote-test")) << (*server)->log();
  if (GetParam()) {
    ::kill(program_->pid(), SIGTERM);
  } else {
    press_ctrl_q();
  }
  EXPECT_EQ(program_->wait_exit(20s), 0);
}

INSTANTIATE_TEST_SUITE_P(SigtermOrCtrlQ, ProgramWithLiveSsh, ::testing::Bool());

}  // namespace
}  // namespace remote::app
