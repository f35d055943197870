#pragma once
// One value of a map key, as the document holds it.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>

#include "platform/doc/op_id.hpp"
#include "platform/doc/text_arena.hpp"
#include "platform/doc/types.hpp"

namespace varn_doc::detail {

// One value of a key in 24 bytes: the id spelled out (so that the tag fits in its padding),
// and a number or a string of up to eight bytes inline, a longer string in the document's text
// arena. Ten of these per connection are most of a large document's memory, and most of a
// connection's strings ("SSH", "Password", "Never", user names) fit inline.
class HeldValue {
 public:
  HeldValue() = default;

  static HeldValue of_object(const Id& id, ObjType type) {
    HeldValue held(id);
    held.tag_ = static_cast<std::uint8_t>(object_tags + static_cast<std::uint8_t>(type));
    return held;
  }

  static HeldValue of_scalar(const Id& id, const Scalar& value, TextArena& texts) {
    HeldValue held(id);
    held.tag_ = static_cast<std::uint8_t>(value.index());
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) {
            if (v.size() <= sizeof held.short_text_) {
              held.short_length_ = static_cast<std::uint8_t>(v.size());
              std::copy(v.begin(), v.end(), held.short_text_);
            } else {
              held.text_ = texts.copy_with_length(v);
            }
          } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t> ||
                               std::is_same_v<T, double> || std::is_same_v<T, bool>) {
            held.number_ = std::bit_cast<std::uint64_t>(static_cast<Widened<T>>(v));
          } else if constexpr (std::is_same_v<T, Counter>) {
            held.number_ = std::bit_cast<std::uint64_t>(v.value);
          } else if constexpr (std::is_same_v<T, Timestamp>) {
            held.number_ = std::bit_cast<std::uint64_t>(v.millis);
          }
        },
        value);
    return held;
  }

  bool empty() const { return counter_ == 0; }
  Id id() const { return Id{counter_, actor_}; }

  std::optional<ObjType> object() const {
    if (tag_ < object_tags) {
      return std::nullopt;
    }
    return static_cast<ObjType>(tag_ - object_tags);
  }

  // Only for a value that is not an object. A string is valid while this value is.
  ScalarView scalar() const {
    switch (tag_) {
      case index_of<std::string>:
        if (short_length_ != long_text) {
          return std::string_view(short_text_, short_length_);
        }
        return TextArena::read_with_length(text_);
      case index_of<std::int64_t>:
        return std::bit_cast<std::int64_t>(number_);
      case index_of<std::uint64_t>:
        return number_;
      case index_of<double>:
        return std::bit_cast<double>(number_);
      case index_of<bool>:
        return number_ != 0;
      case index_of<Counter>:
        return Counter{std::bit_cast<std::int64_t>(number_)};
      case index_of<Timestamp>:
        return Timestamp{std::bit_cast<std::int64_t>(number_)};
      default:
        return Null{};
    }
  }

 private:
  static constexpr std::uint8_t object_tags = 0x80;  // above every scalar tag
  static constexpr std::uint8_t long_text = 0xFF;

  template <typename T>
  static constexpr std::uint8_t index_of = static_cast<std::uint8_t>(
      ScalarView(std::in_place_type<std::conditional_t<std::is_same_v<T, std::string>, std::string_view, T>>)
          .index());
  template <typename T>
  using Widened = std::conditional_t<std::is_same_v<T, bool>, std::uint64_t, T>;

  explicit HeldValue(const Id& id) : counter_(id.counter), actor_(id.actor) {}

  std::uint64_t counter_ = 0;  // 0: no value (operation ids start at 1)
  std::uint32_t actor_ = 0;
  std::uint8_t tag_ = 0;                   // the scalar's index in `Scalar`, or object_tags + the object type
  std::uint8_t short_length_ = long_text;  // a string's length when it is held inline
  union {
    std::uint64_t number_ = 0;
    const char* text_;  // a length and the bytes, in the text arena
    char short_text_[8];
  };
};
static_assert(sizeof(HeldValue) == 24);

}  // namespace varn_doc::detail
