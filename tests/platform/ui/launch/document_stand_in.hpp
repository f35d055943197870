#pragma once
// The launcher only passes the document through, so its tests use a stand-in that says which
// document arrived. (Test programs here do not link the real document library.)
namespace varn_doc {
class Document {
 public:
  int serial = 0;
};
}  // namespace varn_doc
