/*
 * Logs an SSH session in with the profile's password or key, asking the user where something is
 * missing. It first tries "none", which also makes the server say which methods it takes, then
 * runs one method at a time until the server is satisfied, refuses, or wants something this client
 * cannot give. Requests to the server go through drive_auth, which separates libssh errors from
 * the server's verdicts; questions to the user go through ask. Across methods the login remembers
 * what it has tried, which key got in and what the server last said, and from these it builds the
 * text returned on success or failure.
 */
#include "remote/ssh/ssh_authentication.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <memory>
#include <optional>
#include <span>

#include "remote/ssh/host_key_identity.hpp"
#include "remote/ssh/libssh_handles.hpp"
#include "remote/ssh/session_runtime.hpp"
#include "remote/ssh/ssh_agent.hpp"
#include "remote/ssh/store_file.hpp"

namespace remote::ssh {
namespace {

// The methods this client can carry out. kMethodNames knows more, so that an error can also name
// the ones it cannot.
enum class Method { PublicKey, KeyboardInteractive, Password };

struct MethodName {
  unsigned bit;
  const char* name;
};

// In OpenSSH's order of preference, which is also the order we name them in.
constexpr std::array kMethodNames{
    MethodName{SSH_AUTH_METHOD_GSSAPI_MIC, "gssapi-with-mic"},
    MethodName{SSH_AUTH_METHOD_HOSTBASED, "hostbased"},
    MethodName{SSH_AUTH_METHOD_PUBLICKEY, "publickey"},
    MethodName{SSH_AUTH_METHOD_INTERACTIVE, "keyboard-interactive"},
    MethodName{SSH_AUTH_METHOD_PASSWORD, "password"},
};

// Gives libssh's mask bit, so a method can be tested against the list from ssh_userauth_list. The
// 0 after the switch matches no list.
unsigned bit_of(Method method) {
  switch (method) {
    case Method::PublicKey:
      return SSH_AUTH_METHOD_PUBLICKEY;
    case Method::KeyboardInteractive:
      return SSH_AUTH_METHOD_INTERACTIVE;
    case Method::Password:
      return SSH_AUTH_METHOD_PASSWORD;
  }
  return 0;
}

// The bits for publickey and password give "publickey, password", in table order. Bits without a
// table entry are left out, and the fallback text stands in when no name remains.
std::string names_of(unsigned methods) {
  std::string text;
  for (const auto& entry : kMethodNames) {
    if ((methods & entry.bit) != 0) {
      text += (text.empty() ? "" : ", ") + std::string(entry.name);
    }
  }
  return text.empty() ? "nothing this client offers" : text;
}

std::string name_of(Method method) {
  for (const auto& entry : kMethodNames) {
    if (entry.bit == bit_of(method)) {
      return entry.name;
    }
  }
  return "?";
}

LoginPrompt question(LoginPrompt::Kind kind, std::vector<PromptField> fields = {}) {
  LoginPrompt prompt;
  prompt.kind = kind;
  prompt.fields = std::move(fields);
  return prompt;
}

// One line, without the line breaks PAM puts between and after its messages.
std::string trimmed(std::string_view text) {
  // A break becomes one space, unless the line is empty or already ends in a space:
  // "Denied.\r\nBye\n" turns into "Denied. Bye".
  std::string line;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      if (!line.empty() && line.back() != ' ') {
        line += ' ';
      }
    } else {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') {
    line.pop_back();
  }
  return line;
}

// True for a hidden "Password: " in any letter case, false for "Verification code: " or for a
// question whose answer is echoed. The lambda takes unsigned char because tolower is undefined for
// negative values.
bool is_password_question(std::string_view prompt, bool echo) {
  std::string lower(prompt);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return !echo && lower.find("password") != std::string::npos;
}

// libssh asks this when a key file turns out to be encrypted and no passphrase was given. We
// never read a terminal: we only note that a passphrase is needed.
int note_passphrase_needed(const char*, char*, size_t, int, int, void* needed) {
  *static_cast<bool*>(needed) = true;
  // A failure makes the import stop instead of trying to decrypt; load_key then sees the flag and
  // can ask the user.
  return -1;
}

std::string key_load_error(const std::filesystem::path& path, int result) {
  if (result == SSH_EOF) {
    // libssh reports a file it could not open as end-of-file; the operating system knows why.
    struct stat status {};
    // stat needs no read permission on the file itself. A missing file therefore gives its own
    // error here, while a file that stat can see but libssh could not open is reported as a
    // permission problem.
    const int error = ::stat(path.c_str(), &status) != 0 ? errno : EACCES;
    return os_error_text(error);
  }
  return "the key cannot be decoded; it is malformed, in an unsupported format, or its passphrase is wrong";
}

// The state of one login. It keeps a reference to the context, which must outlive it.
class Login {
 public:
  explicit Login(LoginContext& context) : c_(context) {}

  std::expected<std::string, std::string> run() {
    // Needed even when the server will surely refuse: libssh knows the server's method list only
    // after a first request has been answered.
    auto none = drive_auth([&] { return ssh_userauth_none(c_.session, nullptr); });
    if (!none) {
      return std::unexpected(none.error());
    }
    if (*none == SSH_AUTH_SUCCESS) {
      return std::string("The server asked for no credentials");
    }
    unsigned offered = static_cast<unsigned>(ssh_userauth_list(c_.session, nullptr));
    std::optional<Method> method = first_method(offered);
    if (!method) {
      return std::unexpected("Authentication failed: the server takes only " + names_of(offered));
    }
    std::string completed;  // the methods that already succeeded partially
    // Runs at most three times: each method that returns a verdict is marked in done_, and
    // next_method skips marked ones.
    for (;;) {
      auto answer = run_method(*method);
      if (!answer) {
        return std::unexpected(answer.error());
      }
      done_ |= bit_of(*method);
      if (*answer == SSH_AUTH_SUCCESS) {
        // Empty after a password-only login. A key accepted earlier as a partial success is still
        // named here when a later method completes the login.
        return note_;
      }
      // Errors have already returned above, so what is left is a refusal. After an earlier partial
      // success the message says how far the login got, for example "Authentication failed after
      // publickey: the server still wanted password".
      if (*answer != SSH_AUTH_PARTIAL) {
        if (!completed.empty()) {
          return std::unexpected("Authentication failed after " + completed + ": the server still wanted " +
                                 names_of(offered));
        }
        if (*method == Method::PublicKey) {
          return std::unexpected("Authentication failed: no key was accepted");
        }
        // server_said_ is filled by keyboard-interactive rounds, so a plain password refusal has
        // no reason to add.
        return std::unexpected(server_said_.empty() ? "Authentication failed"
                                                    : "Authentication failed: " + server_said_);
      }
      completed += (completed.empty() ? "" : ", ") + name_of(*method);
      // Read again because the server sends a new list with a partial success; the old one may
      // still contain what has just been done.
      offered = static_cast<unsigned>(ssh_userauth_list(c_.session, nullptr));
      method = next_method(offered);
      if (!method) {
        return std::unexpected("Authentication failed after " + completed + ": the server still wanted " +
                               names_of(offered));
      }
    }
  }

 private:
  // Hands the libssh call to drive as a callable, with SSH_AUTH_AGAIN as the result that means
  // "not finished yet". SSH_AUTH_ERROR becomes an error text, so callers can treat a value as the
  // server's verdict or, for keyboard-interactive, as SSH_AUTH_INFO.
  template <class Step>
  std::expected<int, std::string> drive_auth(Step&& step) {
    auto answer = drive(c_.session, SSH_AUTH_AGAIN, c_.setup, std::forward<Step>(step));
    if (answer && *answer == SSH_AUTH_ERROR) {
      return std::unexpected(library_error(c_.session));
    }
    return answer;
  }

  bool public_key_profile() const {
    return std::holds_alternative<SshCredentials::PublicKey>(c_.request.credentials.method);
  }

  // The profile's own method starts; a password profile takes the plain password method when
  // the server has it, else keyboard-interactive (a PAM "Password:" round).
  std::optional<Method> first_method(unsigned offered) const {
    static constexpr Method kKeyProfile[] = {Method::PublicKey};
    static constexpr Method kPasswordProfile[] = {Method::Password, Method::KeyboardInteractive};
    const std::span<const Method> preference = public_key_profile()
                                                   ? std::span<const Method>(kKeyProfile)
                                                   : std::span<const Method>(kPasswordProfile);
    // The order of the preference list decides, not the server's. With a password profile, a
    // server offering just keyboard-interactive gets the second entry; one offering just publickey
    // gets nothing, and run() reports what it takes.
    for (Method method : preference) {
      if ((offered & bit_of(method)) != 0) {
        return method;
      }
    }
    return std::nullopt;
  }

  // After a partial success: the next listed method we have not done yet, OpenSSH's order.
  std::optional<Method> next_method(unsigned offered) const {
    // Keyboard-interactive comes before password here, the reverse of how a password profile
    // starts. After a partly accepted key, a server listing both gets keyboard-interactive. A key
    // profile can thus reach password(), which has to ask the user.
    for (Method method : {Method::PublicKey, Method::KeyboardInteractive, Method::Password}) {
      if ((offered & bit_of(method)) != 0 && (done_ & bit_of(method)) == 0) {
        if (method == Method::PublicKey && !public_key_profile()) {
          continue;  // a password profile has no key to offer
        }
        return method;
      }
    }
    return std::nullopt;
  }

  std::expected<int, std::string> run_method(Method method) {
    switch (method) {
      case Method::PublicKey:
        return public_key();
      case Method::KeyboardInteractive:
        return keyboard_interactive();
      case Method::Password:
        return password();
    }
    return std::unexpected("unknown login method");
  }

  // Returns a reference so the secret is not copied. A key profile has no password, and the static
  // empty optional gives the reference something that outlives the call.
  const std::optional<SecretString>& profile_password() const {
    static const std::optional<SecretString> none;
    const auto* password = std::get_if<SshCredentials::Password>(&c_.request.credentials.method);
    return password != nullptr ? password->password : none;
  }

  // The asker must exist; callers check that first. They read the answers by position, so they
  // rely on one answer per field of the prompt. The wait also gets the owner-gone signal and the
  // session's socket, whose events come back as owner_gone and server_gone.
  std::expected<std::vector<SecretString>, PromptAsker::NoAnswer> ask(LoginPrompt prompt) {
    return c_.setup.paused(
        [&] { return c_.asker->ask(std::move(prompt), c_.setup.owner_gone(), ssh_get_fd(c_.session)); });
  }

  // The caller's own text is used just for a cancelled question, where it says what is now
  // missing; the other reasons read the same for every question.
  static std::string no_answer_text(PromptAsker::NoAnswer why, std::string cancelled_text) {
    switch (why) {
      case PromptAsker::NoAnswer::cancelled:
        return cancelled_text;
      case PromptAsker::NoAnswer::owner_gone:
        return "the session was ended";
      case PromptAsker::NoAnswer::server_gone:
        return "the server closed the connection while a login question waited for an answer";
      case PromptAsker::NoAnswer::system:
        break;
    }
    return "cannot wait for the answer to a login question";
  }

  std::expected<int, std::string> password() {
    // Holds a typed password until the function returns, because secret points into it while
    // drive_auth runs. A password from the profile is used in place instead.
    std::optional<SecretString> asked;
    const SecretString* secret = profile_password() ? &*profile_password() : nullptr;
    if (secret == nullptr) {
      // Used both when there is nobody to ask and when the user cancels: in either case no
      // password was found.
      const std::string missing = "no SSH password: set REMOTE_SSH_PASSWORD";
      if (c_.asker == nullptr) {
        return std::unexpected(missing);
      }
      auto answers =
          ask(question(LoginPrompt::Kind::Password, {{"Password for " + c_.asker->login() + ":", false}}));
      if (!answers) {
        return std::unexpected(no_answer_text(answers.error(), missing));
      }
      asked = std::move(answers->front());
      secret = &*asked;
    }
    // The null user name makes libssh use the one set in the session's options.
    return drive_auth([&] { return ssh_userauth_password(c_.session, nullptr, secret->c_str()); });
  }

  // ssh_userauth_kbdint both starts the exchange and, when called again, sends the answers set
  // since the last round. SSH_AUTH_INFO means the server has questions; another result is the
  // final verdict and leaves the loop.
  std::expected<int, std::string> keyboard_interactive() {
    bool password_given = false;
    for (;;) {
      auto answer = drive_auth([&] { return ssh_userauth_kbdint(c_.session, nullptr, nullptr); });
      if (!answer || *answer != SSH_AUTH_INFO) {
        return answer;
      }
      const int count = ssh_userauth_kbdint_getnprompts(c_.session);
      if (count <= 0) {
        // An empty round wants an empty reply. sshd sends one when PAM has finished, carrying
        // PAM's messages ("Password expired", why an answer was refused) as its instruction:
        // kept, so that a refusal can say what the server said.
        if (const char* said = ssh_userauth_kbdint_getinstruction(c_.session);
            said != nullptr && *said != '\0') {
          server_said_ = trimmed(said);
        }
        continue;
      }
      LoginPrompt prompt = question(LoginPrompt::Kind::ServerQuestions);
      prompt.name = ssh_userauth_kbdint_getname(c_.session);
      prompt.instruction = ssh_userauth_kbdint_getinstruction(c_.session);
      for (int i = 0; i < count; ++i) {
        char echo = 0;
        const char* text = ssh_userauth_kbdint_getprompt(c_.session, static_cast<unsigned>(i), &echo);
        // The echo flag travels with the text, so the asker can tell a hidden answer from a
        // visible one.
        prompt.fields.push_back({text != nullptr ? text : "", echo != 0});
      }
      // The usual PAM form: one hidden question about the password. Answered once, never
      // again: a second such round means the first answer was wrong.
      if (count == 1 && is_password_question(prompt.fields[0].text, prompt.fields[0].echo) &&
          !password_given && profile_password()) {
        // If the same question comes back, it goes to the user below, or ends the login when there
        // is no asker, instead of sending the refused password again.
        password_given = true;
        if (ssh_userauth_kbdint_setanswer(c_.session, 0, profile_password()->c_str()) < 0) {
          return std::unexpected(library_error(c_.session));
        }
        continue;
      }
      if (c_.asker == nullptr) {
        return std::unexpected(
            "Authentication failed: the server asked questions that need a person to answer");
      }
      auto answers = ask(std::move(prompt));
      if (!answers) {
        return std::unexpected(
            no_answer_text(answers.error(), "Login cancelled: the server's questions were not answered"));
      }
      // setanswer just stores the answers; the next pass of the loop sends the whole round, so all
      // of them must be set before it.
      for (int i = 0; i < count; ++i) {
        if (ssh_userauth_kbdint_setanswer(c_.session, static_cast<unsigned>(i),
                                          (*answers)[static_cast<std::size_t>(i)].c_str()) < 0) {
          return std::unexpected(library_error(c_.session));
        }
      }
    }
  }

  // Tries the agent first and falls back to the key file only after a refusal: success, partial
  // success and errors return at once. With neither configured the result is a refusal. std::get
  // relies on first_method and next_method choosing publickey for key profiles alone.
  std::expected<int, std::string> public_key() {
    const auto& credentials = std::get<SshCredentials::PublicKey>(c_.request.credentials.method);
    if (credentials.agent_socket) {
      auto answer = agent_keys(*credentials.agent_socket);
      if (!answer || *answer != SSH_AUTH_DENIED) {
        return answer;
      }
    }
    if (credentials.key_path) {
      return key_file(*credentials.key_path, credentials.passphrase);
    }
    return SSH_AUTH_DENIED;
  }

  // Every key of the agent, each offered once, in the agent's order (libssh's walk). An agent
  // that cannot be reached is no agent: the key file is still tried.
  std::expected<int, std::string> agent_keys(const std::filesystem::path& socket) {
    auto identities = list_agent_identities(socket);
    // An agent without keys is treated the same way as an unreachable one, and no gate is made for
    // it.
    if (!identities || identities->empty()) {
      return SSH_AUTH_DENIED;
    }
    // The gate must live until signed_with() has been read below; its thread answers libssh during
    // ssh_userauth_agent.
    auto gate = AgentGate::open(socket, std::move(*identities));
    if (!gate) {
      return std::unexpected("ssh-agent: " + gate.error());
    }
    // Ownership leaves the gate here. From this point exactly one side closes the descriptor:
    // libssh if it accepts it, otherwise the close below.
    const int libssh_end = (*gate)->release_libssh_end();
    if (ssh_set_agent_socket(c_.session, libssh_end) != SSH_OK) {
      ::close(libssh_end);  // libssh did not take it
      return std::unexpected(library_error(c_.session));
    }
    auto answer = drive_auth([&] { return ssh_userauth_agent(c_.session, nullptr); });
    // Includes a partial success, so the key is remembered even if another method has to follow.
    if (answer && *answer != SSH_AUTH_DENIED) {
      // libssh asks for a signature only with the key the server took.
      if (auto key = (*gate)->signed_with()) {
        note_ = "Logged in with the agent's key " + describe_agent_key(*key);
      }
    }
    return answer;
  }

  std::expected<int, std::string> key_file(const std::filesystem::path& path,
                                           const std::optional<SecretString>& passphrase) {
    // A key file that cannot be loaded ends the login with its own message, unlike an unreachable
    // agent, which counts as a refusal.
    auto key = load_key(path, passphrase);
    if (!key) {
      return std::unexpected(key.error());
    }
    // For RSA keys libssh signs with the best of rsa-sha2-512, rsa-sha2-256 and ssh-rsa that the
    // server lists in server-sig-algs, and with ssh-rsa when it lists none.
    auto answer = drive_auth([&] { return ssh_userauth_publickey(c_.session, nullptr, key->get()); });
    if (answer && *answer != SSH_AUTH_DENIED) {
      // The identity is an addition for the status line; if it cannot be worked out, the path
      // alone is shown and the login still counts.
      auto identity = host_key_identity(key->get());
      note_ = "Logged in with the key " + path.string() +
              (identity ? " (" + spelled(*identity) + ")" : "");
    }
    return answer;
  }

  // First tries with the passphrase the profile has, if any. The user is asked just when none was
  // given, the callback reported an encrypted key and an asker exists; a wrong passphrase from the
  // profile is therefore an error at once.
  std::expected<KeyHandle, std::string> load_key(const std::filesystem::path& path,
                                                 const std::optional<SecretString>& passphrase) {
    bool needs_passphrase = false;
    ssh_key raw = nullptr;
    int result = ssh_pki_import_privkey_file(path.c_str(), passphrase ? passphrase->c_str() : nullptr,
                                             note_passphrase_needed, &needs_passphrase, &raw);
    if (result != SSH_OK && !passphrase && needs_passphrase && c_.asker != nullptr) {
      // Built from the first attempt's result, so cancelling reports the same load error as having
      // nobody to ask.
      const std::string cancelled = "load key " + path.string() + ": " + key_load_error(path, result);
      auto answers = ask(
          question(LoginPrompt::Kind::KeyPassphrase, {{"Passphrase for key " + path.string() + ":", false}}));
      if (!answers) {
        return std::unexpected(no_answer_text(answers.error(), cancelled));
      }
      // One more attempt with the typed passphrase. If it fails too, the check below reports it
      // without asking again.
      result = ssh_pki_import_privkey_file(path.c_str(), answers->front().c_str(), note_passphrase_needed,
                                           &needs_passphrase, &raw);
    }
    if (result != SSH_OK) {
      return std::unexpected("load key " + path.string() + ": " + key_load_error(path, result));
    }
    // raw is set once the import has succeeded; from here the handle owns the key.
    return KeyHandle(raw);
  }

  LoginContext& c_;
  // Mask bits, as from bit_of, of the methods that have already returned a verdict.
  unsigned done_ = 0;
  // The success text of the last accepted key, returned by run().
  std::string note_;
  std::string server_said_;  // the last message of the server's keyboard-interactive rounds
};

}  // namespace

// Uses a new Login per call, so no tried methods or server messages carry over from an earlier
// attempt.
std::expected<std::string, std::string> authenticate(LoginContext& context) {
  return Login(context).run();
}

}  // namespace remote::ssh
