// tools/remote-ctl as a program against servers that are not a well-behaved application: one
// that answers too deep or too much, one that is stopped with a full backlog, one run by
// another user; and arguments that are not UTF-8.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/base/unique_fd.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varn_base::UniqueFd;

// Exit codes the tests expect from remote-ctl: 3 when no acceptable application answers, 2 when
// the arguments are wrong.
constexpr int no_application = 3, usage_error = 2;

// The address starts zeroed and the copy leaves the last byte alone, so the path stays terminated.
// It has to fit: sun_path is a short fixed array.
sockaddr_un address_of(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// bind creates the socket file and fails if the path exists, so loops remove it first. EXPECT is
// used because ASSERT cannot return from a function with a result.
UniqueFd listen_at(const fs::path& path, int backlog) {
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_un address = address_of(path);
  EXPECT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(listener.get(), backlog), 0);
  return listener;
}

// A server that takes one connection, reads the request line and sends `answer` (repeated
// `repeat` times), stopping when the client goes. request() is the line it read.
class ScriptedServer {
 public:
  // The socket is listening before the thread starts, so a client may connect as soon as the
  // constructor returns.
  ScriptedServer(const fs::path& path, std::string answer, std::size_t repeat = 1)
      : listener_(listen_at(path, 4)),
        thread_([this, answer = std::move(answer), repeat] { serve(answer, repeat); }) {}

  // Blocks until serve() has read a line. Call it once per server, since a promise gives out its
  // future only once.
  std::string request() { return request_.get_future().get(); }

 private:
  void serve(const std::string& answer, std::size_t repeat) {
    pollfd ready{listener_.get(), POLLIN, 0};
    // Limited to 20 seconds, so the join in the destructor ends even if no client comes.
    if (::poll(&ready, 1, 20000) != 1) {
      return;
    }
    UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    char byte = 0;
    std::string line;
    // Reads up to the newline, which is left out of the line; a closed connection also ends it.
    while (::recv(client.get(), &byte, 1, 0) == 1 && byte != '\n') {
      line += byte;
    }
    // Handed over before the answer is sent, so request() works even when the client leaves
    // halfway through.
    request_.set_value(std::move(line));
    for (std::size_t i = 0; i < repeat; ++i) {
      for (std::string_view rest = answer; !rest.empty();) {
        // MSG_NOSIGNAL turns a vanished client into an error instead of a SIGPIPE that would end
        // the test program.
        const ssize_t put = ::send(client.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
        if (put <= 0) {
          return;  // the client stopped reading and went
        }
        rest.remove_prefix(static_cast<std::size_t>(put));
      }
    }
  }

  // The order matters: thread_ comes last, so serve() starts with the other two built, and the
  // jthread is joined before they are destroyed.
  UniqueFd listener_;
  std::promise<std::string> request_;
  std::jthread thread_;
};

struct ToolRun {
  std::optional<int> exit_code;  // nothing: still running after the limit (then stopped)
  std::string output;
};

struct RemoteCtlTest : ::testing::Test {
  test_support::TempDir dir;
  fs::path socket_path() const { return dir / "control.sock"; }

  // Runs the tool against this test's own socket and collects its output. A failed start is
  // reported and gives an empty ToolRun, whose missing exit code then fails the comparisons.
  ToolRun remote_ctl(std::vector<std::string> arguments, std::chrono::milliseconds limit = 20s,
                     std::optional<std::string> input = std::nullopt) const {
    arguments.insert(arguments.begin(), REMOTE_CTL_TOOL);
    test_support::SpawnOptions options;
    options.argv = std::move(arguments);
    options.stdin_text = std::move(input);
    options.extra_env = {"REMOTE_CONTROL_SOCKET=" + socket_path().string()};
    options.output_path = (dir / "output.txt").string();
    auto child = test_support::ChildProcess::spawn(options);
    if (!child) {
      ADD_FAILURE() << child.error();
      return {};
    }
    ToolRun run;
    run.exit_code = child->wait_exit(limit);
    // A tool still running at the limit is ended here, before its output is read.
    child->stop();
    std::ifstream in(dir / "output.txt");
    run.output.assign(std::istreambuf_iterator<char>(in), {});
    return run;
  }
};

TEST_F(RemoteCtlTest, AnAnswerTooDeepOrTooLongIsRefusedNotTaken) {
  struct Case {
    const char* name;
    std::string answer;
    std::size_t repeat;
    const char* says;
  };
  // Balanced brackets and a final newline keep the answer well formed, so depth is the only reason
  // left to refuse it.
  const std::string deep = std::string(150'000, '[') + std::string(150'000, ']');
  // In the second case 1,048,556 x's and the 21 characters before them make 1,048,577 bytes; sent
  // 200 times that is about 200 MiB, without holding it all in memory.
  const Case cases[] = {
      {"nested 150,000 deep", R"({"ok":true,"result":)" + deep + "}\n", 1, "nests deeper than 64"},
      // 200 MiB without an end of line.
      {"200 MiB long", R"({"ok":true,"result":")" + std::string((1 << 20) - 20, 'x'), 200, "longer than 64 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's server leaves its socket file behind, and bind would fail on it.
    fs::remove(socket_path());
    ScriptedServer server(socket_path(), c.answer, c.repeat);
    const ToolRun run = remote_ctl({"status"});
    EXPECT_EQ(run.exit_code, no_application) << run.output.substr(0, 300);
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output.substr(0, 300);
  }
}

TEST_F(RemoteCtlTest, AStoppedApplicationWithAFullBacklogIsGivenUpOnQuickly) {
  // Nobody ever accepts from this listener, which is how a stopped application looks from outside.
  UniqueFd listener = listen_at(socket_path(), 1);
  std::vector<UniqueFd> queued;
  const sockaddr_un address = address_of(socket_path());
  for (;;) {
    UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // Connections are added until the queue is full. A non-blocking connect then fails with
    // EAGAIN, where a blocking one would hang the test itself.
    if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ASSERT_EQ(errno, EAGAIN);
      break;
    }
    queued.push_back(std::move(client));
  }
  const ToolRun run = remote_ctl({"status"});
  ASSERT_TRUE(run.exit_code.has_value()) << "remote-ctl was still waiting after 20 s";
  EXPECT_EQ(*run.exit_code, no_application);
  EXPECT_NE(run.output.find("does not take connections"), std::string::npos) << run.output;
}

TEST_F(RemoteCtlTest, AServerRunByAnotherUserIsRefused) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to serve as another user";
  }
  // A folder anyone may write to, where another user put a socket of their own.
  const fs::path open_folder = dir / "open";
  fs::create_directories(open_folder);
  // mkdtemp creates the directory for its owner only; without this the other user could not reach
  // the folder inside.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  // Writable for all with the sticky bit, the usual mode of /tmp.
  ASSERT_EQ(::chmod(open_folder.c_str(), 01777), 0);
  const fs::path path = open_folder / "control.sock";
  int ready_pipe[2];
  ASSERT_EQ(::pipe(ready_pipe), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(20);
    // The group goes first: after setuid the process no longer has the right to change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      ::_exit(3);
    }
    // Bound after the switch of user, so the socket belongs to uid 65534.
    UniqueFd listener = listen_at(path, 4);
    (void)::write(ready_pipe[1], "r", 1);
    UniqueFd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    // Looks like a success, so a tool that judged the answer and not who serves it would exit with
    // 0. The terminating zero is not sent.
    const char forged[] = "{\"ok\":true,\"result\":{\"handled\":true}}\n";
    (void)::send(client.get(), forged, sizeof forged - 1, MSG_NOSIGNAL);
    // Keeps the connection open until the client sends something or leaves.
    char byte = 0;
    (void)::recv(client.get(), &byte, 1, 0);
    ::_exit(0);
  }
  ::close(ready_pipe[1]);
  char ready = 0;
  // Waits until the child is listening. With the write end closed here, a child that died early
  // gives 0 bytes instead of a hang.
  ASSERT_EQ(::read(ready_pipe[0], &ready, 1), 1);
  ::close(ready_pipe[0]);

  // Spawned directly because remote_ctl() uses socket_path(), not the socket in the open folder.
  test_support::SpawnOptions options;
  options.argv = {REMOTE_CTL_TOOL, "press", "remote.connection.new"};
  options.extra_env = {"REMOTE_CONTROL_SOCKET=" + path.string()};
  options.output_path = (dir / "output.txt").string();
  auto ctl = test_support::ChildProcess::spawn(options);
  ASSERT_TRUE(ctl) << ctl.error();
  const auto code = ctl->wait_exit(20s);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  std::ifstream in(dir / "output.txt");
  const std::string output((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(code, no_application) << output;
  EXPECT_NE(output.find("served by another user (uid 65534)"), std::string::npos) << output;
}

TEST_F(RemoteCtlTest, ArgumentsThatAreNotUtf8AreAUsageError) {
  ScriptedServer server(socket_path(), "{\"ok\":true,\"result\":{\"handled\":true}}\n");
  // 0xe9 opens a three-byte sequence in UTF-8, but the string ends there. Counted without the
  // program name, set is argument 1 and this value is argument 3.
  const ToolRun run = remote_ctl({"set", "remote.form.name", "caf\xe9"});
  EXPECT_EQ(run.exit_code, usage_error) << run.output;
  EXPECT_NE(run.output.find("argument 3 is not UTF-8"), std::string::npos) << run.output;
  // The server still waits for a client: one that leaves at once lets its thread end.
  UniqueFd late(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // late is destroyed before server, so serve() gets its client and finishes; otherwise the join
  // would last until the 20-second poll ran out.
  const sockaddr_un address = address_of(socket_path());
  EXPECT_EQ(::connect(late.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

}  // namespace

namespace {

TEST_F(RemoteCtlTest, SetFromStandardInputSendsItsFirstLineAndNothingOnTheCommandLine) {
  struct Case {
    const char* name;
    std::string input;
    std::string sent;
  };
  const Case cases[] = {
      {"the first line only", "s3cret pass\nnot this\n", "s3cret pass"},
      {"a CRLF line end is not part of it", "code\r\n", "code"},
      {"no line end at all", "last", "last"},
      {"an empty line sets an empty text", "\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(socket_path());
    ScriptedServer server(socket_path(), "{\"ok\":true,\"result\":{\"handled\":true}}\n");
    // The text goes in through standard input only; the arguments name just the field.
    const ToolRun run = remote_ctl({"set", "--stdin", "remote.prompt.answer:0"}, 20s, c.input);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const auto request = nlohmann::json::parse(server.request());
    // Compares the whole object, so an extra or missing member fails too; the order of the keys
    // does not matter.
    EXPECT_EQ(request, (nlohmann::json{{"request", "invoke"}, {"id", "remote.prompt.answer:0"}, {"text", c.sent}}));
  }
}

}  // namespace
