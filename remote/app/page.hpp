#pragma once
// Which page fills the window's content area.
#include <variant>

#include "platform/base/uuid.hpp"

namespace remote::app {

namespace page {
struct List {
  friend bool operator==(const List&, const List&) = default;
};
struct Form {
  bool editing = false;  // false: "New connection"
  friend bool operator==(const Form&, const Form&) = default;
};
struct Session {
  varn_base::Uuid connection;
  friend bool operator==(const Session&, const Session&) = default;
};
}  // namespace page

using Page = std::variant<page::List, page::Form, page::Session>;

}  // namespace remote::app
