// The summary a control client's "status" request answers: the page, the selected connection
// and the session's state with its message.
#include "platform/base/overloaded.hpp"
#include "remote/app/remote_app.hpp"

namespace remote::app {
namespace {

const char* state_text(session::SessionStatus::State state) {
  using State = session::SessionStatus::State;
  switch (state) {
    case State::Connecting:
      return "connecting";
    case State::Connected:
      return "connected";
    case State::Closed:
      return "closed";
    case State::Unavailable:
      return "unavailable";
    case State::Failed:
      return "failed";
  }
  return "unknown";
}

}  // namespace

nlohmann::json RemoteApp::control_status() const {
  nlohmann::json status;
  status["page"] = std::visit(varn_base::Overloaded{
                                  [](const page::List&) { return "list"; },
                                  [](const page::Form& form) { return form.editing ? "edit" : "new"; },
                                  [](const page::Session&) { return "session"; },
                              },
                              state_.page);
  const auto& selected = state_.selected_connection;
  status["selected"] = selected ? nlohmann::json(selected->to_string()) : nlohmann::json();
  if (const auto* on_page = std::get_if<page::Session>(&state_.page)) {
    status["connection"] = on_page->connection.to_string();
  }
  // The grid the terminal has: the running shell's, or the one a new shell would start with.
  const LiveSession* session = active_session();
  if (const auto* ssh = session != nullptr ? std::get_if<ssh::SshSession>(session) : nullptr) {
    status["terminal"] = {{"columns", ssh->terminal().columns()}, {"rows", ssh->terminal().row_count()}};
  } else {
    status["terminal"] = {{"columns", state_.terminal_size.columns}, {"rows", state_.terminal_size.rows}};
  }
  if (const auto current = session_status()) {
    status["session"] = {{"state", state_text(current->state)}, {"message", current->message}};
  } else {
    status["session"] = nullptr;
  }
  return status;
}

}  // namespace remote::app
