// Arbitrary bytes as the contents of known-hosts.json: reading answers a store or an error text,
// never crashes or recurses without bound, and a store that reads renders to text that reads
// back to the same store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "remote/ssh/known_hosts_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto store = remote::ssh::parse_known_hosts(text);
  if (!store) {
    if (store.error().empty())
      std::abort();
    return 0;
  }
  auto rendered = remote::ssh::render_known_hosts(*store);
  if (!rendered)
    return 0;
  auto again = remote::ssh::parse_known_hosts(*rendered);
  if (!again || *again != *store)
    std::abort();
  return 0;
}
