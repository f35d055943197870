#pragma once
// The apply step of the typed action "remote.action": one RemoteAction onto the connection
// document. Always succeeds; where there is nothing to change, nothing changes.
#include <expected>
#include <string>

#include "platform/doc/document.hpp"
#include "remote/actions/remote_action.hpp"

namespace remote::actions {

std::expected<void, std::string> apply_remote_action(varn_doc::Document& document,
                                                     const RemoteAction& action);

}  // namespace remote::actions
