// The parser's recognition of sequences, checked as event traces. Every case is also fed one
// byte at a time, which must give the same trace.
#include "remote/vt/parser.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/remote/vt/recording_handler.hpp"

namespace remote::vt {
namespace {

using ::testing::ElementsAreArray;
using testing::RecordingHandler;

// The events are written in RecordingHandler's notation, so a change to its describe() means
// changing these strings too.
struct ParserCase {
  const char* name;
  std::string input;
  std::vector<std::string> events;
};

// Uses a new parser and handler for each call, so no state passes between cases, and hands over
// the input in one feed.
std::vector<std::string> trace_whole(std::string_view input) {
  Parser parser;
  RecordingHandler handler;
  parser.feed(input, handler);
  return handler.events;
}

// Forces the parser to keep its state between calls, even in the middle of a UTF-8 character or a
// parameter. The result can be compared with trace_whole because the handler merges neighbouring
// prints and puts.
std::vector<std::string> trace_byte_by_byte(std::string_view input) {
  Parser parser;
  RecordingHandler handler;
  for (char byte : input) {
    // The view points at the loop's own copy of the byte, so it is valid only until this iteration
    // ends.
    parser.feed(std::string_view(&byte, 1), handler);
  }
  return handler.events;
}

// Shared by three tests. Each input must leave the parser in ground, because one of those tests
// runs them all through a single parser. Some literals are split because a hex escape swallows the
// hex digits after it: "\x18" followed by "3H" must not read as \x183. The value 4294967303 is
// 2^32 + 7, so a counter that wrapped at 32 bits would report 7 instead of 65535.
const std::vector<ParserCase>& parser_cases() {
  static const std::vector<ParserCase> cases = {
      {"plain text", "hello", {"print hello"}},
      {"C0 controls execute", "a\r\nb\x07", {"print a", "execute 0D", "execute 0A", "print b", "execute 07"}},
      {"DEL is ignored in ground",
       "a\x7F"
       "b",
       {"print ab"}},
      {"CSI without parameters", "\x1B[H", {"csi ||H"}},
      {"CSI with parameters", "\x1B[12;34H", {"csi |12;34|H"}},
      {"empty parameters read as 0", "\x1B[;5H\x1B[5;H", {"csi |0;5|H", "csi |5;0|H"}},
      {"colon sub-parameters", "\x1B[38:5:196;1m", {"csi |38:5:196;1|m"}},
      {"leading colon starts an empty first value", "\x1B[:3m", {"csi |0:3|m"}},
      {"private marker is collected", "\x1B[?25h", {"csi ?|25|h"}},
      {"intermediate byte", "\x1B[2 q", {"csi  |2|q"}},
      {"private marker after a parameter ignores the sequence", "\x1B[1?2hX", {"print X"}},
      {"parameter after an intermediate ignores the sequence", "\x1B[ 1hX", {"print X"}},
      {"value past 65535 is held there", "\x1B[70000A", {"csi |65535|A (overflow)"}},
      {"65535 itself fits", "\x1B[65535A", {"csi |65535|A"}},
      {"a value past what 32 bits count stays held", "\x1B[4294967303;7H", {"csi |65535;7|H (overflow)"}},
      {"leading zeros do not count towards the limit", "\x1B[0000000000000000000012:0065535m",
       {"csi |12:65535|m"}},
      {"C0 inside a sequence executes without ending it", "\x1B[1\n2H", {"execute 0A", "csi |12|H"}},
      {"CAN cancels a sequence",
       "\x1B[12\x18"
       "3H",
       {"execute 18", "print 3H"}},
      {"SUB cancels a sequence",
       "\x1B[12\x1A"
       "A",
       {"execute 1A", "print A"}},
      {"ESC restarts a sequence", "\x1B[12\x1B[3H", {"csi |3|H"}},
      {"escape dispatch",
       "\x1B"
       "7\x1B(B",
       {"esc ||7", "esc (||B"}},
      {"OSC ended by BEL",
       "\x1B]0;title\x07"
       "after",
       {"osc 0;title", "print after"}},
      {"OSC ended by ST", "\x1B]2;name\x1B\\after", {"osc 2;name", "esc ||\\", "print after"}},
      {"OSC keeps UTF-8 text", "\x1B]0;\xC3\xA9t\xC3\xA9\x07", {"osc 0;\xC3\xA9t\xC3\xA9"}},
      {"DCS hook, put and unhook", "\x1BP1$qm\x1B\\", {"hook $|1|q", "put m", "unhook", "esc ||\\"}},
      {"DCS header with a private marker",
       "\x1BP?1;2|ab\x1B\\",
       {"hook ?|1;2||", "put ab", "unhook", "esc ||\\"}},
      {"SOS, PM and APC strings are swallowed",
       "\x1BXsos\x1B\\\x1B^pm\x1B\\\x1B_apc\x1B\\z",
       {"esc ||\\", "esc ||\\", "esc ||\\", "print z"}},
      {"C1 CSI arriving as UTF-8",
       "\xC2\x9B"
       "5A",
       {"csi |5|A"}},
      {"C1 control other than an introducer executes", "\xC2\x85", {"execute 85"}},
      {"C1 ST arriving as UTF-8 ends an OSC", "\x1B]0;t\xC2\x9Cx", {"osc 0;t", "print x"}},
      {"non-ASCII character inside a sequence is ignored",
       "\x1B[1\xC3\xA9"
       "2H",
       {"csi |12|H"}},
      {"non-ASCII text prints", "\xE4\xB8\xAD\xF0\x9F\x98\x80", {"print \xE4\xB8\xAD\xF0\x9F\x98\x80"}},
      {"malformed UTF-8 prints U+FFFD",
       "a\x80"
       "b",
       {"print a\xEF\xBF\xBD"
        "b"}},
      {"ESC breaking a UTF-8 character", "\xE4\xB8\x1B[m", {"print \xEF\xBF\xBD", "csi ||m"}},
  };
  return cases;
}

TEST(Parser, RecognisesEachKindOfSequence) {
  for (const ParserCase& test_case : parser_cases()) {
    SCOPED_TRACE(test_case.name);
    // Compares order and number as well as content, so an extra event fails the case too.
    EXPECT_THAT(trace_whole(test_case.input), ElementsAreArray(test_case.events));
  }
}

TEST(Parser, GivesTheSameTraceWhenFedOneByteAtATime) {
  for (const ParserCase& test_case : parser_cases()) {
    SCOPED_TRACE(test_case.name);
    EXPECT_THAT(trace_byte_by_byte(test_case.input), ElementsAreArray(test_case.events));
  }
}

// Random input made of sequence fragments, for comparing the shortcuts with the state machine.
std::string random_fragments(std::mt19937& random) {
  // Introducers are kept apart from ESC so that they meet it by chance, in both complete and
  // broken sequences. \x80, \xE4 and \xFF are there to produce malformed UTF-8.
  static const std::vector<std::string> fragments = {
      "ab",
      "\x1B",
      "[",
      "]",
      "P",
      "?",
      "1",
      "2",
      ";",
      ":",
      "m",
      "H",
      " ",
      "$",
      "q",
      "\x07",
      "\x18",
      "\r",
      "\n",
      "\x7F",
      "\xC3\xA9",
      "\xE4\xB8\xAD",
      "\xF0\x9F\x98\x80",
      "\xC2\x9B",
      "\xC2\x9C",
      "\xC2\x85",
      "\x80",
      "\xE4",
      "\xFF",
      "\\",
      "X",
      "_",
  };
  // Both bounds are inclusive, hence the - 1.
  std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
  std::string input;
  // Fragments are one to four bytes long, so an input has between 40 and 160 bytes.
  for (int i = 0; i < 40; ++i) {
    input += fragments[pick(random)];
  }
  return input;
}

// Whole feeds take the ground-state shortcuts; single bytes never can. Random input made of
// sequence fragments must give the same trace both ways.
TEST(Parser, TakesShortcutsThatMatchTheStateMachine) {
  // A fixed seed makes a failure repeatable with the same standard library; the distribution's
  // results may differ between libraries.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    const std::string input = random_fragments(random);
    // PrintToString escapes the control bytes, so the failing input can be copied into a case of
    // its own.
    ASSERT_EQ(trace_whole(input), trace_byte_by_byte(input)) << ::testing::PrintToString(input);
  }
}

// A handler that reads text itself, taking at most `limit` characters a call, so that the
// parser has to go on after every stop, with the character it stopped before or without.
class TextReadingHandler : public RecordingHandler {
 public:
  explicit TextReadingHandler(std::size_t limit) : limit_(limit) {}

  // Returns the number of bytes taken, not characters: with a limit of 3, "a\xC3\xA9" followed by
  // "b" returns 4. Returning 0 is allowed and leaves the next character to the parser.
  std::size_t print_text(std::string_view text) {
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    const auto* next = begin;
    for (std::size_t taken = 0; taken < limit_ && next != end; ++taken) {
      // Printable ASCII is taken directly; other bytes go to decode_whole_character, and a length
      // of 0 ends the read before them.
      const WholeCharacter whole =
          *next >= 0x20 && *next < 0x7F ? WholeCharacter{*next, 1} : decode_whole_character(next, end);
      if (whole.length == 0) {
        break;
      }
      // The inherited print merges neighbours into one event, so the places where this handler
      // stops do not show in the trace.
      print(whole.character);
      next += whole.length;
    }
    return static_cast<std::size_t>(next - begin);
  }

 private:
  std::size_t limit_;
};

// Limit 0 makes the handler refuse all text, 1 and 3 stop it inside runs, and 1000 is more than an
// input can hold. The expected trace comes from the plain RecordingHandler fed byte by byte.
TEST(Parser, GivesTextToAHandlerThatReadsItAsTheStateMachineWould) {
  for (const std::size_t limit : {0u, 1u, 3u, 1000u}) {
    SCOPED_TRACE(limit);
    // Seeded again for each limit, so all limits see the same inputs.
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
      const std::string input = random_fragments(random);
      Parser parser;
      TextReadingHandler handler(limit);
      parser.feed(input, handler);
      ASSERT_EQ(handler.events, trace_byte_by_byte(input)) << ::testing::PrintToString(input);
    }
  }
}

// Parameters past the sixteenth are dropped whole, including the sub-value in 17:5, but the
// sequence is still dispatched with its overflow flag set.
TEST(Parser, KeepsSixteenParametersAndFlagsTheSeventeenth) {
  std::string sixteen = "\x1B[";
  for (int i = 1; i <= 16; ++i) {
    sixteen += std::to_string(i) + (i < 16 ? ";" : "");
  }
  EXPECT_THAT(trace_whole(sixteen + "m"),
              ElementsAreArray({std::string("csi |1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16|m")}));
  EXPECT_THAT(trace_whole(sixteen + ";17:5;18m"),
              ElementsAreArray({std::string("csi |1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16|m (overflow)")}));
}

// Colons keep all the values in one parameter, so this reaches the limit on values without
// touching the limit on parameters.
TEST(Parser, KeepsThirtyTwoValuesAndFlagsTheThirtyThird) {
  std::string values = "\x1B[1";
  for (int i = 2; i <= 32; ++i) {
    values += ":" + std::to_string(i);
  }
  const std::vector<std::string> full = trace_whole(values + "m");
  // Asserted rather than expected, because the next lines index the first event.
  ASSERT_EQ(full.size(), 1u);
  EXPECT_FALSE(full[0].ends_with("(overflow)"));
  EXPECT_TRUE(full[0].ends_with(":31:32|m"));

  // The dropped value's digits must not be added to the last value that fit.
  const std::vector<std::string> over = trace_whole(values + ":99m");
  ASSERT_EQ(over.size(), 1u);
  EXPECT_TRUE(over[0].ends_with(":31:32|m (overflow)")) << over[0];
}

// The fifth intermediate is dropped and flagged, while the four before it are still reported.
TEST(Parser, FlagsIntermediatesPastFour) {
  EXPECT_THAT(trace_whole("\x1B[!!!!p"), ElementsAreArray({std::string("csi !!!!||p")}));
  EXPECT_THAT(trace_whole("\x1B[!!!!!p"), ElementsAreArray({std::string("csi !!!!||p (overflow)")}));
}

TEST(Parser, BuffersOscUpToItsCapacityAndFlagsTheRest) {
  const std::string fits(OscString::capacity, 'x');
  // Text that exactly fills the buffer must not count as truncated; only the next character sets
  // the flag.
  EXPECT_THAT(trace_whole("\x1B]" + fits + "\x07"), ElementsAreArray({"osc " + fits}));
  EXPECT_THAT(trace_whole("\x1B]" + fits + "yz\x07"), ElementsAreArray({"osc " + fits + " (truncated)"}));
  // A character that would straddle the limit is dropped whole, keeping the text valid UTF-8.
  const std::string almost(OscString::capacity - 1, 'x');
  // One byte is free and the character needs two, so neither of its bytes may be stored.
  EXPECT_THAT(trace_whole("\x1B]" + almost + "\xC3\xA9\x07"),
              ElementsAreArray({"osc " + almost + " (truncated)"}));
}

// Each sequence would show a leftover from the one before: the marker and parameters in the bare
// m, the DCS parameter in the final A.
TEST(Parser, StartsEachSequenceWithNothingLeftFromTheLast) {
  EXPECT_THAT(trace_whole("\x1B[?1;2h\x1B[m\x1BP1q\x1B\\\x1B[A"),
              ElementsAreArray({"csi ?|1;2|h", "csi ||m", "hook |1|q", "unhook", "esc ||\\", "csi ||A"}));
}

// The parser is deliberately not replaced between cases, so a case that ended elsewhere would also
// disturb those after it.
TEST(Parser, ReturnsToGroundAfterEverySequence) {
  Parser parser;
  RecordingHandler handler;
  for (const ParserCase& test_case : parser_cases()) {
    parser.feed(test_case.input, handler);
    EXPECT_EQ(parser.state(), ParserState::ground) << test_case.name;
  }
}

// The digits on either side of the split must form one number: 3, then 1, gives 31. Nothing may be
// reported before the final byte arrives.
TEST(Parser, CarriesAnUnfinishedSequenceAcrossFeeds) {
  Parser parser;
  RecordingHandler handler;
  parser.feed("\x1B[3", handler);
  EXPECT_EQ(parser.state(), ParserState::csi_param);
  EXPECT_TRUE(handler.events.empty());
  parser.feed("1mX", handler);
  EXPECT_THAT(handler.events, ElementsAreArray({"csi |31|m", "print X"}));
}

}  // namespace
}  // namespace remote::vt
