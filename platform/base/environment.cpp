/*
 * Copies each value out of getenv's storage, so a result stays valid when the environment changes
 * later.
 */
#include "platform/base/environment.hpp"

#include "platform/base/utf8.hpp"

#include <cstdlib>

namespace varn_base::env {

Value read(const char* name) {
  const char* raw = std::getenv(name);
  if (raw == nullptr) {
    return Unset{};
  }
  std::string value(raw);
  if (!utf8::is_valid(value)) {
    return NotUnicode{std::move(value)};
  }
  return value;
}

std::optional<std::string> text(const char* name) {
  auto value = read(name);
  if (auto* text = std::get_if<std::string>(&value)) {
    return std::move(*text);
  }
  return std::nullopt;
}

// Goes round read(), whose UTF-8 check would turn a non-UTF-8 path into a separate case.
std::optional<std::string> bytes(const char* name) {
  const char* raw = std::getenv(name);
  if (raw == nullptr) {
    return std::nullopt;
  }
  return std::string(raw);
}

}  // namespace varn_base::env
