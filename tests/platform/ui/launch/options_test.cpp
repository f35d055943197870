/*
 * Checks how command-line arguments become an Options value and how the usage text describes them.
 * Most tests send a braced argument list through the local parse helper into parse_options, then
 * look at either the filled fields or the error string of the returned std::expected. The size and
 * scale parsers are also called directly at the edges of their ranges. The usage tests search the
 * generated text instead, for option names, for scenario names in order and for line length.
 */
#include "platform/ui/launch/options.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace varn_ui::launch {
namespace {

// Taking a vector by value lets a test write its arguments as a braced list. The views point at
// string literals, so they stay valid whatever the result keeps.
std::expected<Options, std::string> parse(std::vector<std::string_view> args) {
  return parse_options(args);
}

TEST(LaunchOptions, AcceptsEveryOptionInBothSpellings) {
  // Both ways of attaching a value are mixed on one line: "--scenario form" uses the next
  // argument, "--render=out.png" splits at the equals sign.
  const auto options = parse({"--scenario", "form", "--render=out.png", "--dump-accessibility", "tree.json",
                              "--size", "800x600", "--scale=2"});
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->scenario, "form");
  EXPECT_EQ(options->render_png, "out.png");
  EXPECT_EQ(options->dump_accessibility, "tree.json");
  EXPECT_EQ(options->size, (std::pair{800, 600}));
  EXPECT_EQ(options->scale, 2.0);
  EXPECT_TRUE(options->offscreen());
  EXPECT_FALSE(options->help);

  const auto none = parse({});
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->offscreen());
  EXPECT_TRUE(parse({"--help"})->help);
  // An empty scenario name is a name like any other; the application decides what it means.
  EXPECT_EQ(parse({"--scenario="})->scenario, "");
}

TEST(LaunchOptions, RejectsMistakesWithAClearMessage) {
  struct Case {
    std::vector<std::string_view> args;
    std::string message;
  };
  // Each message is matched as a substring, so an error may carry more text around it. 16385 is
  // one above the largest accepted side, and "nan" is listed because it compares false with both
  // limits, so a plain "too small or too large" test would let it through.
  const std::vector<Case> cases = {
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"render.png"}, "unknown option \"render.png\""},
      {{"--render"}, "--render needs a value"},
      {{"--render="}, "--render needs a file name"},
      {{"--size", "800"}, "--size wants WIDTHxHEIGHT"},
      {{"--size", "0x600"}, "--size wants WIDTHxHEIGHT"},
      {{"--size", "800x-1"}, "--size wants WIDTHxHEIGHT"},
      {{"--size", "16385x100"}, "--size wants WIDTHxHEIGHT"},
      {{"--size", "80a0x600"}, "--size wants WIDTHxHEIGHT"},
      {{"--scale", "0"}, "--scale wants a number from 0.5 to 8"},
      {{"--scale", "nan"}, "--scale wants a number from 0.5 to 8"},
      {{"--scale", "8.5"}, "--scale wants a number from 0.5 to 8"},
      {{"--scale", "2x"}, "--scale wants a number from 0.5 to 8"},
      {{"--scale="}, "--scale wants a number from 0.5 to 8"},
  };
  for (const Case& c : cases) {
    const auto options = parse(c.args);
    // This must be an ASSERT: calling error() on a result that holds a value is undefined
    // behaviour.
    ASSERT_FALSE(options) << c.args.front();
    EXPECT_NE(options.error().find(c.message), std::string::npos) << options.error();
  }
}

TEST(LaunchOptions, LimitsAreInclusive) {
  // One argument covers both ends of the size range, 16384 as the largest side and 1 as the
  // smallest.
  EXPECT_EQ(parse_size("16384x1"), (std::pair{16384, 1}));
  EXPECT_EQ(parse_scale("0.5"), 0.5);
  EXPECT_EQ(parse_scale("8"), 8.0);
  EXPECT_FALSE(parse_scale("0.49"));
}

TEST(LaunchOptions, UsageNamesEveryOption) {
  const std::string text = usage("remote");
  for (const char* option :
       {"--scenario", "--render", "--dump-accessibility", "--size", "--scale", "--help"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
}

TEST(LaunchOptions, UsageListsTheApplicationsScenariosInShortLines) {
  const std::vector<std::string> names = {"narrow", "narrow-open", "form", "form-varn", "session-ssh",
                                          "session-vnc", "session-rdp", "session-varn", "session-connecting",
                                          "session-failed", "confirm-connect", "confirm-delete",
                                          "confirm-ssh-trust"};
  const std::string text = usage("remote", names);
  std::size_t searched_from = text.find("--scenario");
  for (const std::string& name : names) {
    // The leading space makes the match start at a word. The next search begins on the last letter
    // of this name, so "narrow" cannot be found again inside "narrow-open" and a name printed too
    // early counts as missing.
    const std::size_t at = text.find(" " + name, searched_from);
    ASSERT_NE(at, std::string::npos) << name << " missing or out of order";
    searched_from = at + name.size();
  }
  EXPECT_LT(text.find("confirm-ssh-trust"), text.find("--render")) << "listed under --scenario";
  // Walks the text one newline at a time; end - start is the line's length without its newline, so
  // a line of exactly 96 characters still passes.
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 96u) << text.substr(start, end - start);
  }
  EXPECT_EQ(usage("remote", {}), usage("remote"));
}

}  // namespace
}  // namespace varn_ui::launch
