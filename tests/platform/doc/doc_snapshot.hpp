/*
 * Writes a document as one string by walking from the root map into each nested object, so that
 * tests can compare two states with a plain string comparison, and offers actor(), which makes
 * easily told-apart ids for the same tests.
 */
#pragma once
// A readable, complete rendering of a document's visible content, for comparing replicas and
// for readable failure messages.
#include <cstdio>
#include <string>
#include <variant>

#include "platform/doc/document.hpp"

namespace doc_test {

inline std::string describe_scalar(const varn_doc::Scalar& scalar) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, varn_doc::Null>) {
          return "null";
        } else if constexpr (std::is_same_v<T, std::string>) {
          return '"' + v + '"';
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          // The prefix keeps types apart: 5 reads i5 as signed and u5 as unsigned.
          return "i" + std::to_string(v);
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
          return "u" + std::to_string(v);
        } else if constexpr (std::is_same_v<T, double>) {
          char buffer[64];
          // 17 significant digits tell any two different finite doubles apart; 22.9 reads
          // f22.899999999999999.
          std::snprintf(buffer, sizeof buffer, "f%.17g", v);
          return buffer;
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, varn_doc::Counter>) {
          return "counter" + std::to_string(v.value);
        } else {
          return "time" + std::to_string(v.millis);
        }
      },
      scalar);
}

inline std::string describe_object(const varn_doc::Document& document, const varn_doc::ObjId& object) {
  if (document.object_type(object) == varn_doc::ObjType::Text) {
    return "text\"" + document.text(object).value_or("?") + '"';
  }
  std::string out = "{";
  // keys() lists in ascending byte order, so the order of insertion does not show in the result.
  for (const std::string& key : document.keys(object)) {
    out += key + ":";
    const auto value = document.get(object, key);
    // The key was just listed, so get() has a value to dereference.
    if (const auto* scalar = std::get_if<varn_doc::Scalar>(&*value)) {
      out += describe_scalar(*scalar);
    } else {
      out += describe_object(document, std::get<varn_doc::ObjectRef>(*value).id);
    }
    out += ",";
  }
  return out + "}";
}

inline std::string describe(const varn_doc::Document& document) {
  return describe_object(document, varn_doc::ObjId::root());
}

inline varn_doc::ActorId actor(std::uint8_t fill) {
  varn_doc::ActorId id;
  id.fill(fill);
  return id;
}

}  // namespace doc_test
