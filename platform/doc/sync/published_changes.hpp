#pragma once
// Taking back what this device published (the changes its own file held at the start), so
// that none of its sequence numbers is used again even when its store lost the change. A change
// of this device's actor the document did not have was not stored by this device: published
// and then lost by an earlier run, or written by another device running with a copy of this
// store. Either way, only a new actor id keeps every change apart.
#include <string>
#include <vector>

#include "platform/doc/document.hpp"

namespace varn_doc::sync {

struct TakenBack {
  std::size_t unknown_own = 0;        // changes of our actor the document lacked
  std::vector<std::string> problems;  // changes refused, and what `unknown_own` means
};

TakenBack take_back_published(Document& document, std::vector<StoredChange> published);

}  // namespace varn_doc::sync
