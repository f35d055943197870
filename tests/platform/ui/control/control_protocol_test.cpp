// Request lines decoded by the control protocol, at the nesting limit and past it.
#include "platform/ui/control/control_protocol.hpp"

#include <gtest/gtest.h>

#include "platform/ui/control/json_depth.hpp"

namespace varn_ui::control {
namespace {

using nlohmann::json;

// Answers `act` with what it was given, so a test sees the arguments arrive.
class EchoHandler : public ControlHandler {
 public:
  Reply tree() override { return Answer::success(json::object()); }
  Reply invoke(std::string_view, std::optional<std::string_view>) override { return Answer::success(json::object()); }
  Reply catalogue() override { return Answer::success(json::array()); }
  Reply act(std::string_view, std::string_view, const json& arguments) override {
    return Answer::success(arguments);
  }
  Reply status() override { return Answer::success(json::object()); }
};

// An act request whose arguments hold one value nested `depth` arrays deep; the request object
// and the arguments object are two more levels.
std::string act_nested(std::size_t depth) {
  return R"({"request":"act","resource":"r","action":"a","arguments":{"x":)" + std::string(depth, '[') +
         std::string(depth, ']') + "}}";
}

json answer_to(const std::string& line) {
  EchoHandler handler;
  const auto answered = answer_request(line, handler);
  EXPECT_TRUE(std::holds_alternative<std::string>(answered));
  return json::parse(std::get<std::string>(answered), nullptr, false);
}

TEST(ControlProtocol, RequestsNestedPastTheLimitAreRefusedBeforeTheyAreBuilt) {
  struct Case {
    std::size_t array_depth;
    bool accepted;
  };
  const Case cases[] = {
      {max_json_nesting - 2, true},  // exactly at the limit
      {max_json_nesting - 1, false},
      {150'000, false},              // 300 KB of brackets, well under the line limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.array_depth);
    const json answer = answer_to(act_nested(c.array_depth));
    EXPECT_EQ(answer["ok"], c.accepted) << answer.dump().substr(0, 200);
    if (!c.accepted) {
      EXPECT_NE(answer["error"].get<std::string>().find("at most 64 deep"), std::string::npos);
    }
  }
}

TEST(JsonDepth, BracketsInsideStringsDoNotCount) {
  EXPECT_TRUE(json_nesting_within(R"({"a":")" + std::string(100, '[') + R"("})", 2));
  EXPECT_TRUE(json_nesting_within(R"({"a":"\"[[[["})", 1)) << "an escaped quote does not end the string";
  EXPECT_FALSE(json_nesting_within("[[[", 2));
  EXPECT_TRUE(json_nesting_within("]]]][[", 2)) << "stray closers do not go below zero";
}

}  // namespace
}  // namespace varn_ui::control
