#pragma once
// The real `remote` program in a real window under Xvfb, with its own store, home and control
// socket, live sessions allowed and the in-process device fabric serving one device; driven
// only through remote-ctl and read back through remote-ctl and remote-doc, as a user's script
// would. Every process a test starts is stopped and reaped at its end, whatever happened, and
// the fixture then checks that the test process has no child left.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/tool_run.hpp"
#include "tests/remote/app/window/program_window.hpp"
#include "tests/support/access_tree.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/sshd/sshd_server.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/xvfb/xvfb_server.hpp"
#include "tests/support/xvnc/xvnc_server.hpp"

namespace remote::e2e {

using nlohmann::json;
using namespace std::chrono_literals;
using test_support::find_node;
using test_support::node_with_id;
using test_support::node_with_key;
using test_support::node_with_name;
using test_support::terminal_rows;
using test_support::text_of;

inline constexpr const char* kVncPassword = "e2e-vnc";
// The device the in-process fabric serves: a valid Ed25519 public key (RFC 8032, test 1).
inline constexpr const char* kLoopbackDevice =
    "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

// One control of the connection form: pressed when it has no text, set to the text otherwise.
struct FormStep {
  std::string control;
  std::optional<std::string> text{};
};

class DrivenProgram : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  ToolRun remote_ctl(std::vector<std::string> arguments, std::chrono::milliseconds timeout = 30s);
  // remote-ctl must exit 0; otherwise the error carries the command, its status and stderr.
  std::expected<void, std::string> ctl(std::vector<std::string> arguments);
  // The same, and its standard output parsed as JSON.
  std::expected<json, std::string> ctl_json(std::vector<std::string> arguments);
  std::expected<json, std::string> status() { return ctl_json({"status"}); }
  std::expected<json, std::string> tree() { return ctl_json({"tree"}); }
  // `remote-ctl wait --id ID` or `--name TEXT`.
  std::expected<void, std::string> wait_for(const std::string& option, const std::string& wanted,
                                            int seconds = 20);

  // Reads again until `holds` accepts what was read, for up to `limit`; the error shows the
  // last reading.
  std::expected<json, std::string> poll(const std::function<std::expected<json, std::string>()>& read,
                                        const std::function<bool(const json&)>& holds,
                                        const std::string& what, std::chrono::milliseconds limit = 20s);
  // The "connections" of `remote-doc dump` on the program's store.
  std::expected<json, std::string> stored_connections();
  // The store holds exactly one connection, whose members include `expected`.
  std::expected<void, std::string> store_holds_only(const json& expected);
  // The stored connection with this id once `holds` accepts it.
  std::expected<json, std::string> stored_connection(const std::string& id,
                                                     const std::function<bool(const json&)>& holds,
                                                     const std::string& what);

  // Opens the new-connection form, goes through `steps`, saves and returns the new profile's id
  // (selected on the list, and found in the store).
  std::expected<std::string, std::string> save_new_profile(const std::vector<FormStep>& steps,
                                                           const std::string& name);
  // Presses the row's Connect and confirms the dialog; the session page of `id` is shown.
  std::expected<void, std::string> connect_through_dialog(const std::string& id, const std::string& name);
  // Waits for the session to be connected (the status text in the tree, then `status`).
  std::expected<void, std::string> wait_until_connected(const std::string& id);
  // Presses Disconnect; the list is shown and no session is left.
  std::expected<void, std::string> disconnect_to_list();

  // The live surface node of the session page (its role, name and, for a terminal, its text).
  std::expected<json, std::string> session_surface();
  std::expected<app::window_testing::Picture, std::string> capture() { return program_->capture(); }
  std::string program_errors() const { return program_ ? program_->errors() : std::string(); }

  // Peers a test starts; stopped after the program, before the leftover check.
  std::unique_ptr<test_support::SshdServer> sshd_;
  std::unique_ptr<test_support::XvncServer> xvnc_;

 private:
  // The program traces every frame on its standard output (a pipe): read it, so that a long
  // session never fills the pipe and blocks the window.
  void drain_frame_trace();

  test_support::TempDir home_;
  test_support::ScopedEnv control_socket_{"REMOTE_CONTROL_SOCKET", (home_ / "control.sock").string()};
  test_support::ScopedEnv live_sessions_{"REMOTE_LIVE_SESSIONS", ""};
  test_support::ScopedEnv ssh_password_{"REMOTE_SSH_PASSWORD", test_support::SshdServer::kPassword};
  test_support::ScopedEnv vnc_password_{"REMOTE_VNC_PASSWORD", kVncPassword};
  test_support::ScopedEnv devices_{"REMOTE_LOOPBACK_DEVICES", kLoopbackDevice};
  // Host keys are pinned in the default place under the private home; no key file, no syncing.
  test_support::ScopedEnv known_hosts_{"REMOTE_SSH_KNOWN_HOSTS", std::nullopt};
  test_support::ScopedEnv ssh_key_{"REMOTE_SSH_KEY", std::nullopt};
  test_support::ScopedEnv sync_folder_{"REMOTE_SYNC_DIR", std::nullopt};
  std::optional<test_support::XvfbServer> xvfb_;
  std::optional<app::window_testing::ProgramWindow> program_;
};

// The members of `expected` whose values differ in `stored`, as "name: stored ≠ expected"; empty
// when all agree.
std::string mismatches(const json& stored, const json& expected);

}  // namespace remote::e2e
