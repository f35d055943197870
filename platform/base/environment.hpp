#pragma once
// Environment reads that keep apart what several rules must tell apart: a variable that is
// unset, one that is set but whose bytes are not valid UTF-8, and one that is set to text
// (possibly empty). Read afresh at every call; nothing is cached.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace varn_base::env {

struct Unset {
  friend bool operator==(const Unset&, const Unset&) = default;
};
struct NotUnicode {
  std::string bytes;
  friend bool operator==(const NotUnicode&, const NotUnicode&) = default;
};
using Value = std::variant<Unset, NotUnicode, std::string>;

Value read(const char* name);

// The text when set and valid UTF-8, otherwise nothing.
std::optional<std::string> text(const char* name);

// The raw bytes when set (paths need not be UTF-8), otherwise nothing.
std::optional<std::string> bytes(const char* name);

}  // namespace varn_base::env
