#pragma once
// The vocabulary of the replicated document: who wrote (actor), which change (hash), which
// object (id), and the values a map key can hold.
#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace varn_doc {

using ActorId = std::array<std::uint8_t, 16>;
using ChangeHash = std::array<std::uint8_t, 32>;

// An object is named by the id of the operation that created it; the root map is the one
// object with counter 0.
struct ObjId {
  std::uint64_t counter = 0;
  ActorId actor{};

  static ObjId root() { return {}; }
  bool is_root() const { return counter == 0; }
  friend auto operator<=>(const ObjId&, const ObjId&) = default;
};

enum class ObjType : std::uint8_t { Map, Text };

struct Null {
  friend bool operator==(const Null&, const Null&) = default;
};
struct Counter {
  std::int64_t value = 0;
  friend bool operator==(const Counter&, const Counter&) = default;
};
struct Timestamp {
  std::int64_t millis = 0;  // since the Unix epoch
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

// The variant order is part of the change encoding (a scalar's tag is its index): append only.
using Scalar = std::variant<Null, std::string, std::int64_t, std::uint64_t, double, bool, Counter, Timestamp>;

// A scalar read in place: the same alternatives in the same order, a string as a view into the
// document (valid until the next write).
using ScalarView =
    std::variant<Null, std::string_view, std::int64_t, std::uint64_t, double, bool, Counter, Timestamp>;

// An owned copy of a scalar read in place.
inline Scalar to_scalar(const ScalarView& view) {
  return std::visit(
      [](const auto& v) -> Scalar {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string_view>) {
          return std::string(v);
        } else {
          return v;
        }
      },
      view);
}

struct ObjectRef {
  ObjId id;
  ObjType type = ObjType::Map;
  friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};

// What a map key reads as: a scalar or a nested object. An absent key is an empty optional.
using Value = std::variant<Scalar, ObjectRef>;

}  // namespace varn_doc
