#pragma once
// The toolkit's record of typed actions dispatched while a binding is active: each one with the
// document heads before and after it, so a history view or an undo step can name exactly which
// changes an action made.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/actions/context.hpp"
#include "platform/actions/encoded_action.hpp"
#include "platform/doc/document.hpp"

namespace varn_ui::bound_dispatch {

struct TypedActionRecord {
  varn_actions::EncodedAction action;
  std::vector<varn_doc::ChangeHash> heads_before;
  std::vector<varn_doc::ChangeHash> heads_after;
  std::vector<std::uint8_t> actor;  // the replica that made the change
  std::optional<varn_actions::context::ActionContext> context;
};

class Binding {
 public:
  const std::vector<TypedActionRecord>& journal() const { return journal_; }
  void record(TypedActionRecord record) { journal_.push_back(std::move(record)); }

 private:
  std::vector<TypedActionRecord> journal_;
};

// The heads to record before a typed action: the document's heads while a binding is active,
// nothing otherwise.
std::optional<std::vector<varn_doc::ChangeHash>> typed_action_before(const Binding* binding,
                                                                     const varn_doc::Document& document);

void report_typed_action(Binding& binding, TypedActionRecord record);

}  // namespace varn_ui::bound_dispatch
