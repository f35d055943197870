// Logging in the way OpenSSH users expect, against a real OpenSSH server (tests/support/sshd):
// keys from ssh-agent, AuthenticationMethods chains, keyboard-interactive through PAM (with a
// TOTP second round), questions answered through the session's API, and keepalives that
// notice a server that stopped answering.
#include <gtest/gtest.h>

#include <thread>

#include "remote/ssh/ssh_session.hpp"
#include "tests/remote/ssh/session_helpers.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/loopback/loopback_peers.hpp"
#include "tests/support/scoped_environment.hpp"

namespace remote::ssh {
namespace {

using session::SessionStatus;
using test_support::ClientKey;
using test_support::PamLogin;
using test_support::SshdOptions;
using test_support::SshdServer;
using namespace remote::ssh::testing;
using std::chrono::milliseconds;

// "SHA256:..." as ssh-keygen prints it for a public key file.
std::string fingerprint_of(const std::filesystem::path& public_key) {
  // ssh-keygen prints the key size, the fingerprint, the comment and the type, separated by
  // spaces. For "256 SHA256:abc me (ED25519)" the first space is at 3, so start is 4 and the text
  // up to the next space is "SHA256:abc". If the program failed, the line is empty: find gives
  // npos, adding 1 wraps to 0, and the result is an empty string instead of an exception.
  auto printed = test_support::run_program({"ssh-keygen", "-E", "sha256", "-lf", public_key.string()});
  EXPECT_TRUE(printed) << printed.error();
  const std::string line = printed.value_or("");
  const auto start = line.find(' ') + 1;
  return line.substr(start, line.find(' ', start) - start);
}

// A real ssh-agent on a socket of the test's own.
class TestAgent {
 public:
  // Runs the agent in the foreground (-D), so the spawned child is the agent itself, bound to the
  // given path (-a). The constructor returns once the socket exists, because an ssh-add or a
  // session started before that would find nothing to connect to. Failures are reported with
  // EXPECT, since gtest's ASSERT macros cannot be used in a constructor.
  explicit TestAgent(std::filesystem::path socket) : socket_(std::move(socket)) {
    auto agent = test_support::ChildProcess::spawn({.argv = {"ssh-agent", "-D", "-a", socket_.string()}});
    EXPECT_TRUE(agent) << agent.error();
    if (agent) {
      process_.emplace(std::move(*agent));
    }
    EXPECT_TRUE(eventually([&] { return std::filesystem::is_socket(socket_); }))
        << "ssh-agent never listened";
  }

  const std::filesystem::path& socket() const { return socket_; }

  // The socket is handed to ssh-add as an environment entry of that one command. Calls made in
  // sequence set the order in which the agent lists its keys, and the first test relies on that
  // order.
  void add(const std::filesystem::path& key) {
    auto added = test_support::run_program({"ssh-add", key.string()}, {"SSH_AUTH_SOCK=" + socket_.string()});
    ASSERT_TRUE(added) << added.error();
  }
  void remove_all() {
    auto removed = test_support::run_program({"ssh-add", "-D"}, {"SSH_AUTH_SOCK=" + socket_.string()});
    ASSERT_TRUE(removed) << removed.error();
  }

 private:
  std::filesystem::path socket_;
  // Stays empty when the spawn failed; the constructor has reported that already.
  std::optional<test_support::ChildProcess> process_;
};

class SshLoginTest : public ::testing::Test {
 protected:
  // Sessions are locals of the test bodies, so their handles are gone by the time this runs, but a
  // session's thread ends a little after its handle. Waiting for zero keeps a leftover thread from
  // being counted by the next test.
  void TearDown() override {
    EXPECT_TRUE(eventually([] { return session_threads() == 0; }));
  }

  // Starts sshd and pins its host key in a store inside the server's scratch directory before any
  // session exists. The logins below therefore pass the host-key check and get as far as
  // authentication, which is what this fixture is about.
  void start_server(SshdOptions options) {
    auto started = SshdServer::start(std::move(options));
    ASSERT_TRUE(started) << started.error();
    server_ = std::move(*started);
    known_hosts_ = server_->scratch() / "known-hosts.json";
    ASSERT_TRUE(trust_host_key(known_hosts_, "127.0.0.1", server_->port(),
                               identity_of_public_key(server_->host_public_key())));
  }

  // The settings a test may vary, with defaults for a session that cannot ask a person anything.
  // Callers use designated initializers, which C++ accepts only in the order of these fields, so
  // reordering them breaks the calls that name more than one.
  struct Start {
    bool can_prompt = false;
    milliseconds keepalive = std::chrono::seconds(15);
    varn_base::SetupLimits limits = {};
  };

  // The prompt switch and the keepalive interval travel inside the request, while the setup limits
  // are a separate argument of start_ssh_session. A failed login does not show up here: the
  // session is returned while it is still connecting, and the tests read the outcome from its
  // status.
  SshSession start(SshCredentials credentials, Start how) {
    SshStartRequest request = request_for(*server_, known_hosts_, std::move(credentials));
    request.can_prompt = how.can_prompt;
    request.keepalive_interval = how.keepalive;
    auto session = start_ssh_session(std::move(request), how.limits);
    EXPECT_TRUE(session) << session.error();
    return std::move(*session);
  }

  // The question the session shows, once it shows one.
  static LoginPrompt wait_for_prompt(SshSession& session) {
    // Waiting also stops at a final status, so a login that fails before asking is reported at
    // once with its message instead of running into the deadline. The second check tells the two
    // endings apart, and value_or lets the caller go on with an empty question rather than read an
    // empty optional.
    EXPECT_TRUE(eventually([&] {
      return session.pending_prompt().has_value() || session.status().is_final();
    })) << "no question was asked";
    EXPECT_TRUE(session.pending_prompt()) << "ended without asking: " << session.status().message;
    return session.pending_prompt().value_or(LoginPrompt{});
  }

  // Leaves id and login at their defaults. The id is known only once the session has asked, so the
  // tests copy it from the real prompt, fill in the login and then compare the whole struct.
  static LoginPrompt password_question(const std::string& text) {
    LoginPrompt prompt;
    prompt.kind = LoginPrompt::Kind::Password;
    prompt.fields = {{text, false}};
    return prompt;
  }

  // What a person does with a question.
  struct Reply {
    enum class Kind { Answer, Cancel } kind = Kind::Answer;
    std::vector<std::string> answers;
  };
  static Reply answer(std::vector<std::string> answers) { return {Reply::Kind::Answer, std::move(answers)}; }
  static Reply cancel() { return {Reply::Kind::Cancel, {}}; }

  // The prompt's id goes along with the reply, which ties it to the question that was read.
  // Answers are converted one by one and keep their order, one for each field of the question.
  static void give(SshSession& session, const LoginPrompt& prompt, const Reply& reply) {
    if (reply.kind == Reply::Kind::Cancel) {
      ASSERT_TRUE(session.cancel_prompt(prompt.id));
      return;
    }
    std::vector<SecretString> secrets(reply.answers.begin(), reply.answers.end());
    auto given = session.answer_prompt(prompt.id, std::move(secrets));
    ASSERT_TRUE(given) << given.error();
  }

  std::string login() const { return std::string(SshdServer::kUser) + "@127.0.0.1"; }

  std::unique_ptr<SshdServer> server_;
  std::filesystem::path known_hosts_;
};

// No key file is named, so a login with these credentials can succeed only through a key the agent
// holds.
SshCredentials agent_only(const std::filesystem::path& socket) {
  return {SshCredentials::PublicKey{std::nullopt, std::nullopt, socket}};
}

TEST_F(SshLoginTest, AgentKeysAreOfferedOnceEachAndTheAcceptedOneIsNamed) {
  start_server({});  // VERBOSE: one line per refused key
  TestAgent agent(server_->scratch() / "agent.sock");
  // A key the server does not know comes first in the agent.
  const auto stranger = server_->scratch() / "stranger";
  ASSERT_TRUE(test_support::run_program(
      {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "stranger-key", "-f", stranger.string()}));
  agent.add(stranger);
  // The good key has to be added second. Were it first, the login would be over before the
  // stranger was offered, and the counts below would find no refusal instead of exactly one.
  agent.add(server_->client_key(ClientKey::Ed25519));
  const std::string accepted = fingerprint_of(server_->client_key(ClientKey::Ed25519).string() + ".pub");
  const std::string refused = fingerprint_of(stranger.string() + ".pub");
  // Taken once the server and the agent are running and before the session exists, so the
  // comparison at the end of the test covers just what the session opened.
  const std::size_t descriptors = open_descriptors();
  {
    // A public-key profile with no key file under HOME: the request offers the agent alone.
    const auto empty_home = server_->scratch() / "empty-home";
    // HOME, the agent's socket, the named key and the store are all set for this scope, so the
    // request does not depend on the machine running the test. A key found in the real HOME or
    // named by REMOTE_SSH_KEY would add a key file to the credentials and break the comparison
    // with agent_only.
    std::filesystem::create_directory(empty_home);
    test_support::ScopedEnv home("HOME", empty_home.string());
    test_support::ScopedEnv auth_sock("SSH_AUTH_SOCK", agent.socket().string());
    test_support::ScopedEnv named_key("REMOTE_SSH_KEY", std::nullopt);
    test_support::ScopedEnv store("REMOTE_SSH_KNOWN_HOSTS", known_hosts_.string());
    remote::doc::ConnectionProfile profile;
    profile.host = "127.0.0.1";
    profile.port = server_->port();
    profile.user = SshdServer::kUser;
    profile.auth = remote::doc::AuthMethod::PublicKey;
    auto request = build_ssh_start_request(profile);
    ASSERT_TRUE(request) << request.error();
    ASSERT_EQ(request->credentials, agent_only(agent.socket()));
    auto started = start_ssh_session(std::move(*request));
    ASSERT_TRUE(started) << started.error();
    SshSession& session = *started;
    ASSERT_EQ(status_after_setup(session), SessionStatus::connected()) << server_->log();
    EXPECT_EQ(session.login_note(),
              "Logged in with the agent's key \"remote-test\" (ssh-ed25519 " + accepted + ")");
    // sshd writes its log on its own time, so the status alone does not mean the lines are there.
    // The refusal is logged before the acceptance; once the acceptance can be read, the snapshot
    // taken next holds both and the counts are stable.
    ASSERT_TRUE(server_->wait_for_log("Accepted publickey for remote-test")) << server_->log();
    const std::string log = server_->log();
    EXPECT_NE(log.find(accepted), std::string::npos) << log;
    EXPECT_EQ(count_of(log, "Failed publickey for remote-test from 127.0.0.1 port "), 1u) << log;
    EXPECT_EQ(count_of(log, refused), 1u) << "the stranger was offered, once\n" << log;
    EXPECT_EQ(log.find("agent forwarding"), std::string::npos) << log;
  }
  // libssh closes its end of the gate when the session is freed; the gate's thread then ends.
  EXPECT_TRUE(test_support::threads_end("remote-ssh", std::chrono::seconds(5)));
  EXPECT_TRUE(test_support::threads_end("remote-agent", std::chrono::seconds(5)));
  EXPECT_EQ(open_descriptors(), descriptors) << "the gate, the socket and the queues are all closed";

  // With the agent emptied there is nothing to offer, and no key file to fall back on. The login
  // must end with its own text, and the note that names an accepted key must stay empty.
  agent.remove_all();
  SshSession session = start(agent_only(agent.socket()), {});
  EXPECT_EQ(final_status(session), SessionStatus::failed("Authentication failed: no key was accepted"));
  EXPECT_EQ(session.login_note(), "");
}

TEST_F(SshLoginTest, AgentFirstThenTheKeyFile) {
  start_server({});
  TestAgent agent(server_->scratch() / "agent.sock");
  const auto stranger = server_->scratch() / "stranger";
  ASSERT_TRUE(test_support::run_program(
      {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "stranger-key", "-f", stranger.string()}));
  const auto ed25519 = server_->client_key(ClientKey::Ed25519);
  const auto rsa = server_->client_key(ClientKey::Rsa);
  struct Case {
    const char* name;
    std::filesystem::path in_agent;
    std::filesystem::path key_file;
    std::string note;
  };
  const Case cases[] = {
      {"the agent's key is refused: the key file follows", stranger, ed25519,
       "Logged in with the key " + ed25519.string() + " (ssh-ed25519 " + fingerprint_of(ed25519.string() + ".pub") +
           ")"},
      {"the agent's key is taken: the key file is never read", ed25519, rsa,
       "Logged in with the agent's key \"remote-test\" (ssh-ed25519 " + fingerprint_of(ed25519.string() + ".pub") +
           ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The agent is shared by both cases, so it is emptied first and holds exactly one key each
    // time. Otherwise the stranger of the first case would still be offered in the second.
    agent.remove_all();
    agent.add(c.in_agent);
    SshSession session = start({SshCredentials::PublicKey{c.key_file, std::nullopt, agent.socket()}}, {});
    ASSERT_EQ(status_after_setup(session), SessionStatus::connected()) << server_->log();
    EXPECT_EQ(session.login_note(), c.note);
  }
  // The log covers both cases, but only the second one names the RSA file. A single mention of an
  // RSA fingerprint would mean the file was offered although the agent's key had been enough.
  EXPECT_EQ(server_->log().find(" RSA SHA256:"), std::string::npos) << "the RSA key file was never offered\n"
                                                                    << server_->log();
}

TEST_F(SshLoginTest, PublicKeyThenPassword) {
  start_server({.log_level = "VERBOSE", .extra_config = {"AuthenticationMethods publickey,password"}});
  struct Case {
    const char* name;
    bool can_prompt;
    // Empty when no question can be shown; the loop then skips the prompt and goes straight to the
    // status. Cancelling and being unable to ask end with the same text, as both leave the login
    // without a password.
    std::optional<Reply> reply;
    SessionStatus expected;
  };
  const Case cases[] = {
      {"the prompted password completes the chain", true, answer({SshdServer::kPassword}),
       SessionStatus::connected()},
      {"a wrong password names what was still wanted", true, answer({"not the password"}),
       SessionStatus::failed("Authentication failed after publickey: the server still wanted password")},
      {"cancelled", true, cancel(), SessionStatus::failed("no SSH password: set REMOTE_SSH_PASSWORD")},
      {"an embedder that cannot ask", false, std::nullopt,
       SessionStatus::failed("no SSH password: set REMOTE_SSH_PASSWORD")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SshSession session =
        start(key_file(server_->client_key(ClientKey::Ed25519)), {.can_prompt = c.can_prompt});
    if (c.reply) {
      LoginPrompt prompt = wait_for_prompt(session);
      LoginPrompt expected = password_question("Password for " + login() + ":");
      expected.id = prompt.id;
      expected.login = login();
      EXPECT_EQ(prompt, expected);
      give(session, prompt, *c.reply);
    }
    EXPECT_EQ(status_after_setup(session), c.expected) << server_->log();
  }
  // Read after the loop, when the first case has completed the chain: the key alone counts as a
  // partial success, and the password that follows is what sshd accepts.
  const std::string log = server_->log();
  EXPECT_NE(log.find("Partial publickey for remote-test"), std::string::npos) << log;
  EXPECT_NE(log.find("Accepted password for remote-test"), std::string::npos) << log;
}

TEST_F(SshLoginTest, MissingSecretsAreAskedFor) {
  start_server({});
  const auto protected_key = server_->client_key(ClientKey::Ed25519WithPassphrase);
  // Two cases expect this text. Cancelling the passphrase question leaves a key that cannot be
  // decoded, just as a wrong passphrase does, so both end in the same key-loading failure.
  const std::string undecodable =
      "load key " + protected_key.string() +
      ": the key cannot be decoded; it is malformed, in an unsupported format, or its passphrase is wrong";
  LoginPrompt passphrase_question;
  passphrase_question.kind = LoginPrompt::Kind::KeyPassphrase;
  passphrase_question.fields = {{"Passphrase for key " + protected_key.string() + ":", false}};
  struct Case {
    const char* name;
    SshCredentials credentials;
    LoginPrompt question;
    Reply reply;
    SessionStatus expected;
  };
  const Case cases[] = {
      {"password answered", password_or_ask(), password_question("Password for " + login() + ":"),
       answer({SshdServer::kPassword}), SessionStatus::connected()},
      {"password cancelled: the text of a missing REMOTE_SSH_PASSWORD", password_or_ask(),
       password_question("Password for " + login() + ":"), cancel(),
       SessionStatus::failed("no SSH password: set REMOTE_SSH_PASSWORD")},
      {"wrong password", password_or_ask(), password_question("Password for " + login() + ":"),
       answer({"nope"}), SessionStatus::failed("Authentication failed")},
      {"passphrase answered", key_file(protected_key), passphrase_question,
       answer({SshdServer::kKeyPassphrase}), SessionStatus::connected()},
      {"wrong passphrase", key_file(protected_key), passphrase_question, answer({"nope"}),
       SessionStatus::failed(undecodable)},
      {"passphrase cancelled: the key-loading text", key_file(protected_key), passphrase_question, cancel(),
       SessionStatus::failed(undecodable)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SshSession session = start(c.credentials, {.can_prompt = true});
    const LoginPrompt prompt = wait_for_prompt(session);
    LoginPrompt expected = c.question;
    expected.id = prompt.id;
    expected.login = login();
    EXPECT_EQ(prompt, expected);
    // An open question is still part of connecting. Once the reply has settled the login, the
    // question must be gone whichever way it ended, which the last check of the loop covers.
    EXPECT_EQ(session.status(), SessionStatus::connecting());
    give(session, prompt, c.reply);
    EXPECT_EQ(status_after_setup(session), c.expected) << server_->log();
    EXPECT_EQ(session.pending_prompt(), std::nullopt);
  }
}

// A person may take longer than the setup limits allow a server: the clock stops meanwhile.
TEST_F(SshLoginTest, SetupLimitsPauseWhileAPersonAnswers) {
  start_server({});
  SshSession session =
      start(password_or_ask(), {.can_prompt = true, .limits = {milliseconds(1500), milliseconds(1500)}});
  const LoginPrompt prompt = wait_for_prompt(session);
  std::this_thread::sleep_for(milliseconds(2000));  // longer than both limits, on purpose
  // Both limits are 1500 ms and the pause was 2000 ms. Had either clock kept running, the session
  // would have failed about half a second ago instead of still connecting.
  EXPECT_EQ(session.status(), SessionStatus::connecting());
  give(session, prompt, answer({SshdServer::kPassword}));
  EXPECT_EQ(status_after_setup(session), SessionStatus::connected()) << server_->log();
}

TEST_F(SshLoginTest, DroppingTheHandleWhileAQuestionWaitsEndsTheThread) {
  start_server({});
  {
    SshSession session = start(password_or_ask(), {.can_prompt = true});
    // Only the waiting matters here; the prompt itself is not used. It makes sure the thread is
    // blocked on a person's answer, a wait with no end of its own, when the closing brace drops
    // the handle.
    wait_for_prompt(session);
  }
  EXPECT_TRUE(test_support::threads_end("remote-ssh", std::chrono::seconds(1)));
}

// sshd hangs up on a login that takes longer than its LoginGraceTime; the question must not
// outlive the connection it belongs to.
TEST_F(SshLoginTest, AQuestionGoesAwayWhenTheServerGivesUp) {
  start_server({.log_level = "VERBOSE", .extra_config = {}, .overrides = {"LoginGraceTime 2"}});
  SshSession session = start(password_or_ask(), {.can_prompt = true});
  // The question is left unanswered, so nothing is being sent when sshd hangs up after two
  // seconds. The session has to notice the closed connection while it waits for the person, and
  // say so in its status.
  wait_for_prompt(session);
  EXPECT_EQ(
      final_status(session),
      SessionStatus::failed("the server closed the connection while a login question waited for an answer"))
      << session.status().message;
  EXPECT_EQ(session.pending_prompt(), std::nullopt);
}

TEST_F(SshLoginTest, KeyboardInteractiveThroughPam) {
  start_server({.log_level = "VERBOSE",
                .extra_config = {"AuthenticationMethods keyboard-interactive"},
                .pam = PamLogin::Password});
  LoginPrompt pam_question;
  pam_question.kind = LoginPrompt::Kind::ServerQuestions;
  pam_question.fields = {{"Password: ", false}};
  struct Case {
    const char* name;
    SshCredentials credentials;
    std::optional<Reply> reply;  // the question is expected exactly when there is a reply
    SessionStatus expected;
  };
  const Case cases[] = {
      {"the profile's password answers the PAM round by itself", password(SshdServer::kPassword),
       std::nullopt, SessionStatus::connected()},
      {"a wrong profile password is refused, not retried", password("not the password"), std::nullopt,
       SessionStatus::failed("Authentication failed")},
      {"no password: the round is shown and answered", password_or_ask(), answer({SshdServer::kPassword}),
       SessionStatus::connected()},
      {"no password: the round is cancelled", password_or_ask(), cancel(),
       SessionStatus::failed("Login cancelled: the server's questions were not answered")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one server and its log keeps growing, so refusals are counted relative to
    // this value. For the wrong profile password it is 0 before and must be 1 after; a silent
    // retry would make it 2.
    const std::size_t refusals_before = count_of(server_->log(), "Failed keyboard-interactive/pam");
    SshSession session = start(c.credentials, {.can_prompt = true});
    if (c.reply) {
      const LoginPrompt prompt = wait_for_prompt(session);
      LoginPrompt expected = pam_question;
      expected.id = prompt.id;
      expected.login = login();
      EXPECT_EQ(prompt, expected);
      give(session, prompt, *c.reply);
    }
    EXPECT_EQ(status_after_setup(session), c.expected) << server_->log();
    // Selects the wrong profile password alone. The cancelled round fails as well, but it has a
    // reply, and no password was sent that the server could have refused.
    if (c.expected.state == SessionStatus::State::Failed && !c.reply) {
      ASSERT_TRUE(server_->wait_for_log("Failed keyboard-interactive/pam")) << server_->log();
      EXPECT_EQ(count_of(server_->log(), "Failed keyboard-interactive/pam"), refusals_before + 1)
          << "one refusal, no second try\n"
          << server_->log();
    }
  }
  EXPECT_NE(server_->log().find("Accepted keyboard-interactive/pam for remote-test"), std::string::npos)
      << server_->log();
}

// What PAM says about a refusal reaches the status; the password is still tried only once.
TEST_F(SshLoginTest, ARefusalSaysWhatTheServerSaid) {
  start_server({.log_level = "VERBOSE",
                .extra_config = {"AuthenticationMethods keyboard-interactive"},
                .pam = PamLogin::PasswordExplained});
  struct Case {
    const char* name;
    std::string password;
    SessionStatus expected;
  };
  const Case cases[] = {
      {"right password: the explanation is skipped", SshdServer::kPassword, SessionStatus::connected()},
      {"wrong password", "not the password",
       SessionStatus::failed("Authentication failed: " + std::string(SshdServer::kPamRefusal))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Started without the ability to prompt, on purpose: the explanation PAM sends must not be
    // taken for a question that needs a person, or even the right password would fail to log in.
    SshSession session = start(password(c.password), {});
    EXPECT_EQ(status_after_setup(session), c.expected) << session.status().message << "\n" << server_->log();
  }
}

TEST_F(SshLoginTest, PasswordThenOneTimeCode) {
  start_server({.log_level = "VERBOSE",
                .extra_config = {"AuthenticationMethods keyboard-interactive"},
                .pam = PamLogin::PasswordThenCode});
  struct Case {
    const char* name;
    bool right_code;
    SessionStatus expected;
  };
  const Case cases[] = {
      {"the current code", true, SessionStatus::connected()},
      {"a wrong code", false, SessionStatus::failed("Authentication failed")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SshSession session = start(password(SshdServer::kPassword), {.can_prompt = true});
    // The password round is answered from the profile; only the code is a person's to give.
    const LoginPrompt prompt = wait_for_prompt(session);
    EXPECT_EQ(prompt.kind, LoginPrompt::Kind::ServerQuestions);
    EXPECT_EQ(prompt.fields, (std::vector<PromptField>{{"Verification code: ", false}}));
    // Computed after the question has appeared, so the code belongs to the moment it is sent;
    // one-time codes expire with their time step. The wrong case sends letters, which can never
    // equal a code made of digits.
    auto code = SshdServer::current_totp();
    ASSERT_TRUE(code) << code.error();
    give(session, prompt, answer({c.right_code ? *code : "not-a-code"}));
    EXPECT_EQ(status_after_setup(session), c.expected) << server_->log();
  }
  // An embedder that cannot show questions fails at the code, naming why.
  SshSession session = start(password(SshdServer::kPassword), {.can_prompt = false});
  EXPECT_EQ(final_status(session),
            SessionStatus::failed("Authentication failed: the server asked questions that need a person to answer"));
}

TEST_F(SshLoginTest, PublicKeyThenKeyboardInteractive) {
  start_server({.log_level = "VERBOSE",
                .extra_config = {"AuthenticationMethods publickey,keyboard-interactive"},
                .pam = PamLogin::Password});
  // The key settles the first method, and no password is given for the second, so the PAM round
  // has to be shown to a person even though the profile logs in by key.
  SshSession session = start(key_file(server_->client_key(ClientKey::Ed25519)), {.can_prompt = true});
  const LoginPrompt prompt = wait_for_prompt(session);
  EXPECT_EQ(prompt.fields, (std::vector<PromptField>{{"Password: ", false}}));
  give(session, prompt, answer({SshdServer::kPassword}));
  EXPECT_EQ(status_after_setup(session), SessionStatus::connected()) << server_->log();
  EXPECT_NE(server_->log().find("Partial publickey for remote-test"), std::string::npos) << server_->log();
}

TEST_F(SshLoginTest, KeepalivesNoticeAServerThatStoppedAnswering) {
  start_server({});
  // At 200 ms, the 1500 ms pause below spans seven intervals. If answers were not counted, three
  // silent intervals would end this healthy session well before the pause is over.
  SshSession session = start(password(SshdServer::kPassword), {.keepalive = milliseconds(200)});
  ASSERT_EQ(status_after_setup(session), SessionStatus::connected()) << server_->log();
  // A live but idle server answers every keepalive: many intervals pass without harm.
  std::this_thread::sleep_for(milliseconds(1500));
  EXPECT_EQ(session.status(), SessionStatus::connected());

  ASSERT_TRUE(server_->freeze());
  const auto frozen_at = std::chrono::steady_clock::now();
  // Nothing closes the connection here, so the session can learn of the frozen server only from
  // keepalives that go unanswered. Three intervals of 200 ms come to about 600 ms, and the
  // five-second bound below leaves room for a slow machine.
  EXPECT_EQ(final_status(session), SessionStatus::failed("Connection lost: the server stopped answering"));
  // Three unanswered intervals, give or take one: not the hour of the inactivity limit.
  EXPECT_LT(std::chrono::steady_clock::now() - frozen_at, std::chrono::seconds(5));
  ASSERT_TRUE(server_->thaw());
}

}  // namespace
}  // namespace remote::ssh
