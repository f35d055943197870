#pragma once
// What an outside caller needs, in plain JSON: the catalogue, and invoking one action of it by
// resource id and action id with arguments. A control socket or a command-line client is a
// thin layer over these two calls.
#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/actions/action_args.hpp"
#include "platform/actions/action_error.hpp"
#include "platform/actions/context.hpp"
#include "platform/actions/executor.hpp"
#include "platform/actions/registry.hpp"
#include "platform/actions/resource.hpp"

namespace varn_actions::gateway {

// The application's runner for operations; its answer is the invocation's result.
using OperationRunner = std::function<std::expected<nlohmann::json, ActionError>(const EncodedAction&)>;

struct InvokeTargets {
  const registry::Registry& registry;
  varn_doc::Document& document;
  executor::Transport& transport;
  OperationRunner run_operation;
  std::optional<context::ActionContext> context;
};

// Every resource with its actions: ids, labels, descriptions, input schema, payload type and
// operation kind, contract effects, the destructive mark and availability.
nlohmann::json describe_catalogue(const std::vector<resource::Resource>& resources);

// Finds the action, refuses it when unavailable, builds its payload from the arguments
// (checking an operation's kind), then applies a typed action to the document or hands an
// operation to the runner.
std::expected<nlohmann::json, ActionError> invoke(const std::vector<resource::Resource>& resources,
                                                  std::string_view resource_id, std::string_view action_id,
                                                  const params::ActionArgs& args, InvokeTargets targets);

// {"ok": true, "result": ...} or {"ok": false, "error": {"code", "message"[, "reason_code"]}}.
nlohmann::json outcome_json(const std::expected<nlohmann::json, ActionError>& outcome);

}  // namespace varn_actions::gateway
