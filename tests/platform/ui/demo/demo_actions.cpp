/*
 * Registers the demo's note action and operation type with the application's registry, and
 * describes one resource that offers them. The two halves meet in the encoded payload:
 * demo_resources writes it and the decoders given to the registry read it back, so both must agree
 * on its name and JSON form. An operation travels as one of two fixed quoted strings, a note as
 * its text in a JSON string that is stored at the document root. Failed registrations are reported
 * on stderr and the caller carries on.
 */
#include "tests/platform/ui/demo/demo_actions.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/doc/document.hpp"

namespace varn_ui::demo {
namespace {

using varn_actions::EncodedAction;
using varn_actions::resource::ActionSpec;
using varn_actions::resource::OperationKind;
using varn_actions::resource::Resource;

EncodedAction encoded(DemoOperation operation) {
  return {std::string(demo_operation), operation == DemoOperation::ToggleRail ? "\"ToggleRail\"" : "\"CountToThree\""};
}

}  // namespace

// Compares the raw bytes, with the JSON quotes as part of the text, so ToggleRail without quotes
// or with a space around it is refused.
std::expected<DemoOperation, std::string> decode_demo_operation(std::string_view payload) {
  if (payload == "\"ToggleRail\"") {
    return DemoOperation::ToggleRail;
  }
  if (payload == "\"CountToThree\"") {
    return DemoOperation::CountToThree;
  }
  return std::unexpected("unknown demo operation " + std::string(payload));
}

void register_demo_actions(app::App& app) {
  varn_actions::registry::Registry* registry = app.action_registry_mut();
  if (registry == nullptr) {
    std::fputs("demo: no action registry to register on\n", stderr);
    return;
  }
  auto typed = registry->register_typed<std::string>(
      std::string(note_action),
      {.decode = [](std::string_view payload) -> std::expected<std::string, std::string> {
         // With exceptions turned off, malformed input yields a discarded value, which is not a
         // string either. One check therefore refuses both {nope and 3.
         const auto text = nlohmann::json::parse(payload, nullptr, false);
         if (!text.is_string()) {
           return std::unexpected(std::string("a note is a JSON string"));
         }
         return text.get<std::string>();
       },
       .apply = [](varn_doc::Document& document, const std::string& text) {
         return document.put(varn_doc::ObjId::root(), note_key, text);
       }});
  auto operations = registry->register_operation_type(
      std::string(demo_operation), [](std::string_view payload) -> std::expected<OperationKind, std::string> {
        auto operation = decode_demo_operation(payload);
        if (!operation) {
          return std::unexpected(operation.error());
        }
        // These kinds must match the ones demo_resources gives for the same operations.
        return *operation == DemoOperation::ToggleRail ? OperationKind::View : OperationKind::Background;
      });
  if (!typed || !operations) {
    std::fputs("demo: cannot register the demo actions\n", stderr);
  }
}

std::vector<Resource> demo_resources() {
  Resource window{"demo.window", "window", "Widget demo", {}, {}};
  window = std::move(window)
               .with_action(ActionSpec::typed_from_args(
                   "set-note", "Set note", {"text", "The note to keep", "any text"},
                   [](const varn_actions::params::ActionArgs& args)
                       -> std::expected<EncodedAction, varn_actions::ActionError> {
                     // dump adds the quotes and escapes the decoder expects: the text hi becomes
                     // "hi" with its quotes. A missing argument becomes an empty note, not an
                     // error.
                     return EncodedAction{std::string(note_action),
                                          nlohmann::json(args.text("text").value_or("")).dump()};
                   }))
               .with_action(ActionSpec::operation("toggle-rail", "Toggle navigation",
                                                  encoded(DemoOperation::ToggleRail), OperationKind::View))
               .with_action(ActionSpec::operation("count-to-three", "Count to three",
                                                  encoded(DemoOperation::CountToThree), OperationKind::Background))
               .with_action(ActionSpec::operation("unavailable", "Never available",
                                                  encoded(DemoOperation::ToggleRail), OperationKind::View)
                                .unavailable_because("demo_reason", "The demo never offers this."));
  return {std::move(window)};
}

}  // namespace varn_ui::demo
