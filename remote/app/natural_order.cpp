#include "remote/app/natural_order.hpp"

#include <cstddef>

namespace remote::app {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

unsigned char folded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// The digit run starting at `at`, without its leading zeros; `at` moves past the run.
std::string_view digit_run(std::string_view text, std::size_t& at) {
  while (at < text.size() && text[at] == '0' && at + 1 < text.size() && is_digit(text[at + 1])) {
    ++at;
  }
  const std::size_t start = at;
  while (at < text.size() && is_digit(text[at])) {
    ++at;
  }
  return text.substr(start, at - start);
}

}  // namespace

int natural_compare(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      // Without leading zeros, a longer run is a larger number; runs of one length compare as text.
      const std::string_view x = digit_run(a, i);
      const std::string_view y = digit_run(b, j);
      if (x.size() != y.size()) {
        return x.size() < y.size() ? -1 : 1;
      }
      if (const int order = x.compare(y); order != 0) {
        return order;
      }
      continue;
    }
    const unsigned char x = folded(a[i]);
    const unsigned char y = folded(b[j]);
    if (x != y) {
      return x < y ? -1 : 1;
    }
    ++i;
    ++j;
  }
  if (i < a.size()) {
    return 1;
  }
  return j < b.size() ? -1 : 0;
}

std::string natural_key(std::string_view text) {
  std::string key;
  key.reserve(text.size() + 8);
  for (std::size_t at = 0; at < text.size();) {
    if (!is_digit(text[at])) {
      key.push_back(static_cast<char>(folded(text[at])));
      ++at;
      continue;
    }
    // A run is its length first, then its digits. The length byte lies among the digits ('1' to
    // '8' for 1 to 8 digits, '9' and four bytes of length beyond), so against any other byte the
    // run compares as a digit would, and against another run the shorter (smaller) comes first.
    const std::string_view run = digit_run(text, at);
    if (run.size() < 9) {
      key.push_back(static_cast<char>('0' + run.size()));
    } else {
      key.push_back('9');
      for (int shift = 24; shift >= 0; shift -= 8) {
        key.push_back(static_cast<char>((run.size() >> shift) & 0xFF));
      }
    }
    key.append(run);
  }
  return key;
}

}  // namespace remote::app
