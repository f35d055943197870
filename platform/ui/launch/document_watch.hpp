#pragma once
// Notices changes of a document from its heads: any local commit or merge moves them.
#include <utility>
#include <vector>

#include "platform/doc/document.hpp"

namespace varn_ui::launch {

class DocumentWatch {
 public:
  explicit DocumentWatch(const varn_doc::Document& document) : seen_heads_(document.heads()) {}

  // True once per change since the last call (or since construction).
  bool take_change(const varn_doc::Document& document) {
    auto heads = document.heads();
    if (heads == seen_heads_) {
      return false;
    }
    seen_heads_ = std::move(heads);
    return true;
  }

 private:
  std::vector<varn_doc::ChangeHash> seen_heads_;
};

}  // namespace varn_ui::launch
