// Arbitrary bytes as a RemoteOperation payload: decoding answers an operation or an error text,
// never crashes, and whatever decodes encodes back to JSON that decodes to the same operation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "remote/actions/action_json.hpp"
#include "remote/actions/encoding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  auto decoded = remote::actions::decode_operation("remote.operation", payload);
  if (decoded && decoded->has_value()) {
    const auto encoded = remote::actions::encode_operation(**decoded);
    auto again = remote::actions::operation_from_json(encoded.payload);
    if (!again || *again != **decoded)
      std::abort();
  }
  auto action = remote::actions::action_from_json(payload);
  if (action) {
    auto json = remote::actions::action_to_json(*action);
    if (!json || remote::actions::action_from_json(*json) != action)
      std::abort();
  }
  return 0;
}
