#pragma once
// The catalogue the application publishes: the list resource, one resource per stored
// connection, and the live session's resource. Rebuilt from scratch at every call.
#include <optional>
#include <string>
#include <vector>

#include "platform/actions/resource.hpp"
#include "platform/base/uuid.hpp"
#include "platform/doc/document.hpp"
#include "remote/ssh/host_key_problem.hpp"

namespace remote::actions {

// What the catalogue needs to know about the live session, so it does not depend on the
// session classes. Given only while the session's connection is still in the in-memory list.
struct SessionSummary {
  varn_base::Uuid connection_id{};
  std::string connection_name{};
  bool connected_ssh_terminal = false;
  std::optional<ssh::HostKeyProblem> host_key_problem{};
};

std::vector<varn_actions::resource::Resource> action_resources(const varn_doc::Document& document,
                                                               const std::optional<SessionSummary>& session);

}  // namespace remote::actions
