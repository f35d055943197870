#pragma once
// What the framework carries from a caller to a handler: a type name and a JSON payload text.
#include <string>

namespace varn_actions {

struct EncodedAction {
  std::string type_name;
  std::string payload;

  friend bool operator==(const EncodedAction&, const EncodedAction&) = default;
};

}  // namespace varn_actions
