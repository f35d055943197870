#pragma once
// SecretString: text a session must not leave behind in memory — passwords, passphrases,
// answers to a server's prompts. Its bytes are wiped when it is destroyed, assigned over, or
// moved from (the source is wiped and left empty). It has no stream operator, so it cannot slip
// into a log line by accident; view() and c_str() hand the bytes to the library that needs them.
//
// The bytes live in a vector we own, not a std::string: a short string keeps its characters
// inside the object itself, where a move would copy them and leave the original unwiped.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varn_base {

class SecretString {
 public:
  SecretString() : bytes_(1, '\0') {}
  // One allocation of the final size: growing would leave an unwiped copy in freed memory.
  SecretString(std::string_view text) : bytes_(text.size() + 1, '\0') {
    // No text can be longer than an object may be; saying so lets the compiler see the copy
    // stays inside the buffer it just sized.
    if (!text.empty() && text.size() < static_cast<std::size_t>(PTRDIFF_MAX)) {
      std::memcpy(bytes_.data(), text.data(), text.size());
    }
  }
  SecretString(const char* text) : SecretString(std::string_view(text)) {}
  SecretString(const std::string& text) : SecretString(std::string_view(text)) {}
  // Takes the text over and wipes the string it came from.
  SecretString(std::string&& text) : SecretString(std::string_view(text)) { wipe_string(text); }

  SecretString(const SecretString& other) = default;
  SecretString(SecretString&& other) noexcept : bytes_(std::move(other.bytes_)) {
    other.bytes_.assign(1, '\0');
  }
  SecretString& operator=(const SecretString& other) {
    if (this != &other) {
      wipe();
      bytes_ = other.bytes_;
    }
    return *this;
  }
  SecretString& operator=(SecretString&& other) noexcept {
    if (this != &other) {
      wipe();
      bytes_ = std::move(other.bytes_);
      other.bytes_.assign(1, '\0');
    }
    return *this;
  }
  ~SecretString() { wipe(); }

  std::string_view view() const { return {bytes_.data(), bytes_.size() - 1}; }
  const char* c_str() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size() - 1; }
  bool empty() const { return size() == 0; }

  friend bool operator==(const SecretString& a, const SecretString& b) { return a.view() == b.view(); }

  // Zeroes a std::string's characters in place (for texts that arrived as std::string).
  static void wipe_string(std::string& text) {
    if (!text.empty()) {
      explicit_bzero(text.data(), text.size());
    }
    text.clear();
  }

 private:
  void wipe() {
    // The vector never grows after construction, so its elements are the whole allocation.
    if (!bytes_.empty()) {
      explicit_bzero(bytes_.data(), bytes_.size());
    }
  }

  std::vector<char> bytes_;  // the text and a terminating zero byte, always
};

}  // namespace varn_base
