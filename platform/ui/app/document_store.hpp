#pragma once
// The opened shared document as the launcher sees it. The persistence hook of the launch
// specification returns one; the launcher hands its document to the application after opening
// and whenever the store reports a change.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace varn_doc {
class Document;
}

namespace varn_ui::app {

class DocumentStore {
 public:
  virtual ~DocumentStore() = default;
  virtual varn_doc::Document& document() = 0;
  // True once per change of the document (anything that moved its heads) since the last call.
  virtual bool take_change() = 0;
};

// Opens the store of the application with the given reverse-domain identifier.
using PersistenceHook =
    std::function<std::expected<std::unique_ptr<DocumentStore>, std::string>(std::string_view)>;

}  // namespace varn_ui::app
