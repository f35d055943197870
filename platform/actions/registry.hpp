#pragma once
// The registry of what a caller may send: typed actions (decoded, then applied to the document
// by their handler) and operation types (performed by the application; the registry only knows
// how to tell an operation's kind).
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/actions/action_error.hpp"
#include "platform/actions/encoded_action.hpp"
#include "platform/actions/resource.hpp"

namespace varn_doc {
class Document;
}

namespace varn_actions::registry {

// A decoded action, ready to change the document.
using PreparedAction = std::function<std::expected<void, std::string>(varn_doc::Document&)>;

template <class T>
struct TypedHandler {
  std::function<std::expected<T, std::string>(std::string_view payload)> decode;
  std::function<std::expected<void, std::string>(varn_doc::Document&, const T&)> apply;
};

using OperationKindOf =
    std::function<std::expected<resource::OperationKind, std::string>(std::string_view payload)>;

class Registry {
 public:
  template <class T>
  std::expected<void, ActionError> register_typed(std::string type_name, TypedHandler<T> handler) {
    auto prepare = [handler = std::move(handler)](
                       std::string_view payload) -> std::expected<PreparedAction, std::string> {
      auto value = handler.decode(payload);
      if (!value) {
        return std::unexpected(std::move(value.error()));
      }
      return [apply = handler.apply, value = std::move(*value)](varn_doc::Document& document) {
        return apply(document, value);
      };
    };
    return add_typed(std::move(type_name), std::move(prepare));
  }

  std::expected<void, ActionError> register_operation_type(std::string type_name, OperationKindOf kind_of);

  bool handles_typed(std::string_view type_name) const { return typed_.contains(type_name); }
  bool handles_operation(std::string_view type_name) const { return operations_.contains(type_name); }

  // Decodes a typed action without touching any document.
  std::expected<PreparedAction, ActionError> prepare(const EncodedAction& action) const;
  // The kind of a registered operation.
  std::expected<resource::OperationKind, ActionError> operation_kind(const EncodedAction& action) const;

 private:
  using Prepare = std::function<std::expected<PreparedAction, std::string>(std::string_view)>;
  std::expected<void, ActionError> add_typed(std::string type_name, Prepare prepare);

  std::map<std::string, Prepare, std::less<>> typed_;
  std::map<std::string, OperationKindOf, std::less<>> operations_;
};

}  // namespace varn_actions::registry
