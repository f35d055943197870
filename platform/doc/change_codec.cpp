/*
 * Turns a change into bytes and back, hashes those bytes, and prints hashes and actor ids as hex.
 * encode_change drives a Writer that appends the fields in a fixed order; decode_change_into
 * bounds the size, then decode_fields pulls the same fields in the same order through a Reader, so
 * the two sides must be edited together. The Reader keeps its first error and refuses later reads,
 * which lets callers test just the last of a run of reads. The encoder checks nothing: order,
 * ranges and duplicates are enforced on decoding, so code that needs those rules kept decodes its
 * own output.
 */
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

// Three letters and the format version; decode_fields and change_author both compare all four
// bytes, so raising the last one makes changes encoded before unreadable to them.
constexpr std::uint8_t magic[] = {'V', 'D', 'C', 1};

// The tag byte of an operation or a scalar is the index of its alternative in `Op` or `Scalar`.
template <typename T, typename Variant, std::size_t I = 0>
constexpr std::uint8_t tag_of_impl() {
  static_assert(I < std::variant_size_v<Variant>, "not an alternative");
  if constexpr (std::is_same_v<std::variant_alternative_t<I, Variant>, T>) {
    return static_cast<std::uint8_t>(I);
  } else {
    return tag_of_impl<T, Variant, I + 1>();
  }
}
template <typename T, typename Variant>
constexpr std::uint8_t tag_of = tag_of_impl<T, Variant>();

// An optional of one alternative as an optional of the whole variant.
template <typename Variant, typename T>
std::optional<Variant> wrapped(std::optional<T>&& value) {
  // An empty input stays empty, so a failed field read passes through the tag switches as a
  // failure and never as a default-made alternative.
  if (!value) {
    return std::nullopt;
  }
  return Variant{std::move(*value)};
}

// Folds the sign into the lowest bit so that small negative numbers stay short in LEB128: 0, -1,
// 1, -2 become 0, 1, 2, 3. The right shift copies the sign, giving all ones for a negative value,
// and the xor then flips the doubled bits.
std::uint64_t zigzag(std::int64_t value) {
  return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}
// Undoes zigzag: for 3, the shift gives 1 and the low bit gives a mask of -1, and 1 ^ -1 is -2.
// For 2 the mask is 0 and the result is 1.
std::int64_t unzigzag(std::uint64_t value) {
  return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// Appends to one growing buffer and has no way to fail. Each method here has a counterpart of the
// same name in Reader that must consume exactly what this one writes.
class Writer {
 public:
  std::vector<std::uint8_t> bytes;

  void raw(std::span<const std::uint8_t> data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
  void byte(std::uint8_t value) { bytes.push_back(value); }
  // Writes seven bits at a time, lowest first, with the high bit set while more follow: 300
  // becomes 0xAC 0x02. The loop runs at least once, so 0 still takes one byte, and it stops at the
  // last nonzero group, which is the shortest form that Reader::uleb insists on.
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
    // Counter 0 names no operation and stands for the root object or the start of a text. Its
    // actor would carry no meaning, so it is left out; Reader::op_ref skips it on the same
    // condition.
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
    // Null matches no branch below and is complete with its tag byte alone.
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
            // The bit pattern goes out lowest byte first whatever the machine's byte order, so 1.0
            // is six zero bytes, then 0xF0 0x3F. Working on bits keeps 0.0 and -0.0 apart.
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
    byte(static_cast<std::uint8_t>(operation.index()));  // tag_of its alternative
    std::visit(
        [this](const auto& o) {
          using T = std::decay_t<decltype(o)>;
          // All five operations start with the object they act on, so it is written once here,
          // ahead of the fields that differ.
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
            // The text is held as code points but stored as UTF-8, so its length prefix counts
            // bytes: a single é is written with length 2.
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
  // Keeps a view and copies nothing, so the bytes must outlive the Reader.
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Cannot wrap below zero, because at_ moves forward only after a check that enough bytes are
  // left: in raw, and in text through count.
  std::size_t remaining() const { return bytes_.size() - at_; }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  // Keeps the first message and ignores later ones, so the error names the original cause and its
  // offset even when callers up the chain report failures of their own. Returning false lets a
  // bool reader return the call directly.
  bool fail(std::string message) {
    if (error_.empty()) {
      error_ = std::move(message) + " at byte " + std::to_string(at_);
    }
    return false;
  }

  bool raw(std::uint8_t* out, std::size_t size) {
    // Testing failed() first makes an error final: even when enough bytes remain, nothing more is
    // read after one.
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
    // Ten groups at most, at shifts 0 to 63. The tenth has room for one bit, so a payload above 1
    // there would lose bits. If the tenth byte still asks for another, the loop ends and the
    // number is refused as too long.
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
        // A final zero group adds nothing, so 0x80 0x00 would be a second spelling of 0 and is
        // refused; a lone 0x00 at shift 0 is the proper one.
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
    // Every counted item takes at least one byte, so a count of 50 with 40 bytes left cannot be
    // honest. Items that are wider need a tighter check, as decode_fields makes for hashes and
    // actor ids.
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
    // count() has already established that this many bytes remain, so the copy and the step
    // forward need no check of their own.
    std::string value(reinterpret_cast<const char*>(bytes_.data() + at_), *size);
    at_ += *size;
    if (!varn_base::utf8::is_valid(value)) {
      fail("text is not UTF-8");
      return std::nullopt;
    }
    return value;
  }
  // actor_count includes the change's own actor at index 0: with two other actors the indices 0, 1
  // and 2 are accepted and 3 is refused. Document later indexes its actor map with this value and
  // makes no bounds check, so the test here is what keeps that lookup in range.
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
      case tag_of<Null, Scalar>:
        return Scalar{Null{}};
      case tag_of<std::string, Scalar>:
        return wrapped<Scalar>(text());
      case tag_of<std::int64_t, Scalar>:
        return wrapped<Scalar>(signed_integer());
      case tag_of<std::uint64_t, Scalar>:
        return wrapped<Scalar>(uleb());
      case tag_of<double, Scalar>:
        return wrapped<Scalar>(float64());
      case tag_of<bool, Scalar>:
        return wrapped<Scalar>(boolean());
      case tag_of<Counter, Scalar>:
        return wrapped<Scalar>(signed_integer().transform([](std::int64_t v) { return Counter{v}; }));
      case tag_of<Timestamp, Scalar>:
        return wrapped<Scalar>(signed_integer().transform([](std::int64_t v) { return Timestamp{v}; }));
      default:
        // Fails the build when an alternative is added to Scalar, since the switch would otherwise
        // compile and reject the new tag at run time. The operation switch below has the same
        // guard.
        static_assert(std::variant_size_v<Scalar> == 8, "a new scalar needs its case here");
        fail("unknown scalar tag");
        return std::nullopt;
    }
  }

  std::optional<Op> op(std::size_t actor_count) {
    const auto tag = byte();
    if (!tag) {
      return std::nullopt;
    }
    switch (*tag) {
      case tag_of<MakeObject, Op>:
        return wrapped<Op>(make_object(actor_count));
      case tag_of<PutScalar, Op>:
        return wrapped<Op>(put_scalar(actor_count));
      case tag_of<DeleteKey, Op>:
        return wrapped<Op>(delete_key(actor_count));
      case tag_of<InsertText, Op>:
        return wrapped<Op>(insert_text(actor_count));
      case tag_of<DeleteText, Op>:
        return wrapped<Op>(delete_text(actor_count));
      default:
        static_assert(std::variant_size_v<Op> == 5, "a new operation needs its case here");
        fail("unknown operation tag");
        return std::nullopt;
    }
  }

  // ---- one reader per kind of operation, in encoding order

  template <typename MapOp>
  std::optional<MapOp> map_target(std::size_t actor_count) {
    auto obj = op_ref(actor_count);
    auto key = obj ? text() : std::nullopt;
    if (!key) {
      return std::nullopt;
    }
    MapOp out;
    out.obj = *obj;
    out.key = std::move(*key);
    return out;
  }

  std::optional<MakeObject> make_object(std::size_t actor_count) {
    auto make = map_target<MakeObject>(actor_count);
    const auto type = make ? byte() : std::nullopt;
    if (!type) {
      return std::nullopt;
    }
    // ObjType is cast from a raw byte below, so the byte is first checked against Text, the
    // highest value taken here.
    if (*type > static_cast<std::uint8_t>(ObjType::Text)) {
      fail("unknown object type");
      return std::nullopt;
    }
    make->type = static_cast<ObjType>(*type);
    auto pred = op_refs(actor_count);
    if (!pred) {
      return std::nullopt;
    }
    make->pred = std::move(*pred);
    return make;
  }

  std::optional<PutScalar> put_scalar(std::size_t actor_count) {
    auto put = map_target<PutScalar>(actor_count);
    auto value = put ? scalar() : std::nullopt;
    auto pred = value ? op_refs(actor_count) : std::nullopt;
    if (!pred) {
      return std::nullopt;
    }
    put->value = std::move(*value);
    put->pred = std::move(*pred);
    return put;
  }

  std::optional<DeleteKey> delete_key(std::size_t actor_count) {
    auto erase = map_target<DeleteKey>(actor_count);
    auto pred = erase ? op_refs(actor_count) : std::nullopt;
    if (!pred) {
      return std::nullopt;
    }
    erase->pred = std::move(*pred);
    return erase;
  }

  std::optional<InsertText> insert_text(std::size_t actor_count) {
    const auto obj = op_ref(actor_count);
    const auto after = obj ? op_ref(actor_count) : std::nullopt;
    const auto text_bytes = after ? text() : std::nullopt;
    if (!text_bytes) {
      return std::nullopt;
    }
    auto scalars = varn_base::utf8::decode(*text_bytes);
    // text() has already checked the encoding, so in practice this catches the empty string.
    // splice_text records no insertion for empty text either, so none of its output is refused
    // here.
    if (!scalars || scalars->empty()) {
      fail("empty text insertion");
      return std::nullopt;
    }
    return InsertText{*obj, *after, std::move(*scalars)};
  }

  std::optional<DeleteText> delete_text(std::size_t actor_count) {
    const auto obj = op_ref(actor_count);
    auto elements = obj ? op_refs(actor_count) : std::nullopt;
    if (!elements) {
      return std::nullopt;
    }
    if (elements->empty()) {
      fail("empty text deletion");
      return std::nullopt;
    }
    return DeleteText{*obj, std::move(*elements)};
  }

  // ---- scalar payloads

  std::optional<std::int64_t> signed_integer() { return uleb().transform(unzigzag); }

  std::optional<double> float64() {
    std::uint8_t raw_bytes[8];
    if (!raw(raw_bytes, 8)) {
      return std::nullopt;
    }
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
      bits |= std::uint64_t{raw_bytes[i]} << (8 * i);
    }
    return std::bit_cast<double>(bits);
  }

  std::optional<bool> boolean() {
    const auto value = byte();
    // Any other nonzero byte would be another way to write true.
    if (value && *value > 1) {
      fail("boolean is neither 0 nor 1");
      return std::nullopt;
    }
    return value.transform([](std::uint8_t v) { return v == 1; });
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  std::string error_;
};

// Fills the change field by field as it goes, so after an error it holds a mix of new and old
// content and must not be used. Vectors are cleared rather than replaced, which keeps their
// storage for the next decode.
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
  // The result can be ignored: a short read leaves the error set, so the uleb that follows returns
  // nothing and the failure is reported there.
  in.raw(change.actor.data(), change.actor.size());
  const auto seq = in.uleb();
  const auto start_op = seq ? in.uleb() : std::nullopt;
  if (!start_op) {
    return failure();
  }
  // Both numbers start at 1. Sequence 0 is what Document assumes for an actor it has not heard
  // from, and counter 0 already means no operation.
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
  // Sized by what the remaining bytes can hold, not by the stated count. With a count of 50 and 64
  // bytes left, count() passes but two hashes fit, so two are allocated and the loop stops at the
  // third at the latest.
  change.deps.resize(std::min(*dep_count, in.remaining() / sizeof(ChangeHash)));
  for (std::size_t i = 0; i < *dep_count; ++i) {
    if (i >= change.deps.size() || !in.raw(change.deps[i].data(), sizeof(ChangeHash))) {
      in.fail("truncated dependency list");
      return failure();
    }
    // Strictly ascending rules out duplicates as well as a second order for the same set.
    // encode_change writes deps as it finds them, so the sorting is up to whoever fills them.
    if (i > 0 && !(change.deps[i - 1] < change.deps[i])) {
      in.fail("dependencies not strictly ascending");
      return failure();
    }
  }

  const auto actor_count = in.count();
  if (!actor_count) {
    return failure();
  }
  if (*actor_count > max_other_actors) {
    in.fail("more than " + std::to_string(max_other_actors) + " other actors");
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
    // The extra one is the change's own actor, which has index 0 and is not in the list.
    auto op = in.op(change.other_actors.size() + 1);
    if (!op) {
      return failure();
    }
    width += op_width(*op);
    change.ops.push_back(std::move(*op));
  }
  // Checking start_op alone is not enough: an operation may take several counters, so the sum of
  // the widths has to fit below the limit too.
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

// One spelling per operation id: the actor table names each other actor once, and never the
// change's own actor. Sorted rather than compared pairwise, so a long list costs n log n.
bool names_an_actor_twice(const Change& change) {
  std::vector<const ActorId*> actors;
  actors.reserve(change.other_actors.size() + 1);
  actors.push_back(&change.actor);
  for (const ActorId& actor : change.other_actors) {
    actors.push_back(&actor);
  }
  std::sort(actors.begin(), actors.end(), [](const ActorId* a, const ActorId* b) { return *a < *b; });
  return std::adjacent_find(actors.begin(), actors.end(),
                            [](const ActorId* a, const ActorId* b) { return *a == *b; }) != actors.end();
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
  // bytes is a member of a local object, so a plain return would copy it; the move hands the
  // buffer over.
  return std::move(out.bytes);
}

std::expected<void, std::string> decode_change_into(std::span<const std::uint8_t> bytes, Change& change) {
  if (bytes.size() > max_change_bytes) {
    return std::unexpected("undecodable change: larger than " + std::to_string(max_change_bytes >> 20) +
                           " MiB");
  }
  Reader in(bytes);
  // The repeat check comes second because it needs the complete actor table.
  if (auto decoded = decode_fields(in, change); !decoded) {
    return decoded;
  }
  if (names_an_actor_twice(change)) {
    return std::unexpected("undecodable change: actor listed twice");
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
std::optional<ActorId> change_author(std::span<const std::uint8_t> bytes) {
  ActorId actor{};
  if (bytes.size() < sizeof magic + actor.size() || !std::equal(std::begin(magic), std::end(magic), bytes.begin())) {
    return std::nullopt;
  }
  std::copy_n(bytes.begin() + sizeof magic, actor.size(), actor.begin());
  return actor;
}

// Hashes the encoded form, not the fields, so callers must pass the exact bytes that are stored or
// sent.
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
  // libsodium writes a closing zero after the digits. The size passed counts it in, and it lands
  // on the terminator that std::string keeps past its end: 32 bytes give 64 digits and a limit of
  // 65.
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
