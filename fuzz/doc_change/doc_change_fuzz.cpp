// Change decoding under hostile bytes: decoding never crashes, a decoded change encodes back to
// exactly the input (one encoding, one hash), and applying it to a document that already holds
// a few objects never crashes either. The same bytes, read as a device's file in a sync folder,
// yield only hash-checked changes and a stopping point inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/base/unique_fd.hpp"
#include "platform/doc/change_codec.hpp"
#include "platform/doc/document.hpp"
#include "platform/doc/sync/frame_stream.hpp"

namespace {

// Walks the bytes as a change file (after its magic, as the sync folder does).
void read_as_change_file(std::span<const std::uint8_t> bytes) {
  varn_base::UniqueFd file(::memfd_create("change-file", MFD_CLOEXEC));
  if (!file || ::write(file.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    return;
  }
  varn_doc::sync::FrameStream stream(file.get(), 0);
  const auto walk = stream.walk([](const varn_doc::StoredChange& change) {
    if (varn_doc::hash_change_bytes(change.bytes) != change.hash) {
      std::abort();
    }
  });
  if (walk && walk->end > bytes.size()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  read_as_change_file(bytes);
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
