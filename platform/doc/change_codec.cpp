#include "platform/doc/change_codec.hpp"

#include <nettle/sha2.h>
#include <sodium.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "platform/base/utf8.hpp"

namespace varn_doc {
namespace {

constexpr std::uint8_t magic[] = {'V', 'D', 'C', 1};
constexpr std::uint8_t scalar_tag_count = std::variant_size_v<Scalar>;
constexpr std::uint8_t op_tag_count = std::variant_size_v<Op>;

std::uint64_t zigzag(std::int64_t value) {
  return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}
std::int64_t unzigzag(std::uint64_t value) {
  return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

class Writer {
 public:
  std::vector<std::uint8_t> bytes;

  void raw(std::span<const std::uint8_t> data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
  void byte(std::uint8_t value) { bytes.push_back(value); }
  void uleb(std::uint64_t value) {
    do {
      std::uint8_t low = value & 0x7F;
      value >>= 7;
      bytes.push_back(value ? (low | 0x80) : low);
    } while (value);
  }
  void text(std::string_view value) {
    uleb(value.size());
    raw({reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
  }
  void op_ref(const OpRef& ref) {
    uleb(ref.counter);
    if (ref.counter != 0) {
      uleb(ref.actor);
    }
  }
  void op_refs(const std::vector<OpRef>& refs) {
    uleb(refs.size());
    for (const OpRef& ref : refs) {
      op_ref(ref);
    }
  }
  void scalar(const Scalar& value) {
    byte(static_cast<std::uint8_t>(value.index()));
    std::visit(
        [this](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) {
            text(v);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            uleb(zigzag(v));
          } else if constexpr (std::is_same_v<T, std::uint64_t>) {
            uleb(v);
          } else if constexpr (std::is_same_v<T, double>) {
            const auto bits = std::bit_cast<std::uint64_t>(v);
            for (int i = 0; i < 8; ++i) {
              byte(static_cast<std::uint8_t>(bits >> (8 * i)));
            }
          } else if constexpr (std::is_same_v<T, bool>) {
            byte(v ? 1 : 0);
          } else if constexpr (std::is_same_v<T, Counter>) {
            uleb(zigzag(v.value));
          } else if constexpr (std::is_same_v<T, Timestamp>) {
            uleb(zigzag(v.millis));
          }
        },
        value);
  }
  void op(const Op& operation) {
    byte(static_cast<std::uint8_t>(operation.index()));
    std::visit(
        [this](const auto& o) {
          using T = std::decay_t<decltype(o)>;
          op_ref(o.obj);
          if constexpr (std::is_same_v<T, MakeObject>) {
            text(o.key);
            byte(static_cast<std::uint8_t>(o.type));
            op_refs(o.pred);
          } else if constexpr (std::is_same_v<T, PutScalar>) {
            text(o.key);
            scalar(o.value);
            op_refs(o.pred);
          } else if constexpr (std::is_same_v<T, DeleteKey>) {
            text(o.key);
            op_refs(o.pred);
          } else if constexpr (std::is_same_v<T, InsertText>) {
            op_ref(o.after);
            text(varn_base::utf8::encode(o.text));
          } else if constexpr (std::is_same_v<T, DeleteText>) {
            op_refs(o.elements);
          }
        },
        operation);
  }
};

// Every read checks that the bytes are there before using them; a count is only believed when
// at least that many bytes remain, so a forged length can never cause a large allocation.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t remaining() const { return bytes_.size() - at_; }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  bool fail(std::string message) {
    if (error_.empty()) {
      error_ = std::move(message) + " at byte " + std::to_string(at_);
    }
    return false;
  }

  bool raw(std::uint8_t* out, std::size_t size) {
    if (failed() || remaining() < size) {
      return fail("truncated");
    }
    std::memcpy(out, bytes_.data() + at_, size);
    at_ += size;
    return true;
  }
  std::optional<std::uint8_t> byte() {
    std::uint8_t value = 0;
    return raw(&value, 1) ? std::optional(value) : std::nullopt;
  }
  std::optional<std::uint64_t> uleb() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const auto next = byte();
      if (!next) {
        return std::nullopt;
      }
      const std::uint64_t low = *next & 0x7F;
      if (shift == 63 && low > 1) {
        fail("integer overflows 64 bits");
        return std::nullopt;
      }
      value |= low << shift;
      if ((*next & 0x80) == 0) {
        if (*next == 0 && shift != 0) {
          fail("integer not in shortest form");
          return std::nullopt;
        }
        return value;
      }
    }
    fail("integer too long");
    return std::nullopt;
  }
  // A count of items that take at least one byte each.
  std::optional<std::size_t> count() {
    const auto value = uleb();
    if (value && *value > remaining()) {
      fail("count larger than the bytes left");
      return std::nullopt;
    }
    return value;
  }
  std::optional<std::string> text() {
    const auto size = count();
    if (!size) {
      return std::nullopt;
    }
    std::string value(reinterpret_cast<const char*>(bytes_.data() + at_), *size);
    at_ += *size;
    if (!varn_base::utf8::is_valid(value)) {
      fail("text is not UTF-8");
      return std::nullopt;
    }
    return value;
  }
  std::optional<OpRef> op_ref(std::size_t actor_count) {
    OpRef ref;
    const auto counter = uleb();
    if (!counter) {
      return std::nullopt;
    }
    if (*counter > max_op_counter) {
      fail("operation counter too large");
      return std::nullopt;
    }
    ref.counter = *counter;
    if (ref.counter != 0) {
      const auto actor = uleb();
      if (!actor) {
        return std::nullopt;
      }
      if (*actor >= actor_count) {
        fail("unknown actor index");
        return std::nullopt;
      }
      ref.actor = static_cast<std::uint32_t>(*actor);
    }
    return ref;
  }
  std::optional<std::vector<OpRef>> op_refs(std::size_t actor_count) {
    const auto size = count();
    if (!size) {
      return std::nullopt;
    }
    std::vector<OpRef> refs;
    refs.reserve(*size);
    for (std::size_t i = 0; i < *size; ++i) {
      const auto ref = op_ref(actor_count);
      if (!ref) {
        return std::nullopt;
      }
      refs.push_back(*ref);
    }
    return refs;
  }
  std::optional<Scalar> scalar() {
    const auto tag = byte();
    if (!tag) {
      return std::nullopt;
    }
    switch (*tag) {
      case 0:
        return Scalar{Null{}};
      case 1:
        if (auto value = text())
          return Scalar{std::move(*value)};
        return std::nullopt;
      case 2:
        if (auto value = uleb())
          return Scalar{unzigzag(*value)};
        return std::nullopt;
      case 3:
        if (auto value = uleb())
          return Scalar{*value};
        return std::nullopt;
      case 4: {
        std::uint8_t raw_bytes[8];
        if (!raw(raw_bytes, 8))
          return std::nullopt;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
          bits |= std::uint64_t{raw_bytes[i]} << (8 * i);
        }
        return Scalar{std::bit_cast<double>(bits)};
      }
      case 5: {
        const auto value = byte();
        if (!value)
          return std::nullopt;
        if (*value > 1) {
          fail("boolean is neither 0 nor 1");
          return std::nullopt;
        }
        return Scalar{*value == 1};
      }
      case 6:
        if (auto value = uleb())
          return Scalar{Counter{unzigzag(*value)}};
        return std::nullopt;
      case 7:
        if (auto value = uleb())
          return Scalar{Timestamp{unzigzag(*value)}};
        return std::nullopt;
      default:
        static_assert(scalar_tag_count == 8);
        fail("unknown scalar tag");
        return std::nullopt;
    }
  }

  template <typename MapOp>
  bool map_target(MapOp& out, std::size_t actor_count) {
    auto obj = op_ref(actor_count);
    auto key = obj ? text() : std::nullopt;
    if (!key) {
      return false;
    }
    out.obj = *obj;
    out.key = std::move(*key);
    return true;
  }

  std::optional<Op> op(std::size_t actor_count) {
    const auto tag = byte();
    if (!tag) {
      return std::nullopt;
    }
    static_assert(op_tag_count == 5);
    switch (*tag) {
      case 0: {
        MakeObject make;
        if (!map_target(make, actor_count))
          return std::nullopt;
        const auto type = byte();
        if (!type)
          return std::nullopt;
        if (*type > static_cast<std::uint8_t>(ObjType::Text)) {
          fail("unknown object type");
          return std::nullopt;
        }
        make.type = static_cast<ObjType>(*type);
        auto pred = op_refs(actor_count);
        if (!pred)
          return std::nullopt;
        make.pred = std::move(*pred);
        return Op{std::move(make)};
      }
      case 1: {
        PutScalar put;
        if (!map_target(put, actor_count))
          return std::nullopt;
        auto value = scalar();
        if (!value)
          return std::nullopt;
        put.value = std::move(*value);
        auto pred = op_refs(actor_count);
        if (!pred)
          return std::nullopt;
        put.pred = std::move(*pred);
        return Op{std::move(put)};
      }
      case 2: {
        DeleteKey erase;
        if (!map_target(erase, actor_count))
          return std::nullopt;
        auto pred = op_refs(actor_count);
        if (!pred)
          return std::nullopt;
        erase.pred = std::move(*pred);
        return Op{std::move(erase)};
      }
      case 3: {
        InsertText insert;
        const auto obj = op_ref(actor_count);
        const auto after = obj ? op_ref(actor_count) : std::nullopt;
        const auto text_bytes = after ? text() : std::nullopt;
        if (!text_bytes)
          return std::nullopt;
        auto scalars = varn_base::utf8::decode(*text_bytes);
        if (!scalars || scalars->empty()) {
          fail("empty text insertion");
          return std::nullopt;
        }
        insert.obj = *obj;
        insert.after = *after;
        insert.text = std::move(*scalars);
        return Op{std::move(insert)};
      }
      case 4: {
        DeleteText erase;
        const auto obj = op_ref(actor_count);
        auto elements = obj ? op_refs(actor_count) : std::nullopt;
        if (!elements)
          return std::nullopt;
        if (elements->empty()) {
          fail("empty text deletion");
          return std::nullopt;
        }
        erase.obj = *obj;
        erase.elements = std::move(*elements);
        return Op{std::move(erase)};
      }
      default:
        fail("unknown operation tag");
        return std::nullopt;
    }
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  std::string error_;
};

std::expected<void, std::string> decode_fields(Reader& in, Change& change) {
  const auto failure = [&in] { return std::unexpected("undecodable change: " + in.error()); };
  std::uint8_t head[sizeof magic] = {};
  if (!in.raw(head, sizeof head)) {
    return failure();
  }
  if (std::memcmp(head, magic, sizeof magic) != 0) {
    in.fail("not a version 1 change");
    return failure();
  }
  in.raw(change.actor.data(), change.actor.size());
  const auto seq = in.uleb();
  const auto start_op = seq ? in.uleb() : std::nullopt;
  if (!start_op) {
    return failure();
  }
  if (*seq == 0 || *start_op == 0 || *start_op > max_op_counter) {
    in.fail("sequence number or start operation out of range");
    return failure();
  }
  change.seq = *seq;
  change.start_op = *start_op;

  const auto dep_count = in.count();
  if (!dep_count) {
    return failure();
  }
  change.deps.clear();
  change.deps.resize(std::min(*dep_count, in.remaining() / sizeof(ChangeHash)));
  for (std::size_t i = 0; i < *dep_count; ++i) {
    if (i >= change.deps.size() || !in.raw(change.deps[i].data(), sizeof(ChangeHash))) {
      in.fail("truncated dependency list");
      return failure();
    }
    if (i > 0 && !(change.deps[i - 1] < change.deps[i])) {
      in.fail("dependencies not strictly ascending");
      return failure();
    }
  }

  const auto actor_count = in.count();
  if (!actor_count) {
    return failure();
  }
  change.other_actors.clear();
  change.other_actors.resize(std::min(*actor_count, in.remaining() / sizeof(ActorId)));
  for (std::size_t i = 0; i < *actor_count; ++i) {
    if (i >= change.other_actors.size() || !in.raw(change.other_actors[i].data(), sizeof(ActorId))) {
      in.fail("truncated actor list");
      return failure();
    }
  }

  const auto op_count = in.count();
  if (!op_count) {
    return failure();
  }
  change.ops.clear();
  change.ops.reserve(*op_count);
  std::uint64_t width = 0;
  for (std::size_t i = 0; i < *op_count; ++i) {
    auto op = in.op(change.other_actors.size() + 1);
    if (!op) {
      return failure();
    }
    width += op_width(*op);
    change.ops.push_back(std::move(*op));
  }
  if (change.start_op + width > max_op_counter) {
    in.fail("operation counters out of range");
    return failure();
  }
  if (in.remaining() != 0) {
    in.fail("trailing bytes");
    return failure();
  }
  return {};
}

}  // namespace

std::vector<std::uint8_t> encode_change(const Change& change) {
  Writer out;
  out.bytes.reserve(128);
  out.raw(magic);
  out.raw(change.actor);
  out.uleb(change.seq);
  out.uleb(change.start_op);
  out.uleb(change.deps.size());
  for (const ChangeHash& dep : change.deps) {
    out.raw(dep);
  }
  out.uleb(change.other_actors.size());
  for (const ActorId& actor : change.other_actors) {
    out.raw(actor);
  }
  out.uleb(change.ops.size());
  for (const Op& op : change.ops) {
    out.op(op);
  }
  return std::move(out.bytes);
}

std::expected<void, std::string> decode_change_into(std::span<const std::uint8_t> bytes, Change& change) {
  Reader in(bytes);
  if (auto decoded = decode_fields(in, change); !decoded) {
    return decoded;
  }
  // One spelling per operation id: the actor table names each other actor once.
  for (std::size_t i = 0; i < change.other_actors.size(); ++i) {
    const ActorId& actor = change.other_actors[i];
    if (actor == change.actor || std::find(change.other_actors.begin(), change.other_actors.begin() + i,
                                           actor) != change.other_actors.begin() + i) {
      return std::unexpected("undecodable change: actor listed twice");
    }
  }
  return {};
}

std::expected<Change, std::string> decode_change(std::span<const std::uint8_t> bytes) {
  Change change;
  if (auto decoded = decode_change_into(bytes, change); !decoded) {
    return std::unexpected(decoded.error());
  }
  return change;
}

// Nettle rather than libsodium for this one: it uses the CPU's SHA instructions where there
// are any, and every stored change is hashed again each time the store is opened.
ChangeHash hash_change_bytes(std::span<const std::uint8_t> bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), bytes.data());
  ChangeHash hash;
  sha256_digest(&context, hash.size(), hash.data());
  return hash;
}

namespace {
template <std::size_t N>
std::string to_hex(const std::array<std::uint8_t, N>& bytes) {
  std::string out(N * 2, '\0');
  sodium_bin2hex(out.data(), out.size() + 1, bytes.data(), N);
  return out;
}
}  // namespace

std::string hash_to_hex(const ChangeHash& hash) {
  return to_hex(hash);
}
std::string actor_to_hex(const ActorId& actor) {
  return to_hex(actor);
}

}  // namespace varn_doc
