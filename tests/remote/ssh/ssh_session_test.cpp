// The SSH session against a real OpenSSH server started by the test (tests/support/sshd).
#include "remote/ssh/ssh_session.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <memory>
#include <thread>

#include "platform/base/unique_fd.hpp"
#include "tests/remote/ssh/file_helpers.hpp"
#include "tests/remote/ssh/session_helpers.hpp"
#include "tests/support/loopback/loopback_peers.hpp"
#include "tests/support/temp_dir.hpp"

namespace remote::ssh {
namespace {

using session::SessionStatus;
using test_support::ClientKey;
using test_support::SshdOptions;
using test_support::SshdServer;
using namespace remote::ssh::testing;

// Starting the server and trusting its key are separate steps here, unlike in a fixture for logins
// alone: the tests of first contact, a changed key and an unreadable store need the store missing
// or filled with something else.
class SshSessionTest : public ::testing::Test {
 protected:
  // Every session of the test is gone by now; its thread must end by itself, and before the
  // process exits and tears libssh down.
  void TearDown() override {
    EXPECT_TRUE(eventually([] { return session_threads() == 0; }));
  }

  void start_server(SshdOptions options = {}) {
    auto started = SshdServer::start(std::move(options));
    ASSERT_TRUE(started) << started.error();
    server_ = std::move(*started);
    known_hosts_ = server_->scratch() / "known-hosts.json";
  }

  // Read from the server's public key file, not from a session, so it can be used to check what a
  // session claims to have seen.
  HostKeyIdentity server_identity() const { return identity_of_public_key(server_->host_public_key()); }

  void trust_server() {
    ASSERT_TRUE(trust_host_key(known_hosts_, "127.0.0.1", server_->port(), server_identity()));
  }

  // Returns while the session thread is still connecting; a refused key or password shows up later
  // in the status. Tests that need another port, size or callback build the request themselves
  // instead.
  SshSession start(SshCredentials credentials) {
    auto session = start_ssh_session(request_for(*server_, known_hosts_, std::move(credentials)));
    EXPECT_TRUE(session) << session.error();
    return std::move(*session);
  }

  // Pins the key, logs in with the password and waits for the setup to finish. It needs
  // start_server first and an untouched store. A failed login is reported with the server's log,
  // and the session is returned all the same.
  SshSession connected_session() {
    trust_server();
    SshSession session = start(password(SshdServer::kPassword));
    EXPECT_EQ(status_after_setup(session), SessionStatus::connected()) << server_->log();
    return session;
  }

  std::string prefix() const { return "127.0.0.1:" + std::to_string(server_->port()); }

  std::unique_ptr<SshdServer> server_;
  std::filesystem::path known_hosts_;
};

TEST_F(SshSessionTest, FirstContactNeedsExplicitTrustAndSendsNoCredential) {
  // The checks below look for "KEX done" and for traces of user authentication, which sshd writes
  // at debug level; at a lower level their absence would prove nothing.
  start_server({.log_level = "DEBUG1", .extra_config = {}});
  const std::size_t descriptors = open_descriptors();
  SshSession session = start(password(SshdServer::kPassword));

  // The identity OpenSSH itself prints for the server's key.
  const std::string keygen = [&] {
    // pclose is the deleter, so the pipe is closed and the child reaped however the lambda is
    // left. When nothing can be read the result is an empty string.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        ::popen(("ssh-keygen -E sha256 -lf " + server_->host_public_key().string()).c_str(), "r"), ::pclose);
    char line[512] = {};
    return std::string(std::fgets(line, sizeof line, pipe.get()) != nullptr ? line : "");
  }();
  // Cuts out the second word. In "256 SHA256:abc me (ED25519)" the spaces are at 3 and 14, so the
  // cut starts at 4 and is 14 - 3 - 1 = 10 characters long: "SHA256:abc".
  const std::string fingerprint =
      keygen.substr(keygen.find(' ') + 1, keygen.find(' ', keygen.find(' ') + 1) - keygen.find(' ') - 1);
  const HostKeyIdentity observed{"ssh-ed25519", fingerprint};

  EXPECT_EQ(final_status(session),
            SessionStatus::failed("SSH host key for " + prefix() + " needs explicit trust: ssh-ed25519 " +
                                  fingerprint));
  EXPECT_EQ(session.host_key_problem(), HostKeyProblem{HostKeyProblem::NeedsTrust{observed}});
  EXPECT_FALSE(std::filesystem::exists(known_hosts_)) << "the session never writes the store";
  // The final status is visible before the thread has gone, and the thread may still hold the
  // socket. Counting descriptors is meaningful only after it has ended.
  EXPECT_TRUE(eventually([] { return session_threads() == 0; }));
  EXPECT_EQ(open_descriptors(), descriptors + 1)
      << "only the input queue's eventfd, held by the handle, is left";

  // The loop below checks that something is absent, which needs a finished log. Once sshd has
  // noted the end of the connection, no line about a login can follow.
  ASSERT_TRUE(server_->wait_for_log("Connection closed by 127.0.0.1")) << server_->log();
  const std::string log = server_->log();
  EXPECT_NE(log.find("KEX done"), std::string::npos) << log;
  for (const char* sign_of_a_login :
       {"userauth-request", "authenticating user", "Accepted", "Failed password"}) {
    EXPECT_EQ(log.find(sign_of_a_login), std::string::npos) << sign_of_a_login << "\n" << log;
  }
}

TEST_F(SshSessionTest, TrustedServerRunsCommandsOnAn80By24Terminal) {
  start_server();
  SshSession session = connected_session();
  EXPECT_EQ(session.host_key_problem(), std::nullopt);

  // The terminal echoes the typed line, which contains $((6*7)) but not 42, so a row reading 42
  // proves the shell ran the command. stty prints rows before columns, hence "24 80" for a
  // terminal 80 columns wide.
  auto ack = session.send_input_acknowledged("echo $((6*7)); stty size\n");
  ASSERT_TRUE(ack) << ack.error();
  EXPECT_EQ(ack->receive_for(kDeadline), InputResult{}) << "acknowledged once written";
  EXPECT_TRUE(wait_for_row(session, "42")) << screen_text(session);
  EXPECT_TRUE(wait_for_row(session, "24 80")) << screen_text(session);
  EXPECT_EQ(session.status(), SessionStatus::connected());
  ASSERT_TRUE(server_->wait_for_log("Accepted password for remote-test")) << server_->log();
}

TEST_F(SshSessionTest, StartsAtTheRequestedSizeAndFollowsEveryResize) {
  start_server();
  trust_server();
  SshStartRequest request = request_for(*server_, known_hosts_, password(SshdServer::kPassword));
  request.columns = 132;
  request.rows = 43;
  auto started = start_ssh_session(std::move(request));
  ASSERT_TRUE(started) << started.error();
  SshSession& session = *started;
  ASSERT_EQ(status_after_setup(session), SessionStatus::connected()) << server_->log();
  EXPECT_EQ(session.terminal().columns(), 132u);
  ASSERT_TRUE(session.send_input("stty size\n"));
  // The request names columns first, 132 by 43, and stty answers rows first, so the expected row
  // is "43 132". The same swap applies to the sizes in the table below.
  EXPECT_TRUE(wait_for_row(session, "43 132")) << screen_text(session);

  // Each size reaches the shell in order with the keys around it; the model follows at once.
  struct Case {
    PtySize size;
    std::string reported;
  };
  for (const Case& c : {Case{{100, 30}, "30 100"}, Case{{20, 5}, "5 20"}, Case{{211, 60}, "60 211"}}) {
    // The local model, its row count and the recorded size are checked with no wait in between, so
    // the resize must apply to them before the call returns. The command is sent after the resize
    // and must reach the shell after it too, or stty would still report the previous size.
    session.resize_terminal(c.size);
    EXPECT_EQ(session.terminal().columns(), c.size.columns);
    EXPECT_EQ(session.terminal().row_count(), c.size.rows);
    EXPECT_EQ(session.pty_size(), c.size);
    ASSERT_TRUE(session.send_input("clear; stty size\n"));
    EXPECT_TRUE(wait_for_row(session, c.reported)) << screen_text(session);
  }
}

// Counts the session thread's news and lets the test wait for the next one. Shared with the
// callback: the session thread outlives the handle a little and may still call it.
class NewsCounter : public std::enable_shared_from_this<NewsCounter> {
 public:
  std::function<void()> callback() {
    // The captured shared_ptr keeps the counter alive as long as anyone holds the callback.
    // shared_from_this works only on an object already owned by a shared_ptr, and throws
    // otherwise, so a NewsCounter has to be made with make_shared.
    return [self = shared_from_this(), this] {
      const std::lock_guard lock(mutex_);
      ++count_;
      changed_.notify_all();
    };
  }
  std::size_t count() {
    const std::lock_guard lock(mutex_);
    return count_;
  }
  // Returns true as soon as the count has passed seen, also when that happened before the call,
  // because the predicate is checked before sleeping. The caller must read seen before it triggers
  // the event, or the news could be counted into seen and waited for in vain. False means the
  // deadline ran out.
  bool wait_beyond(std::size_t seen) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kDeadline, [&] { return count_ > seen; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t count_ = 0;
};

TEST_F(SshSessionTest, TellsOfTheConnectionAndOfEveryOutputAsItIsQueued) {
  start_server();
  trust_server();
  const auto shared_news = std::make_shared<NewsCounter>();
  NewsCounter& news = *shared_news;
  SshStartRequest request = request_for(*server_, known_hosts_, password(SshdServer::kPassword));
  request.on_news = news.callback();
  auto started = start_ssh_session(std::move(request));
  ASSERT_TRUE(started) << started.error();
  SshSession& session = *started;
  // Waiting on the news alone, without polling the session.
  ASSERT_TRUE(news.wait_beyond(0));
  ASSERT_TRUE(eventually([&] { return session.status().state != SessionStatus::State::Connecting; }));
  EXPECT_EQ(session.status(), SessionStatus::connected()) << server_->log();
  ASSERT_TRUE(wait_for_row(session, "")) << "the shell is up";
  // Everything the shell had to say is taken; a command's output is news of its own, told once
  // the output can be pumped.
  for (const std::string word : {"one", "two"}) {
    // Empties the queue, as pump_output returns false once there is nothing left to take. Without
    // this, the check after the news could be satisfied by old output.
    while (session.pump_output()) {
    }
    // Read before the input is sent, so that even an immediate answer raises the count above it.
    const std::size_t seen = news.count();
    ASSERT_TRUE(session.send_input("echo " + word + "\n"));
    ASSERT_TRUE(news.wait_beyond(seen)) << word;
    EXPECT_TRUE(session.pump_output()) << "news came before the output it tells of";
    // The news may have told of the echoed command line alone, so the word's own row can still be
    // on its way and is waited for separately.
    EXPECT_TRUE(wait_for_row(session, word)) << screen_text(session);
  }
}

TEST_F(SshSessionTest, ChangedKeyIsBlockedWithBothIdentities) {
  start_server();
  // Same key type as the server's real key but another fingerprint, so the mismatch is about the
  // key itself and the status has to name both identities.
  const HostKeyIdentity pinned{"ssh-ed25519", "SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s"};
  ASSERT_TRUE(trust_host_key(known_hosts_, "127.0.0.1", server_->port(), pinned));
  // The content is kept to compare byte for byte at the end: a session that meets a changed key
  // must not replace the pinned one, or the next attempt would connect without complaint.
  const auto before = read_file(known_hosts_);

  SshSession session = start(password(SshdServer::kPassword));
  const HostKeyIdentity observed = server_identity();
  EXPECT_EQ(final_status(session),
            SessionStatus::failed("SSH host key changed for " + prefix() + ". Expected ssh-ed25519 " +
                                  pinned.fingerprint + "; received ssh-ed25519 " + observed.fingerprint +
                                  ". Connection blocked."));
  EXPECT_EQ(session.host_key_problem(), (HostKeyProblem{HostKeyProblem::Changed{pinned, observed}}));
  EXPECT_EQ(read_file(known_hosts_), before);
}

TEST_F(SshSessionTest, UnreadableStoreMakesTheConnectionFail) {
  start_server();
  // Mode 0644 lets group and others read the file, and that alone makes the store unusable. The
  // last check makes sure the session reports the permissions but does not change them.
  write_file(known_hosts_, "{\"entries\": []}", 0644);
  SshSession session = start(password(SshdServer::kPassword));
  const std::string store_text = "SSH host-key store must not be accessible to group or other users";
  EXPECT_EQ(final_status(session), SessionStatus::failed("SSH host-key store is unavailable: " + store_text));
  EXPECT_EQ(session.host_key_problem(), HostKeyProblem{HostKeyProblem::StoreUnavailable{store_text}});
  EXPECT_EQ(mode_of(known_hosts_), 0644u);
}

TEST_F(SshSessionTest, LoginFailures) {
  start_server();
  trust_server();
  struct Case {
    const char* name;
    SshCredentials credentials;
    std::string status_text;
  };
  const auto protected_key = server_->client_key(ClientKey::Ed25519WithPassphrase);
  const auto missing_key = server_->scratch() / "no-such-key";
  // status_text is the beginning of the message, not all of it. The passphrase cases stop after
  // "load key <path>: " and leave the reason open, while the missing file spells it out. The empty
  // password is sent and refused like any other wrong one.
  const Case cases[] = {
      {"wrong password", password("not the password"), "Authentication failed"},
      {"empty password", password(""), "Authentication failed"},
      {"wrong passphrase", key_file(protected_key, "wrong"), "load key " + protected_key.string() + ": "},
      {"missing passphrase", key_file(protected_key), "load key " + protected_key.string() + ": "},
      {"missing key file", key_file(missing_key),
       "load key " + missing_key.string() + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SshSession session = start(c.credentials);
    const SessionStatus status = final_status(session);
    EXPECT_EQ(status.state, SessionStatus::State::Failed);
    EXPECT_EQ(status.message.substr(0, c.status_text.size()), c.status_text) << status.message;
    // These sessions got past the host key or failed for another reason, so the field must stay
    // empty; a user interface could otherwise offer to trust a key when the password was wrong.
    EXPECT_EQ(session.host_key_problem(), std::nullopt);
  }
  EXPECT_EQ(server_->log().find("Accepted"), std::string::npos) << server_->log();
}

TEST_F(SshSessionTest, RefusedPortFailsToConnect) {
  start_server();
  // A port that was just bound and released: nothing listens there.
  std::uint16_t port = 0;
  {
    // Binding to port 0 lets the kernel choose a free port, and getsockname reads which one it
    // was. listen is not called, and the socket closes at the end of the block, so a connection to
    // that port on loopback is refused.
    varn_base::UniqueFd probe(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    port = ntohs(address.sin_port);
  }
  SshStartRequest request = request_for(*server_, known_hosts_, password(SshdServer::kPassword));
  request.port = port;
  auto session = start_ssh_session(std::move(request));
  // Starting succeeds although nobody listens: the connection is made on the session's thread and
  // its failure arrives through the status. The host key is not trusted in this test, which does
  // not matter because no server gets to present one.
  ASSERT_TRUE(session);
  EXPECT_EQ(final_status(*session), SessionStatus::failed("connect: Connection refused"));
  EXPECT_EQ(session->host_key_problem(), std::nullopt);
}

TEST_F(SshSessionTest, PublicKeyLogins) {
  start_server();
  trust_server();
  struct Case {
    const char* name;
    SshCredentials credentials;
    const char* accepted;
  };
  // The RSA case looks for the key type in sshd's line. The log is shared by all the cases, so the
  // general "Accepted publickey" text would already be there from the Ed25519 logins.
  const Case cases[] = {
      {"Ed25519", key_file(server_->client_key(ClientKey::Ed25519)), "Accepted publickey for remote-test"},
      {"Ed25519 with passphrase",
       key_file(server_->client_key(ClientKey::Ed25519WithPassphrase), SshdServer::kKeyPassphrase),
       "Accepted publickey for remote-test"},
      {"RSA", key_file(server_->client_key(ClientKey::Rsa)), "ssh2: RSA SHA256:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SshSession session = start(c.credentials);
    EXPECT_EQ(status_after_setup(session), SessionStatus::connected()) << server_->log();
    EXPECT_TRUE(server_->wait_for_log(c.accepted)) << server_->log();
  }
}

TEST_F(SshSessionTest, RsaKeysSignWithTheStrongestHashTheServerLists) {
  // OpenSSH lists "ssh-rsa,rsa-sha2-256,rsa-sha2-512" in server-sig-algs, in that order: our
  // preference, not the server's order, picks rsa-sha2-512.
  start_server({.log_level = "DEBUG2", .extra_config = {}});
  trust_server();
  SshSession session = start(key_file(server_->client_key(ClientKey::Rsa)));
  EXPECT_EQ(status_after_setup(session), SessionStatus::connected()) << server_->log();
  EXPECT_TRUE(server_->wait_for_log("Accepted publickey for remote-test")) << server_->log();
  const std::string log = server_->log();
  // The trailing space ends the algorithm's name, so a longer name beginning the same way does not
  // match. The two checks for absence leave out "attempting", which makes them also catch lines
  // where a weaker algorithm is mentioned in other words.
  EXPECT_NE(log.find("attempting public key rsa-sha2-512 "), std::string::npos) << log;
  EXPECT_EQ(log.find("public key rsa-sha2-256 "), std::string::npos) << log;
  EXPECT_EQ(log.find("public key ssh-rsa "), std::string::npos) << log;
}

TEST_F(SshSessionTest, TypingExitClosesTheSession) {
  start_server();
  const std::size_t descriptors = open_descriptors();
  {
    SshSession session = connected_session();
    ASSERT_TRUE(session.send_input("exit 3\n"));
    // Ending the shell is a normal end whatever status it returns: exit 3 gives closed, not
    // failed.
    EXPECT_EQ(final_status(session), SessionStatus::closed()) << "the exit status is ignored";
    EXPECT_TRUE(server_->wait_for_log("Received disconnect from 127.0.0.1 port")) << server_->log();
    EXPECT_NE(server_->log().find(":11: "), std::string::npos) << "reason 11, by application\n"
                                                               << server_->log();
    // The handle is still alive here, so the next check shows that sending to an ended session
    // returns an error. The block then drops the handle, and with it the last descriptor the
    // session held, before the final count.
    EXPECT_TRUE(eventually([] { return session_threads() == 0; }));
    EXPECT_EQ(session.send_input("ls\n").error(), "SSH session input channel is closed");
  }
  EXPECT_EQ(open_descriptors(), descriptors) << "the socket and the queue's eventfd are closed";
}

// The remote asks where the cursor is after homing it; only a session that sends the
// terminal's cursor position report back gives dd the six bytes it waits for.
TEST_F(SshSessionTest, SendsTheTerminalsRepliesBackToTheRemote) {
  start_server();
  SshSession session = connected_session();
  // Raw mode matters: in the usual line mode the terminal would hold the reply back until a
  // newline that is not part of it. With the cursor at home the report is ESC [ 1 ; 1 R, six
  // bytes, which od prints as 1b 5b 31 3b 31 52 and tr joins into the expected text.
  ASSERT_TRUE(session.send_input(
      "stty raw -echo; printf '\\033[H\\033[2J\\033[6n'; "
      "r=$(dd bs=1 count=6 2>/dev/null | od -An -tx1 | tr -d ' \\n'); stty sane; echo; echo \"reply:$r\"\n"));
  EXPECT_TRUE(wait_for_row(session, "reply:1b5b313b3152")) << screen_text(session);
}

TEST_F(SshSessionTest, RefusedTerminalIsNoReasonToFail) {
  // The server refuses the terminal request but still opens a shell, so the session has to go on
  // without a terminal and show the output just the same.
  start_server({.log_level = "VERBOSE", .extra_config = {"PermitTTY no"}});
  SshSession session = connected_session();
  ASSERT_TRUE(session.send_input("echo $((6*7))\n"));
  EXPECT_TRUE(wait_for_row(session, "42")) << screen_text(session);
  EXPECT_EQ(session.status(), SessionStatus::connected());
}

TEST_F(SshSessionTest, RefusedChannelFailsWithTheLibrarysText) {
  start_server({.log_level = "VERBOSE", .extra_config = {"MaxSessions 0"}});
  trust_server();
  // With MaxSessions 0 the password is accepted and the shell's channel is then refused. The
  // checks place the failure after both earlier stages: the text must be neither a connection
  // error nor a refused login. Its wording comes from the library, so it is printed and not
  // compared.
  SshSession session = start(password(SshdServer::kPassword));
  const SessionStatus status = final_status(session);
  EXPECT_EQ(status.state, SessionStatus::State::Failed);
  EXPECT_FALSE(status.message.empty());
  EXPECT_NE(status.message.rfind("connect: ", 0), 0u) << status.message;
  EXPECT_NE(status.message, "Authentication failed");
  std::cerr << "refused channel: " << status.message << "\n";
}

TEST_F(SshSessionTest, DroppingTheHandleSendsEndOfFileThenDisconnects) {
  start_server({.log_level = "DEBUG2", .extra_config = {}});
  {
    SshSession session = connected_session();
    // The shell has to be running before the handle is dropped, otherwise there might be no open
    // channel on which end of file could be sent.
    ASSERT_TRUE(wait_for_row(session, "")) << "the shell is up";
    EXPECT_EQ(session_threads(), 1);
  }
  ASSERT_TRUE(server_->wait_for_log("Disconnected from user remote-test")) << server_->log();
  const std::string log = server_->log();
  // Both searches give the first occurrence in a log written in time order, so comparing the
  // offsets compares the moments. End of file must come first, which gives the remote program an
  // orderly end of input before the connection goes.
  const auto eof = log.find("channel 0: rcvd eof");
  const auto disconnect = log.find(":11: ");  // "Received disconnect from ... port N:11: "
  ASSERT_NE(eof, std::string::npos) << log;
  ASSERT_NE(disconnect, std::string::npos) << log;
  EXPECT_LT(eof, disconnect);
  EXPECT_TRUE(eventually([] { return session_threads() == 0; })) << "the thread ends by itself";
}

TEST_F(SshSessionTest, OutputFasterThanThePumpArrivesCompleteAndInOrder) {
  start_server();
  SshSession session = connected_session();
  // About 5 MB: more than 128 chunks even at the largest packet size, so the queue must fill.
  constexpr int kLines = 700000;
  ASSERT_TRUE(
      session.send_input("stty -echo; echo BE''GIN; seq 1 " + std::to_string(kLines) + "; echo E''ND\n"));

  std::string received;
  const auto append = [&](std::string_view chunk) {
    EXPECT_LE(chunk.size(), 32768u) << "one chunk per data message";
    received.append(chunk);
  };
  // Nobody pumps: the thread fills the queue and then has to stop reading.
  ASSERT_TRUE(eventually([&] { return session.output_backlog() == kOutputQueueChunks; }))
      << "backlog " << session.output_backlog() << ", status " << session.status().message;
  EXPECT_EQ(session.status(), SessionStatus::connected());
  // Draining makes room in the queue, which lets the thread read from the server again. END
  // arrives last, so finding it means the whole run has come through.
  ASSERT_TRUE(eventually([&] {
    session.drain_output(append);
    return received.find("END\r\n") != std::string::npos;
  })) << received.size()
      << " bytes so far";

  std::string expected = "BEGIN\r\n";
  for (int i = 1; i <= kLines; ++i) {
    expected += std::to_string(i) + "\r\n";
  }
  expected += "END\r\n";
  const auto begin = received.find("BEGIN\r\n");
  ASSERT_NE(begin, std::string::npos);
  // Cuts from the first marker through the last one; the 5 is the length of "END\r\n". Lines end
  // in \r\n because the remote terminal turns each newline into that pair.
  const std::string between = received.substr(begin, received.find("END\r\n") + 5 - begin);
  EXPECT_EQ(between.size(), expected.size());
  // Compared as a plain bool, since EXPECT_EQ on the strings would print megabytes on a failure.
  // The size check before it tells lost bytes from reordered ones.
  EXPECT_TRUE(between == expected) << "bytes lost or reordered";
}

// Replacing a session by move assignment ends the replaced one as dropping it would: its
// thread ends, even in the middle of a handshake, and never writes what was queued for it.
TEST(SshSessionReplacement, EndsTheReplacedSession) {
  test_support::TempDir dir;
  test_support::SilentListener silent;
  const auto start = [&] {
    return start_ssh_session(SshStartRequest{.host = "127.0.0.1",
                                             .user = "nobody",
                                             .known_hosts = dir / "known-hosts.json",
                                             .credentials = password("pw"),
                                             .port = silent.port(),
                                             .columns = 80,
                                             .rows = 24});
  };
  // The thread counts below are exact, so threads left over from earlier tests have to be gone
  // first.
  ASSERT_TRUE(eventually([] { return session_threads() == 0; }));
  {
    auto session = start();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->send_input("queued for the replaced session\n"));
    auto replacement = start();
    ASSERT_TRUE(replacement);
    // Both threads must be running before the assignment; otherwise the later count of one could
    // be seen before the replacement's thread had even started. The silent listener keeps both in
    // the handshake, and the input sent above stays queued.
    ASSERT_TRUE(eventually([] { return session_threads() == 2; }));
    *session = std::move(*replacement);
    EXPECT_TRUE(eventually([] { return session_threads() == 1; }, std::chrono::milliseconds(1000)));
    EXPECT_EQ(session->status(), SessionStatus::connecting()) << "the replacement lives on";
  }
  // Nothing of the test may still be inside libssh when the process tears its libraries down.
  EXPECT_TRUE(eventually([] { return session_threads() == 0; }));
}

using std::chrono::milliseconds;

// Servers that stall or trickle must not keep a session connecting for an hour: without
// progress for the first limit, or after the second in all, the setup fails with a clear text.
TEST(SshSessionSetup, LimitsEndASetupThatStallsOrTrickles) {
  test_support::TempDir dir;
  const std::string silent = "connect: connection timed out: no response from the server for 300 ms";
  struct Case {
    const char* name;
    std::function<std::uint16_t()> serve;
    std::string status_text;
  };
  // These outlive the loop, so a peer stays up while its session runs. Each is created by its
  // case's serve function at the moment the request is built, and its port goes straight into that
  // request.
  std::optional<test_support::StalledListener> stalled;
  std::optional<test_support::SilentListener> quiet;
  std::optional<test_support::TricklingServer> trickling;
  // The first two peers give no sign of progress, so the 300 ms limit ends them. The third sends a
  // byte every 20 ms, which satisfies that limit again and again, so only the total of 1500 ms,
  // shown as 1.5 s, can stop it.
  const Case cases[] = {
      {"connect never completes", [&] { return stalled.emplace().port(); }, silent},
      {"server never speaks", [&] { return quiet.emplace().port(); }, silent},
      {"banner trickled a byte at a time",
       [&] { return trickling.emplace("SSH-2.0-", 'x', milliseconds(20)).port(); },
       "connect: connection timed out: setup took longer than 1.5 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = start_ssh_session(SshStartRequest{.host = "127.0.0.1",
                                                     .user = "nobody",
                                                     .known_hosts = dir / "known-hosts.json",
                                                     .credentials = password("pw"),
                                                     .port = c.serve(),
                                                     .columns = 80,
                                                     .rows = 24},
                                     {milliseconds(300), milliseconds(1500)});
    ASSERT_TRUE(session) << session.error();
    EXPECT_EQ(final_status(*session), SessionStatus::failed(c.status_text));
  }
  EXPECT_TRUE(eventually([] { return session_threads() == 0; }));
}

// Whatever the thread is doing, a dropped handle ends it within a second.
TEST_F(SshSessionTest, DroppedHandleIsNoticedInEveryState) {
  start_server();
  trust_server();
  struct Case {
    const char* name;
    std::function<std::uint16_t()> serve;
    // Brings the session into the state.
    std::function<void(SshSession&)> reach;
  };
  std::optional<test_support::StalledListener> stalled;
  std::optional<test_support::SilentListener> quiet;
  // Long enough for the thread to get going and block in connecting or in the handshake. Neither
  // state can be observed from outside, as the status is connecting in both.
  const auto a_moment = [](SshSession&) { std::this_thread::sleep_for(milliseconds(200)); };
  const Case cases[] = {
      {"connecting", [&] { return stalled.emplace().port(); }, a_moment},
      {"in the handshake", [&] { return quiet.emplace().port(); }, a_moment},
      {"connected, output queue full",
       [&] { return server_->port(); },
       [](SshSession& session) {
         ASSERT_EQ(status_after_setup(session), SessionStatus::connected());
         // yes writes without end and nobody pumps, so the queue fills and the thread must stop
         // reading. It then waits for room that will not come, and a dropped handle has to wake it
         // from that wait too.
         ASSERT_TRUE(session.send_input("yes\n"));
         ASSERT_TRUE(eventually([&] { return session.output_backlog() == kOutputQueueChunks; }));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(eventually([] { return session_threads() == 0; }));
    {
      SshStartRequest request = request_for(*server_, known_hosts_, password(SshdServer::kPassword));
      request.port = c.serve();
      auto session = start_ssh_session(std::move(request));
      ASSERT_TRUE(session) << session.error();
      c.reach(*session);
      // Shows that the thread was still alive just before the drop, so its end within the second
      // that follows is due to the dropped handle and not to a session that had already failed.
      EXPECT_EQ(session_threads(), 1);
    }
    EXPECT_TRUE(test_support::threads_end("remote-ssh", std::chrono::seconds(1)));
  }
}

// What a server says reaches the status only cleaned of control characters and cut short: a
// disconnect message full of terminal escapes, sent right after the version line.
TEST(SshSessionServerTexts, ReachTheStatusCleanedAndCut) {
  test_support::TempDir dir;
  const std::string description = "\x1b]0;owned\x07\x1b[2J" + std::string(2000, 'B');
  test_support::ScriptedServer server([&](int fd) {
    // The payload starts with the message number and a four-byte reason code. The explicit length
    // 4 is needed because a string built from the bare literal would stop at its first zero byte.
    std::string payload = std::string(1, '\x01') + std::string("\0\0\0\x02", 4);  // DISCONNECT, reason 2
    const auto put_string = [&](const std::string& text) {
      // SSH strings carry a four-byte length, highest byte first. The description has 14
      // characters of escape sequences and 2000 letters, so its length 2014 goes out as 00 00 07
      // de.
      const auto length = static_cast<std::uint32_t>(text.size());
      for (int shift = 24; shift >= 0; shift -= 8) {
        payload.push_back(static_cast<char>(length >> shift));
      }
      payload += text;
    };
    put_string(description);
    put_string("");
    // The length field, the padding count, the payload and the padding must together be a multiple
    // of 8, with at least 4 bytes of padding. Here the payload is 2027 bytes, so 5 + 2027 = 2032
    // is already a multiple and the padding becomes 8. The packet length, which leaves out its own
    // four bytes, is 1 + 2027 + 8 = 2036.
    std::size_t padding = 8 - (5 + payload.size()) % 8;
    padding += padding < 4 ? 8 : 0;
    const auto packet_length = static_cast<std::uint32_t>(1 + payload.size() + padding);
    std::string packet;
    for (int shift = 24; shift >= 0; shift -= 8) {
      packet.push_back(static_cast<char>(packet_length >> shift));
    }
    packet.push_back(static_cast<char>(padding));
    // Plain bytes with zero padding are enough, because packets are neither encrypted nor
    // authenticated until the key exchange is done.
    packet += payload + std::string(padding, '\0');
    // The disconnect goes out once the client's version line and the start of its key exchange
    // have arrived: a disconnect that overtakes the client's first packet is reported by libssh
    // 0.10.6 as a failed write ("Socket error: Success"), with the server's text lost.
    const std::string version = "SSH-2.0-OpenSSH_9.2\r\n";
    ::send(fd, version.data(), version.size(), MSG_NOSIGNAL);
    std::string received;
    char chunk[4096];
    for (ssize_t got; (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) {
      received.append(chunk, static_cast<std::size_t>(got));
      // The + 2 skips the line ending itself, so the loop ends only when at least one byte after
      // the version line has arrived.
      if (const auto line_end = received.find("\r\n"); line_end != std::string::npos && received.size() > line_end + 2) {
        break;
      }
    }
    ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
    // Keeps reading until the client hangs up. Closing the socket with unread data waiting could
    // reset the connection and destroy the message before the client has read it.
    while (::recv(fd, chunk, sizeof chunk, 0) > 0) {
    }
  });
  auto session = start_ssh_session(SshStartRequest{.host = "127.0.0.1",
                                                   .user = "nobody",
                                                   .known_hosts = dir / "known-hosts.json",
                                                   .credentials = password("pw"),
                                                   .port = server.port(),
                                                   .columns = 80,
                                                   .rows = 24});
  ASSERT_TRUE(session);
  const SessionStatus status = final_status(*session);
  ASSERT_EQ(status.state, SessionStatus::State::Failed);
  // The escape and bell characters are gone and the printable rest of the sequences stays, so the
  // terminal would show harmless text instead of obeying it.
  EXPECT_NE(status.message.find("]0;owned[2JBBB"), std::string::npos) << status.message;
  EXPECT_LE(status.message.size(), 512u);
  EXPECT_TRUE(status.message.ends_with("\u2026")) << status.message;
  // The cast matters because char may be signed: the bytes of the closing ellipsis would then be
  // negative and be counted as control characters.
  EXPECT_EQ(std::ranges::count_if(status.message, [](char c) { return static_cast<unsigned char>(c) < 0x20; }), 0);
  // Assigning an error destroys the session the variable held, which drops the handle here instead
  // of at the end of the test, so the thread count can reach zero below.
  session = std::unexpected(std::string("dropped"));
  // Nothing of the test may still be inside libssh when the process tears its libraries down.
  EXPECT_TRUE(eventually([] { return session_threads() == 0; }));
}

// A listener that completes TCP handshakes but never speaks SSH keeps the session thread in
// its handshake, so the input queue is not drained and its limits can be seen exactly.
using SilentServer = test_support::SilentListener;

TEST(SshSessionInput, LimitsAndTextsWhileStalledAndAfterTheEnd) {
  test_support::TempDir dir;
  SilentServer silent;
  auto started = start_ssh_session(SshStartRequest{.host = "127.0.0.1",
                                                   .user = "nobody",
                                                   .known_hosts = dir / "known-hosts.json",
                                                   .credentials = password("pw"),
                                                   .port = silent.port(),
                                                   .columns = 80,
                                                   .rows = 24});
  ASSERT_TRUE(started) << started.error();
  SshSession& session = *started;

  // These four calls are refused for their own size and must not take a place in the queue, since
  // the counting further down starts from an empty one.
  EXPECT_EQ(session.send_input("").error(), "SSH input cannot be empty");
  EXPECT_EQ(session.send_input(std::string(65537, 'x')).error(),
            "SSH input exceeds the 64 KiB per-operation limit");
  EXPECT_EQ(session.send_input_acknowledged("").error(), "SSH input cannot be empty");
  EXPECT_EQ(session.send_input_acknowledged(std::string(65537, 'x')).error(),
            "SSH input exceeds the 64 KiB per-operation limit");

  ASSERT_TRUE(session.send_input(std::string(65536, 'x'))) << "exactly 64 KiB is accepted";
  auto acknowledged = session.send_input_acknowledged("pending");
  ASSERT_TRUE(acknowledged) << acknowledged.error();
  // Two messages are queued already, the 64 KiB one and "pending". The loop adds 254 more, for 2
  // up to 255, which makes 256, and the next one is refused. The limit counts messages, so the
  // large first one takes a single place.
  for (int queued = 2; queued < 256; ++queued) {
    ASSERT_TRUE(session.send_input("k")) << "message " << queued + 1;
  }
  EXPECT_EQ(session.send_input("k").error(), "SSH input is busy; wait for the remote session to catch up");
  EXPECT_EQ(session.send_input_acknowledged("k").error(),
            "SSH input is busy; wait for the remote session to catch up");
  // The message is queued but not written, so its acknowledgement is still open. It must not
  // report success merely because the queue took it.
  EXPECT_EQ(acknowledged->try_receive().error(), varn_base::ReplyError::pending);
  EXPECT_EQ(session.status(), SessionStatus::connecting());

  // Ends the handshake from the server's side while all 256 messages are still waiting, which is
  // how a session dies without having written any of them.
  silent.close();
  EXPECT_EQ(final_status(session).state, SessionStatus::State::Failed);
  EXPECT_EQ(session.status().message.rfind("connect: ", 0), 0u) << session.status().message;
  EXPECT_EQ(acknowledged->receive_for(kDeadline).error(), varn_base::ReplyError::sender_gone)
      << "the session ended before writing: disconnection, not success";
  // Retried because the input channel may close slightly after the final status can be seen. The
  // first call checks that sending fails and the second that it fails for the right reason, as a
  // full queue would be an error too.
  EXPECT_TRUE(eventually([&] {
    return !session.send_input("k") &&
           session.send_input("k").error() == "SSH session input channel is closed";
  }));
  EXPECT_TRUE(eventually([] { return session_threads() == 0; }));
}

}  // namespace
}  // namespace remote::ssh
