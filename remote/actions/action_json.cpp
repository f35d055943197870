/*
 * Converts actions and operations to tagged JSON text and back, reporting failures as error
 * strings. Encoding visits the variant, builds an ordered object and dumps it. Decoding checks the
 * size, parses, looks the variant name up in a table and runs that entry's decode function over a
 * Fields reader. The reader remembers its first problem and hands out placeholder values
 * afterwards, so a decoded value counts only once the reader's error has been checked. The
 * encoder's names and the decoder tables are separate lists that have to agree for a value to
 * survive the round trip.
 */
#include "remote/actions/action_json.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <utility>

#include "platform/base/overloaded.hpp"
#include "remote/doc/profile_form.hpp"

namespace remote::actions {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

using varn_base::Overloaded;

// ---- encoding -------------------------------------------------------------------------------

ordered_json tagged(const char* variant, ordered_json fields) {
  // A list holding one string-and-value pair becomes an object with one member, so the variant
  // name ends up as the only key.
  return ordered_json{{variant, std::move(fields)}};
}

ordered_json identity_json(const ssh::HostKeyIdentity& identity) {
  return ordered_json{{"algorithm", identity.algorithm}, {"fingerprint", identity.fingerprint}};
}

// The ordered type keeps members in the order written here, where plain json would sort them by
// key. An alternative without a lambda fails to compile, but nothing forces a matching entry in
// kActionDecoders: without one the action encodes and is then refused as an unknown variant on the
// way back.
ordered_json to_json_value(const RemoteAction& action) {
  return std::visit(Overloaded{
                        [](const UpsertConnection& a) {
                          return tagged("UpsertConnection", {{"id", a.id.to_string()},
                                                             {"name", a.name},
                                                             {"host", a.host},
                                                             {"port", a.port},
                                                             {"user", a.user},
                                                             {"kind", doc::kind_json_name(a.kind)},
                                                             {"auth", doc::auth_json_name(a.auth)},
                                                             {"group", a.group}});
                        },
                        [](const RenameConnection& a) {
                          return tagged("RenameConnection", {{"id", a.id.to_string()}, {"name", a.name}});
                        },
                        [](const SetFavorite& a) {
                          return tagged("SetFavorite", {{"id", a.id.to_string()}, {"favorite", a.favorite}});
                        },
                        [](const DeleteConnection& a) {
                          return tagged("DeleteConnection", {{"id", a.id.to_string()}});
                        },
                    },
                    action);
}

// Operations name their target "connection_id" where actions use "id"; the decoders below read the
// same keys. The two variants without fields become a bare JSON string instead of going through
// tagged().
ordered_json to_json_value(const RemoteOperation& operation) {
  auto with_id = [](const char* variant, const varn_base::Uuid& id) {
    return tagged(variant, {{"connection_id", id.to_string()}});
  };
  return std::visit(
      Overloaded{
          [](const ShowConnections&) { return ordered_json("ShowConnections"); },
          [](const NewConnectionForm&) { return ordered_json("NewConnectionForm"); },
          [&](const EditConnection& o) { return with_id("EditConnection", o.connection_id); },
          [&](const Connect& o) { return with_id("Connect", o.connection_id); },
          [&](const Disconnect& o) { return with_id("Disconnect", o.connection_id); },
          [](const SendText& o) {
            return tagged("SendText", {{"connection_id", o.connection_id.to_string()}, {"text", o.text}});
          },
          [](const TrustSshHostKey& o) {
            return tagged("TrustSshHostKey", {{"connection_id", o.connection_id.to_string()},
                                              {"observed", identity_json(o.observed)}});
          },
          [&](const ForgetSshHostKey& o) { return with_id("ForgetSshHostKey", o.connection_id); },
      },
      operation);
}

// Shared by both encoders: overload resolution picks the to_json_value for T, and a JSON library
// exception becomes the error value instead of reaching the caller.
template <class T>
std::expected<std::string, std::string> compact(const T& value) {
  try {
    return to_json_value(value).dump();
  } catch (const json::exception& error) {
    return std::unexpected(std::string(error.what()));  // invalid UTF-8 in a text field
  }
}

// ---- decoding -------------------------------------------------------------------------------

// Every text an action carries is at most this long: a caller must not be able to make us hold
// (and later write to the document) megabytes.
constexpr std::size_t max_text_bytes = doc::kMaxTextBytes;
// A payload of the longest texts, every byte escaped in six, stays below this; anything longer
// is refused before it is parsed.
constexpr std::size_t max_payload_bytes = 2 * 1024 * 1024;

using doc::has_control_character;

// Reads the fields of one variant; the first problem is kept and later reads are skipped.
class Fields {
 public:
  Fields(const json& object, std::string variant) : object_(object), variant_(std::move(variant)) {}

  const std::optional<std::string>& error() const { return error_; }

  // Null from member() means the field is missing or an earlier read failed; either way the error
  // is already recorded and a default UUID is returned as a placeholder.
  varn_base::Uuid uuid(const char* name) {
    const json* value = member(name);
    if (value == nullptr)
      return {};
    // fail() returns void, so the comma operator records the problem and then yields the
    // placeholder in one statement. The other readers use the same form.
    if (!value->is_string())
      return fail(name, "a UUID string"), varn_base::Uuid{};
    auto parsed = varn_base::Uuid::parse(value->get_ref<const std::string&>());
    if (!parsed)
      return fail(name, "a UUID string"), varn_base::Uuid{};
    return *parsed;
  }

  std::string text(const char* name) {
    const json* value = member(name);
    if (value == nullptr)
      return {};
    if (!value->is_string())
      return fail(name, "a string"), std::string{};
    // Bound by reference so that an overlong string is measured before it is copied. The limit
    // applies to the unescaped bytes, not to their length in the payload.
    const auto& text = value->get_ref<const std::string&>();
    if (text.size() > max_text_bytes)
      return fail(name, "a string of at most " + std::to_string(max_text_bytes) + " bytes"), std::string{};
    return text;
  }

  // A text that names something on one line: no control characters.
  std::string name_text(const char* name) {
    std::string value = text(name);
    // fail() overwrites error_, so an earlier problem is ruled out first to keep the first
    // message.
    if (!error_ && has_control_character(value))
      return fail(name, "a string without control characters"), std::string{};
    return value;
  }

  bool boolean(const char* name) {
    const json* value = member(name);
    if (value == nullptr)
      return false;
    if (!value->is_boolean())
      return fail(name, "a boolean"), false;
    return value->get<bool>();
  }

  std::uint16_t port(const char* name) {
    const json* value = member(name);
    if (value == nullptr)
      return 0;
    // The range is checked at 64 bits before narrowing: 65558 cast straight to 16 bits would wrap
    // to 22 and pass for a valid port. Zero is accepted; 22.0 and "22" are not integers in JSON
    // terms and are refused.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() <= 65535) {
      return static_cast<std::uint16_t>(value->get<std::uint64_t>());
    }
    // Covers integers held as signed. An unsigned value that failed above also comes here and
    // fails again, since it either stays above 65535 or turns negative in the conversion.
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0 &&
        value->get<std::int64_t>() <= 65535) {
      return static_cast<std::uint16_t>(value->get<std::int64_t>());
    }
    return fail(name, "an integer from 0 to 65535"), 0;
  }

  doc::ConnectionKind kind(const char* name) {
    const std::string value = text(name);
    // Without this stop the empty placeholder from text() would be looked up as a kind, and the
    // failure would replace the real message. auth() does the same.
    if (error_)
      return {};
    auto kind = doc::kind_from_json_name(value);
    if (!kind)
      return fail(name, "one of Ssh, Vnc, Rdp, Varn"), doc::ConnectionKind{};
    return *kind;
  }

  doc::AuthMethod auth(const char* name) {
    const std::string value = text(name);
    if (error_)
      return {};
    auto auth = doc::auth_from_json_name(value);
    if (!auth)
      return fail(name, "one of Password, PublicKey, DeviceIdentity"), doc::AuthMethod{};
    return *auth;
  }

  ssh::HostKeyIdentity identity(const char* name) {
    const json* value = member(name);
    if (value == nullptr)
      return {};
    if (!value->is_object())
      return fail(name, "an object with algorithm and fingerprint"), ssh::HostKeyIdentity{};
    // The nested reader has its own error and a dotted path, so a missing member reads "missing
    // field `fingerprint` in TrustSshHostKey.observed".
    Fields inner(*value, std::string(variant_) + "." + name);
    ssh::HostKeyIdentity identity{inner.text("algorithm"), inner.text("fingerprint")};
    // The inner error has to be copied out, because decode_tagged looks only at the outer reader.
    // It can't hide an earlier one, as member() returned a value only because there was none.
    if (inner.error())
      error_ = inner.error();
    return identity;
  }

 private:
  // Finds a field, or returns null once any error is set, which is what makes later reads do
  // nothing. A field present with the value null is not missing; it fails the caller's type check
  // instead. The pointer refers into object_.
  const json* member(const char* name) {
    if (error_)
      return nullptr;
    const auto it = object_.find(name);
    if (it == object_.end()) {
      error_ = "missing field `" + std::string(name) + "` in " + std::string(variant_);
      return nullptr;
    }
    return &*it;
  }

  // Replaces whatever error_ holds, so callers reach it only while no error is set.
  void fail(const char* name, std::string_view expected) {
    error_ = "invalid field `" + std::string(name) + "` in " + std::string(variant_) + ": expected " +
             std::string(expected);
  }

  // Held by reference: the parsed JSON has to outlive the reader.
  const json& object_;
  std::string variant_;  // owned: nested readers name a path built on the fly
  std::optional<std::string> error_;
};

// One table row: the JSON name, whether the variant needs an object of fields, and the function
// that builds it. decode returns a T even when a read failed, so its result means nothing until
// the reader's error is checked.
template <class T>
struct VariantDecoder {
  std::string_view name;
  bool has_fields;
  std::function<T(Fields&)> decode;
};

const VariantDecoder<RemoteAction> kActionDecoders[] = {
    {"UpsertConnection", true,
     [](Fields& f) -> RemoteAction {
       // Values are positional and must follow the member order of the struct. Braced lists are
       // evaluated left to right, so with both host and port wrong the error names host.
       return UpsertConnection{f.uuid("id"),        f.text("name"), f.name_text("host"), f.port("port"),
                               f.name_text("user"), f.kind("kind"), f.auth("auth"),      f.text("group")};
     }},
    {"RenameConnection", true,
     [](Fields& f) -> RemoteAction {
       return RenameConnection{f.uuid("id"), f.text("name")};
     }},
    {"SetFavorite", true,
     [](Fields& f) -> RemoteAction {
       return SetFavorite{f.uuid("id"), f.boolean("favorite")};
     }},
    {"DeleteConnection", true, [](Fields& f) -> RemoteAction { return DeleteConnection{f.uuid("id")}; }},
};

// Rows with has_fields false ignore the reader; decode_tagged has already refused any fields for
// them.
const VariantDecoder<RemoteOperation> kOperationDecoders[] = {
    {"ShowConnections", false, [](Fields&) -> RemoteOperation { return ShowConnections{}; }},
    {"NewConnectionForm", false, [](Fields&) -> RemoteOperation { return NewConnectionForm{}; }},
    {"EditConnection", true,
     [](Fields& f) -> RemoteOperation { return EditConnection{f.uuid("connection_id")}; }},
    {"Connect", true, [](Fields& f) -> RemoteOperation { return Connect{f.uuid("connection_id")}; }},
    {"Disconnect", true, [](Fields& f) -> RemoteOperation { return Disconnect{f.uuid("connection_id")}; }},
    {"SendText", true,
     [](Fields& f) -> RemoteOperation {
       return SendText{f.uuid("connection_id"), f.text("text")};
     }},
    {"TrustSshHostKey", true,
     [](Fields& f) -> RemoteOperation {
       return TrustSshHostKey{f.uuid("connection_id"), f.identity("observed")};
     }},
    {"ForgetSshHostKey", true,
     [](Fields& f) -> RemoteOperation { return ForgetSshHostKey{f.uuid("connection_id")}; }},
};

// Decodes either tagged form using the given table; type serves only for the error messages.
template <class T, std::size_t N>
std::expected<T, std::string> decode_tagged(std::string_view text, const VariantDecoder<T> (&decoders)[N],
                                            std::string_view type) {
  if (text.size() > max_payload_bytes) {
    return std::unexpected("a " + std::string(type) + " payload is at most " +
                           std::to_string(max_payload_bytes) + " bytes");
  }
  json value;
  try {
    value = json::parse(text);
  } catch (const json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  std::string variant;
  const json* fields = nullptr;
  if (value.is_string()) {
    variant = value.get<std::string>();
  } else if (value.is_object() && value.size() == 1) {
    variant = value.begin().key();
    // Points into value, which therefore has to stay alive and unchanged until decoding is done.
    fields = &value.begin().value();
  } else {
    return std::unexpected("expected " + std::string(type) +
                           " as a variant name or an object with one member");
  }
  const auto* decoder = std::ranges::find(decoders, std::string_view(variant), &VariantDecoder<T>::name);
  if (decoder == std::end(decoders)) {
    return std::unexpected("unknown variant `" + variant + "` of " + std::string(type));
  }
  // {"Connect": null} and the bare string "Connect" are refused here. For a variant without
  // fields, "ShowConnections" and {"ShowConnections": null} both pass, while {"ShowConnections":
  // {}} does not, since an empty object is not null.
  if (decoder->has_fields) {
    if (fields == nullptr || !fields->is_object()) {
      return std::unexpected("variant `" + variant + "` needs an object of fields");
    }
  } else if (fields != nullptr && !fields->is_null()) {
    return std::unexpected("variant `" + variant + "` has no fields");
  }
  // Gives the reader an object to refer to when the variant came without fields; static, so the
  // reference stays valid.
  static const json kNoFields = json::object();
  Fields reader(fields != nullptr && fields->is_object() ? *fields : kNoFields, std::string(decoder->name));
  T decoded = decoder->decode(reader);
  // Checked before returning, because after a failed read decoded holds placeholders such as port
  // 0 or an empty text.
  if (reader.error()) {
    return std::unexpected(*reader.error());
  }
  return decoded;
}

}  // namespace

std::expected<std::string, std::string> action_to_json(const RemoteAction& action) {
  return compact(action);
}
std::expected<std::string, std::string> operation_to_json(const RemoteOperation& operation) {
  return compact(operation);
}

std::expected<RemoteAction, std::string> action_from_json(std::string_view json) {
  return decode_tagged(json, kActionDecoders, "RemoteAction");
}

std::expected<RemoteOperation, std::string> operation_from_json(std::string_view json) {
  return decode_tagged(json, kOperationDecoders, "RemoteOperation");
}

}  // namespace remote::actions
