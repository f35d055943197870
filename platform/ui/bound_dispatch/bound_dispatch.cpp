/*
 * Takes the document heads before a typed action and appends the finished record to the binding's
 * journal; without a binding the heads are not read.
 */
#include "platform/ui/bound_dispatch/bound_dispatch.hpp"

namespace varn_ui::bound_dispatch {

std::optional<std::vector<varn_doc::ChangeHash>> typed_action_before(const Binding* binding,
                                                                     const varn_doc::Document& document) {
  if (binding == nullptr) {
    return std::nullopt;
  }
  return document.heads();
}

void report_typed_action(Binding& binding, TypedActionRecord record) {
  binding.record(std::move(record));
}

}  // namespace varn_ui::bound_dispatch
