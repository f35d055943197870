// One control-socket request line under hostile bytes: decoding never crashes, always answers
// exactly one line that is itself a JSON object with "ok", and hands the handler only what the
// protocol promises (an object of arguments, strings for ids and texts).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ui/control/control_protocol.hpp"

namespace {

using nlohmann::json;
using varn_ui::control::Answer;
using varn_ui::control::Reply;

// Touches everything it is given, as a real handler would: copies and prints the arguments.
class TouchingHandler : public varn_ui::control::ControlHandler {
 public:
  Reply tree() override { return Answer::success(json::object()); }
  Reply invoke(std::string_view id, std::optional<std::string_view> text) override {
    return Answer::success(json{{"id", std::string(id)}, {"text", text ? std::string(*text) : ""}});
  }
  Reply catalogue() override { return Answer::success(json::array()); }
  Reply act(std::string_view, std::string_view, const json& arguments) override {
    if (!arguments.is_object()) {
      std::abort();
    }
    json copy = arguments;
    return Answer::success(copy.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  Reply status() override {
    return varn_ui::control::Deferred([]() -> std::optional<Answer> { return Answer::refusal("later"); });
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  TouchingHandler handler;
  const auto answered = varn_ui::control::answer_request(line, handler);
  const std::string text = std::holds_alternative<std::string>(answered)
                               ? std::get<std::string>(answered)
                               : varn_ui::control::answer_line(*std::get<varn_ui::control::Deferred>(answered)());
  if (text.find('\n') != std::string::npos) {
    std::abort();  // one answer must stay one line
  }
  const json answer = json::parse(text, nullptr, false);
  if (!answer.is_object() || !answer.contains("ok")) {
    std::abort();
  }
  return 0;
}
