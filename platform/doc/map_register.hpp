#pragma once
// A map object: each key holds a multi-value register. A write lists the values it had seen
// (`pred`) and replaces exactly those; concurrent writes therefore both stay, and every replica
// reads the one with the largest operation id.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/doc/op_id.hpp"

namespace varn_doc::detail {

struct HeldValue {
  Id id;
  std::optional<ObjType> object;  // set: the value is the object created by `id`
  Scalar scalar;
};

struct MapObject {
  std::map<std::string, std::vector<HeldValue>, std::less<>> entries;

  // Removes the values named in `seen`, then adds `value` when there is one.
  template <typename Seen>
  void write(std::string_view key, const Seen& seen, std::optional<HeldValue> value) {
    auto entry = entries.find(key);
    if (entry == entries.end()) {
      if (!value) {
        return;
      }
      entry = entries.emplace(std::string(key), std::vector<HeldValue>{}).first;
    }
    auto& values = entry->second;
    std::erase_if(values, [&](const HeldValue& held) {
      return std::find(seen.begin(), seen.end(), held.id) != seen.end();
    });
    if (value) {
      values.push_back(std::move(*value));
    }
    if (values.empty()) {
      entries.erase(entry);
    }
  }

  const HeldValue* winner(std::string_view key, const IdOrder& order) const {
    const auto entry = entries.find(key);
    if (entry == entries.end()) {
      return nullptr;
    }
    const auto& values = entry->second;
    return &*std::max_element(values.begin(), values.end(),
                              [&](const HeldValue& a, const HeldValue& b) { return order.less(a.id, b.id); });
  }

  std::vector<Id> seen_ids(std::string_view key) const {
    std::vector<Id> ids;
    if (const auto entry = entries.find(key); entry != entries.end()) {
      for (const HeldValue& held : entry->second) {
        ids.push_back(held.id);
      }
    }
    return ids;
  }
};

}  // namespace varn_doc::detail
