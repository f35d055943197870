#include "platform/base/environment.hpp"

#include <cstdint>
#include <cstdlib>

namespace varn_base::env {

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    std::size_t length;
    std::uint32_t code;
    std::uint32_t minimum;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    if (i + length > bytes.size()) {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
    if (code < minimum || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      return false;
    }
    i += length;
  }
  return true;
}

Value read(const char* name) {
  const char* raw = std::getenv(name);
  if (raw == nullptr) {
    return Unset{};
  }
  std::string value(raw);
  if (!is_valid_utf8(value)) {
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

std::optional<std::string> bytes(const char* name) {
  const char* raw = std::getenv(name);
  if (raw == nullptr) {
    return std::nullopt;
  }
  return std::string(raw);
}

}  // namespace varn_base::env
