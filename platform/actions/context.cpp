/*
 * Turns identifiers into readable labels and fills gaps in one action context from another. For a
 * label, the identifier is cut into words, each word is lower-cased unless it is an acronym, and
 * the words are joined by spaces. "parseJSON2" becomes "Parse JSON 2".
 */
#include "platform/actions/context.hpp"

#include <cctype>
#include <vector>

namespace varn_actions::context {
namespace {

bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_separator(char c) {
  return c == '_' || c == '-' || c == ' ';
}

// Needs i >= 1, which split_words ensures by asking only while a word is under way.
bool starts_new_word(std::string_view text, std::size_t i) {
  const char before = text[i - 1];
  const char here = text[i];
  if (is_upper(here) && (is_lower(before) || is_digit(before)))
    return true;
  // A change between letter and digit splits; punctuation does not, so "v.2" stays whole.
  if (is_digit(here) != is_digit(before) &&
      (std::isalpha(static_cast<unsigned char>(before)) || is_digit(before)) &&
      (std::isalpha(static_cast<unsigned char>(here)) || is_digit(here))) {
    return true;
  }
  // "HTTPServer": the S starts a word because a lower-case letter follows it.
  return is_upper(here) && is_upper(before) && i + 1 < text.size() && is_lower(text[i + 1]);
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_separator(text[i])) {
      if (!current.empty())
        words.push_back(std::move(current));
      // A moved-from string has unspecified contents, so it is emptied before reuse.
      current.clear();
      continue;
    }
    if (!current.empty() && starts_new_word(text, i)) {
      words.push_back(std::move(current));
      current.clear();
    }
    current.push_back(text[i]);
  }
  if (!current.empty())
    words.push_back(std::move(current));
  return words;
}

// Two capitals are required, so a lone "A" is lower-cased like an ordinary word.
bool is_acronym(const std::string& word) {
  std::size_t capitals = 0;
  for (char c : word) {
    if (is_lower(c))
      return false;
    capitals += is_upper(c) ? 1 : 0;
  }
  return capitals >= 2;
}

}  // namespace

// Values already set here win; other only fills empty ones, and neither operand changes.
ActionContext ActionContext::enriched_by(const ActionContext& other) const {
  ActionContext merged = *this;
  if (!merged.application_id)
    merged.application_id = other.application_id;
  if (!merged.application_name)
    merged.application_name = other.application_name;
  if (!merged.label)
    merged.label = other.label;
  return merged;
}

std::string humanize_identifier(std::string_view identifier) {
  std::string label;
  for (std::string& word : split_words(identifier)) {
    if (!is_acronym(word)) {
      for (char& c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!label.empty())
      label.push_back(' ');
    label += word;
  }
  // An empty or separator-only identifier yields an empty label, which has no first character to
  // capitalise.
  if (!label.empty())
    label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
  return label;
}

}  // namespace varn_actions::context
