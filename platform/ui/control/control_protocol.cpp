/*
 * Turns one request line into at most one handler call and the reply into an answer line. Checks
 * run in order: nesting, JSON object, the "request" name, then the members that request needs; the
 * first to fail gives a refusal and the handler is not called. A deferred reply goes back as it
 * is, for the caller to poll and format with answer_line.
 */
#include "platform/ui/control/control_protocol.hpp"

#include "platform/ui/control/json_depth.hpp"

namespace varn_ui::control {
namespace {

using nlohmann::json;

// A missing member and one of the wrong type both give nothing; a caller that must tell them apart
// also asks contains.
std::optional<std::string> string_member(const json& request, const char* name) {
  const auto found = request.find(name);
  if (found == request.end() || !found->is_string()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

std::variant<std::string, Deferred> line_or_later(Reply reply) {
  if (auto* now = std::get_if<Answer>(&reply)) {
    return answer_line(*now);
  }
  return std::get<Deferred>(std::move(reply));
}

}  // namespace

std::string answer_line(const Answer& answer) {
  // An indent of -1 keeps the object on one line, and newlines inside strings are escaped, so an
  // answer never splits in two.
  json line = answer.ok ? json{{"ok", true}, {"result", answer.body}} : json{{"ok", false}, {"error", answer.body}};
  // Replacement rather than an exception for text that is not UTF-8.
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::variant<std::string, Deferred> answer_request(std::string_view line, ControlHandler& handler) {
  if (!json_nesting_within(line)) {
    return answer_line(Answer::refusal("a request may nest arrays and objects at most " +
                                       std::to_string(max_json_nesting) + " deep"));
  }
  // With exceptions off, malformed JSON comes back as a discarded value.
  const json request = json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object()) {
    return answer_line(Answer::refusal("a request is one JSON object per line"));
  }
  const auto kind = string_member(request, "request");
  if (!kind) {
    return answer_line(Answer::refusal("the request names no \"request\""));
  }
  if (*kind == "tree") {
    return line_or_later(handler.tree());
  }
  if (*kind == "catalogue") {
    return line_or_later(handler.catalogue());
  }
  if (*kind == "status") {
    return line_or_later(handler.status());
  }
  if (*kind == "invoke") {
    const auto id = string_member(request, "id");
    if (!id) {
      return answer_line(Answer::refusal("invoke needs an \"id\""));
    }
    const auto text = string_member(request, "text");
    // A "text" of 5 is present but no string, so it is refused instead of being invoked as if no
    // text were given.
    if (request.contains("text") && !text) {
      return answer_line(Answer::refusal("\"text\" must be a string"));
    }
    // The views point into locals of this call, so a Deferred that needs the id or text later must
    // hold its own copy.
    return line_or_later(handler.invoke(*id, text ? std::optional<std::string_view>(*text) : std::nullopt));
  }
  if (*kind == "act") {
    const auto resource = string_member(request, "resource");
    const auto action = string_member(request, "action");
    if (!resource || !action) {
      return answer_line(Answer::refusal("act needs a \"resource\" and an \"action\""));
    }
    // Absent "arguments" become {}, while an explicit null or array is kept and refused below.
    const json arguments = request.value("arguments", json::object());
    if (!arguments.is_object()) {
      return answer_line(Answer::refusal("\"arguments\" must be an object"));
    }
    return line_or_later(handler.act(*resource, *action, arguments));
  }
  return answer_line(Answer::refusal("unknown request \"" + *kind + "\""));
}

}  // namespace varn_ui::control
