// Change decoding under hostile bytes: decoding never crashes, a decoded change encodes back to
// exactly the input (one encoding, one hash), and applying it to a document that already holds
// a few objects never crashes either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/doc/change_codec.hpp"
#include "platform/doc/document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto change = varn_doc::decode_change(bytes);
  if (!change) {
    return 0;
  }
  if (varn_doc::encode_change(*change) != std::vector<std::uint8_t>(bytes.begin(), bytes.end())) {
    std::abort();
  }
  varn_doc::ActorId actor{};
  actor.fill(0x11);
  varn_doc::Document doc(actor);
  const auto map = doc.put_object(varn_doc::ObjId::root(), "connections", varn_doc::ObjType::Map);
  const auto text = doc.put_object(*map, "name", varn_doc::ObjType::Text);
  (void)doc.splice_text(*text, 0, 0, "abc");
  const std::vector<std::vector<std::uint8_t>> incoming = {
      std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
  (void)doc.apply_changes(incoming);
  (void)doc.keys(varn_doc::ObjId::root());
  (void)doc.text(*text);
  return 0;
}
