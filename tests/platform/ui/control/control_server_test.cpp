// The control socket against real clients on a real Unix socket, with the server turned by a
// stand-in for the window loop on its own thread.
#include "platform/ui/control/control_server.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/base/unique_fd.hpp"
#include "tests/support/temp_dir.hpp"

namespace varn_ui::control {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using varn_base::UniqueFd;

// Answers from fixed data; "act" on resource "slow" answers only once `release` is set.
class FakeHandler : public ControlHandler {
 public:
  // Atomic because the test thread sets it while the loop thread reads it through the deferred
  // answer.
  std::atomic<bool> release{false};
  // Has no lock, so a test must fill it before it starts the Loop and leave it alone from then on.
  std::string tree_padding;  // makes the tree answer as large as wanted

  Reply tree() override { return Answer::success(json{{"role", "window"}, {"padding", tree_padding}}); }
  Reply invoke(std::string_view id, std::optional<std::string_view> text) override {
    if (id == "remote.nav:new") {
      return Answer::success(json{{"handled", true}});
    }
    // "none" lets a test tell a missing text from a text that was sent.
    return Answer::success(json{{"handled", false}, {"text", text ? std::string(*text) : "none"}});
  }
  Reply catalogue() override { return Answer::success(json::array({json{{"id", "connections"}}})); }
  Reply act(std::string_view resource, std::string_view action, const json& arguments) override {
    if (resource == "slow") {
      // An empty optional means not ready yet, so the server has to ask again on a later turn. The
      // lambda keeps a pointer to this handler, which must therefore outlive each poll; as a
      // fixture member it outlives the server and loop local to a test.
      return Deferred([this]() -> std::optional<Answer> {
        return release ? std::optional(Answer::success("done")) : std::nullopt;
      });
    }
    return Answer::success(json{{"resource", resource}, {"action", action}, {"arguments", arguments}});
  }
  Reply status() override { return Answer::success(json{{"page", "list"}}); }
};

// The window loop: serves the socket every millisecond and counts its turns.
class Loop {
 public:
  Loop(ControlServer& server, ControlHandler& handler)
      : thread_([&server, &handler, this](std::stop_token stop) {
          while (!stop.stop_requested()) {
            {
              std::lock_guard lock(mutex_);
              server.serve(handler);
            }
            // Counted only after serve has returned, so a serve that blocks on one client freezes
            // the count. The test with the client that never reads depends on this.
            ++turns_;
            std::this_thread::sleep_for(1ms);
          }
        }) {}
  std::uint64_t turns() const { return turns_; }

 private:
  std::mutex mutex_;
  std::atomic<std::uint64_t> turns_{0};
  // Declared last, so the thread starts once the mutex and the counter exist and is the first
  // member destroyed. The jthread destructor requests a stop and joins, so after a Loop is gone
  // its thread no longer touches the server or the handler.
  std::jthread thread_;
};

// The connection completes as soon as it is queued on the listening socket, before the server
// accepts it. Tests can therefore connect first and call serve afterwards on the same thread.
UniqueFd connect_to(const std::filesystem::path& path) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // At most size - 1 bytes are copied into a zeroed struct, so the path stays terminated; a longer
  // path would be cut short and name another file.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  return fd;
}

// A send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would kill the test program. A failed ASSERT leaves only
// this function, and the calling test goes on.
void send_text(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    ASSERT_GT(put, 0) << std::strerror(errno);
    text.remove_prefix(static_cast<std::size_t>(put));
  }
}

// The next line from the server; nothing on end of file or after five seconds.
struct Reader {
  // Borrowed: the UniqueFd it came from must stay open as long as the reader is used.
  int fd;
  // Bytes past the first newline stay here for the next call, since one recv can bring several
  // answers at once.
  std::string buffered;
  std::optional<std::string> line() {
    // One deadline covers the whole line, so a server that trickles bytes cannot extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
      if (const auto end = buffered.find('\n'); end != std::string::npos) {
        std::string line = buffered.substr(0, end);
        buffered.erase(0, end + 1);
        return line;
      }
      // The cast drops fractions: with 0.4 ms left the count is 0, and the reader gives up instead
      // of polling once more.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        return std::nullopt;
      }
      char chunk[65536];
      const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) {
        return std::nullopt;
      }
      buffered.append(chunk, static_cast<std::size_t>(got));
    }
  }
  // A missing line becomes a null value and a malformed one a discarded value, so a comparison
  // with the expected object fails without a parse exception.
  json answer() {
    const auto text = line();
    return text ? json::parse(*text, nullptr, false) : json();
  }
};

struct ControlServerTest : ::testing::Test {
  test_support::TempDir dir;
  std::filesystem::path socket_path() const { return dir / "remote" / "control.sock"; }
  FakeHandler handler;
};

TEST_F(ControlServerTest, AnswersEachRequestOrRefusesItWithAReason) {
  auto server = ControlServer::open(socket_path());
  ASSERT_TRUE(server) << server.error();
  struct stat status {};
  ASSERT_EQ(::stat(socket_path().c_str(), &status), 0);
  // The mask drops the file type bits that st_mode also carries. Both modes are checked right
  // after open, before the loop first serves, so open itself must have set them.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(socket_path().parent_path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  Loop loop(**server, handler);

  struct Case {
    std::string request;
    json expected;
  };
  const Case cases[] = {
      {R"({"request":"tree"})", json{{"ok", true}, {"result", {{"role", "window"}, {"padding", ""}}}}},
      {R"({"request":"status"})", json{{"ok", true}, {"result", {{"page", "list"}}}}},
      {R"({"request":"catalogue"})", json{{"ok", true}, {"result", json::array({json{{"id", "connections"}}})}}},
      {R"({"request":"invoke","id":"remote.nav:new"})", json{{"ok", true}, {"result", {{"handled", true}}}}},
      {R"({"request":"invoke","id":"remote.unknown","text":"x"})",
       json{{"ok", true}, {"result", {{"handled", false}, {"text", "x"}}}}},
      {R"({"request":"act","resource":"connections","action":"favorite","arguments":{"id":"a"}})",
       json{{"ok", true},
            {"result", {{"resource", "connections"}, {"action", "favorite"}, {"arguments", {{"id", "a"}}}}}}},
      {R"({nope)", json{{"ok", false}, {"error", "a request is one JSON object per line"}}},
      {R"([1,2])", json{{"ok", false}, {"error", "a request is one JSON object per line"}}},
      {R"({"id":"x"})", json{{"ok", false}, {"error", "the request names no \"request\""}}},
      {R"({"request":"fly"})", json{{"ok", false}, {"error", "unknown request \"fly\""}}},
      {R"({"request":"invoke"})", json{{"ok", false}, {"error", "invoke needs an \"id\""}}},
      {R"({"request":"invoke","id":"a","text":3})", json{{"ok", false}, {"error", "\"text\" must be a string"}}},
      {R"({"request":"act","resource":"connections"})",
       json{{"ok", false}, {"error", "act needs a \"resource\" and an \"action\""}}},
      {R"({"request":"act","resource":"r","action":"a","arguments":[1]})",
       json{{"ok", false}, {"error", "\"arguments\" must be an object"}}},
  };
  // All cases share one connection, so each refusal must also leave it usable for the request that
  // follows. A case that closed it would make the later ones fail too.
  UniqueFd client = connect_to(socket_path());
  Reader reader{client.get(), {}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    send_text(client.get(), c.request + "\n");
    EXPECT_EQ(reader.answer(), c.expected);
  }
}

TEST_F(ControlServerTest, AnswersInOrderAndASecondClientIsServedWhileTheFirstWaits) {
  auto server = ControlServer::open(socket_path());
  ASSERT_TRUE(server) << server.error();
  Loop loop(**server, handler);
  UniqueFd first = connect_to(socket_path());
  Reader first_reader{first.get(), {}};
  // One write, three requests: the operation's answer must come before the other two.
  send_text(first.get(), "{\"request\":\"act\",\"resource\":\"slow\",\"action\":\"connect\"}\n"
                         "{\"request\":\"status\"}\n{\"request\":\"tree\"}\n");
  UniqueFd second = connect_to(socket_path());
  Reader second_reader{second.get(), {}};
  send_text(second.get(), "{\"request\":\"status\"}\n");
  // Read while release is still false, so this answer can only arrive if the first client's
  // pending operation does not hold up the second client.
  EXPECT_EQ(second_reader.answer()["result"]["page"], "list");

  handler.release = true;
  EXPECT_EQ(first_reader.answer()["result"], "done");
  EXPECT_EQ(first_reader.answer()["result"]["page"], "list");
  EXPECT_EQ(first_reader.answer()["result"]["role"], "window");
}

TEST_F(ControlServerTest, AnOverLongLineIsRefusedAndTheConnectionClosed) {
  auto server = ControlServer::open(socket_path());
  ASSERT_TRUE(server) << server.error();
  Loop loop(**server, handler);
  UniqueFd client = connect_to(socket_path());
  Reader reader{client.get(), {}};
  // Sending has its own thread because a blocking send can wait on full socket buffers while this
  // thread reads the refusal. The writer is declared after the client, so it is joined before the
  // descriptor closes, and the shutdown at the end wakes a send that still waits.
  std::jthread writer([&] {
    const std::string chunk(64 * 1024, 'x');
    // The comparison includes the limit itself: sent runs from 0 to 1048576 in steps of 65536,
    // which makes 17 chunks, one more than 1 MiB holds. No newline is sent, so the server has to
    // refuse an unfinished line.
    for (std::size_t sent = 0; sent <= (std::size_t{1} << 20); sent += chunk.size()) {
      if (::send(client.get(), chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) {
        return;  // the server closed its end
      }
    }
  });
  EXPECT_EQ(reader.answer(), (json{{"ok", false}, {"error", "a request line may hold at most 1 MiB"}}));
  EXPECT_FALSE(reader.line().has_value()) << "closed after the refusal";
  ::shutdown(client.get(), SHUT_RDWR);
}

TEST_F(ControlServerTest, AClientThatNeverReadsStallsNeitherTheLoopNorOtherClients) {
  // Set before the Loop exists, since its thread reads the string without a lock.
  handler.tree_padding.assign(256 * 1024, 'p');
  auto server = ControlServer::open(socket_path());
  ASSERT_TRUE(server) << server.error();
  Loop loop(**server, handler);
  UniqueFd idle = connect_to(socket_path());
  std::string requests;
  // The requests are small, 200 times 19 bytes or 3800 in all, so sending them does not block;
  // only the answers are large.
  for (int i = 0; i < 200; ++i) {
    requests += "{\"request\":\"tree\"}\n";
  }
  send_text(idle.get(), requests);  // 50 MiB of answers it will never read
  // Taken after the requests are sent, so the 200 turns waited for overlap the time when answers
  // pile up. At one millisecond or more a turn they need at least about 200 ms, well inside the
  // five seconds allowed.
  const auto turns = loop.turns();
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (loop.turns() < turns + 200 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_GE(loop.turns(), turns + 200) << "the loop kept turning";
  // The idle client is still connected here with its answers unread.
  UniqueFd other = connect_to(socket_path());
  Reader reader{other.get(), {}};
  send_text(other.get(), "{\"request\":\"status\"}\n");
  EXPECT_EQ(reader.answer()["result"]["page"], "list");
}

TEST_F(ControlServerTest, APeerWithAnotherUidIsClosedUnanswered) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to connect as another user";
  }
  // The folder and the socket opened up, so that only the credentials check stands in the way.
  const auto path = dir / "open" / "control.sock";
  auto server = ControlServer::open(path);
  ASSERT_TRUE(server) << server.error();
  // Widened only after open. Mode 0755 lets another user pass through the folders, and 0666 gives
  // the write permission that connecting to the socket needs.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path.parent_path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  Loop loop(**server, handler);
  // Only the forking thread exists in the child, so the loop runs on in the parent alone. The
  // child leaves through _exit with a code for the parent, which skips destructors that would join
  // a thread it does not have or remove the parent's files.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user id is dropped, the process may no longer change its
    // group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      ::_exit(3);
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::_exit(4);
    }
    const char request[] = "{\"request\":\"status\"}\n";
    (void)::send(fd.get(), request, sizeof request - 1, MSG_NOSIGNAL);
    char byte;
    pollfd ready{fd.get(), POLLIN, 0};
    // End of file and a reset both count as closed, while a received byte means the server
    // answered. A poll that times out after five seconds also ends in exit code 1.
    const bool closed = ::poll(&ready, 1, 5000) == 1 && ::recv(fd.get(), &byte, 1, 0) <= 0;
    ::_exit(closed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 3: could not drop privileges, 4: could not connect";
}

TEST_F(ControlServerTest, AStaleSocketIsReplacedALiveOneAndOtherFilesAreLeftAlone) {
  std::filesystem::create_directories(socket_path().parent_path());
  {
    // What a crashed run leaves: a socket file nobody listens on.
    UniqueFd crashed(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // bind creates the socket file, and closing the descriptor at the end of this block does not
    // remove it. What stays behind is a path where connecting is refused.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(crashed.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  auto first = ControlServer::open(socket_path());
  ASSERT_TRUE(first) << first.error();

  // No loop is running yet, so the first server must be recognised as alive merely because it
  // listens, without answering a request.
  auto second = ControlServer::open(socket_path());
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().find("another instance answers"), std::string::npos) << second.error();
  {
    // The inner block ends the loop thread before the server is reset below; otherwise serve could
    // run on a destroyed server.
    Loop loop(**first, handler);
    UniqueFd client = connect_to(socket_path());
    Reader reader{client.get(), {}};
    send_text(client.get(), "{\"request\":\"status\"}\n");
    EXPECT_EQ(reader.answer()["ok"], true) << "the first instance still answers";
  }
  first->reset();
  EXPECT_FALSE(std::filesystem::exists(socket_path())) << "removed at the end";

  std::ofstream(socket_path()) << "not a socket";
  auto refused = ControlServer::open(socket_path());
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("is not a socket"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_regular_file(socket_path()));
}

// A listening socket whose process never accepts (a stopped instance), its backlog full.
struct StoppedInstance {
  UniqueFd listener;
  std::vector<UniqueFd> queued;

  explicit StoppedInstance(const std::filesystem::path& path) {
    // The folder is made private whatever the umask, so that open gets past its folder checks and
    // meets the full backlog.
    std::filesystem::create_directories(path.parent_path());
    ::chmod(path.parent_path().c_str(), 0700);
    listener = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener.get(), 1), 0);
    for (int i = 0; i < 64; ++i) {
      // Non-blocking, because a blocking connect to a full backlog would wait without end. The
      // number the kernel queues need not equal the one given to listen, so clients are added
      // until connect reports EAGAIN.
      UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      if (::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        EXPECT_EQ(errno, EAGAIN) << std::strerror(errno);
        return;  // the backlog is full
      }
      queued.push_back(std::move(client));
    }
    ADD_FAILURE() << "the backlog never filled";
  }
};

// Runs `body` in a child that an alarm ends after five seconds; true when it exited with 0.
template <typename Body>
bool within_five_seconds(Body&& body) {
  // A body that hangs is killed by SIGALRM, so WIFEXITED is false and the test fails instead of
  // hanging the run. The child's _exit skips destructors, so its copy of the fixture does not
  // delete the parent's folder. A failed fork also answers false.
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(5);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(ControlServerTest, AStoppedInstanceWithAFullBacklogIsNotWaitedFor) {
  StoppedInstance stopped(socket_path());
  EXPECT_TRUE(within_five_seconds([&] {
    auto second = ControlServer::open(socket_path());
    return !second && second.error().find("another instance answers") != std::string::npos;
  })) << "the second instance must give up at once, leaving the socket to the first";
  EXPECT_TRUE(std::filesystem::exists(socket_path()));
}

TEST_F(ControlServerTest, AFolderAnotherUserCouldWriteIsRefused) {
  struct Case {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path&)> make;  // answers the socket path
    const char* why;
    bool needs_root;
  };
  const Case cases[] = {
      {"writable by all", [](const std::filesystem::path& folder) {
         // The sticky bit in 01777 stops users from removing each other's files but still lets
         // them create new ones, so such a folder must be refused too.
         std::filesystem::create_directories(folder);
         ::chmod(folder.c_str(), 01777);
         return folder / "control.sock";
       }, "may be written by other users", false},
      {"another user's", [](const std::filesystem::path& folder) {
         // With 0755 nobody but the owner can write, which leaves the ownership as the only ground
         // for refusal.
         std::filesystem::create_directories(folder);
         ::chmod(folder.c_str(), 0755);
         EXPECT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
         return folder / "control.sock";
       }, "belongs to another user", true},
      {"a link to a folder", [&](const std::filesystem::path& folder) {
         // The target is an ordinary folder, so only the link in its place can cause the refusal.
         std::filesystem::create_directories(dir / "elsewhere");
         std::filesystem::create_directory_symlink(dir / "elsewhere", folder);
         return folder / "control.sock";
       }, "is not a folder", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Skips this case alone; GTEST_SKIP would end the test and lose the cases after it.
    if (c.needs_root && ::geteuid() != 0) {
      continue;
    }
    const auto path = c.make(dir / c.name);
    auto server = ControlServer::open(path);
    ASSERT_FALSE(server);
    EXPECT_NE(server.error().find(c.why), std::string::npos) << server.error();
    EXPECT_NE(server.error().find("refusing"), std::string::npos) << server.error();
    // symlink_status does not follow a link at the path itself, so even a dangling one would be
    // noticed. A refused open must leave nothing behind.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
  }
}

// True when the server closed the connection (a reset when it left our request unread).
bool closed_by_server(int fd) {
  // Does not wait: an open connection with nothing to read gives EAGAIN and counts as not closed.
  // Call it only after the serve that should have closed the client.
  char byte = 0;
  const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
  return got == 0 || (got < 0 && errno == ECONNRESET);
}

TEST_F(ControlServerTest, SilentClientsAreClosedSoOthersGetIn) {
  auto server = ControlServer::open(socket_path());
  ASSERT_TRUE(server) << server.error();
  // There is no Loop in this test. It calls serve itself with made-up times counted from here, so
  // the idle limit passes without sleeping.
  const auto start = ControlServer::Clock::now();
  std::vector<UniqueFd> silent;
  for (int i = 0; i < 16; ++i) {
    silent.push_back(connect_to(socket_path()));
  }
  (*server)->serve(handler, start);
  ASSERT_EQ((*server)->connection_count(), 16u);

  UniqueFd talker = connect_to(socket_path());
  send_text(talker.get(), "{\"request\":\"status\"}\n");
  (*server)->serve(handler, start + ControlServer::idle_limit - 1s);
  EXPECT_EQ((*server)->connection_count(), 16u) << "every place is taken; none is idle long enough";
  EXPECT_TRUE(closed_by_server(talker.get())) << "the extra client was closed unanswered";

  // The serve below runs at exactly the idle limit, which already counts as too long. That single
  // call must close the silent clients, accept this one and answer it, because no later turn
  // follows.
  UniqueFd next = connect_to(socket_path());
  send_text(next.get(), "{\"request\":\"status\"}\n");
  (*server)->serve(handler, start + ControlServer::idle_limit);
  Reader reader{next.get(), {}};
  EXPECT_EQ(reader.answer()["ok"], true) << "served once the silent ones were closed";
  EXPECT_TRUE(closed_by_server(silent.front().get())) << "a silent client sees the end";
}

}  // namespace
}  // namespace varn_ui::control
