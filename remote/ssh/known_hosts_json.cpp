/*
 * Converts the pin store between KnownHosts and its JSON text. Parsing has two steps: the library
 * checks the syntax, then read_store works down through read_entry to the single fields, where
 * each reader returns a value or an error that names its place. The first error abandons the whole
 * store, so no partial list of pins gets out. Members that no reader asks for are ignored, and
 * they are gone after the next save, because rendering starts from KnownHosts alone.
 */
#include "remote/ssh/known_hosts_json.hpp"

#include <limits>
#include <nlohmann/json.hpp>

namespace remote::ssh {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Structural errors name where they were found, e.g. `entries[1].port: ...`.
template <class T>
using Read = std::expected<T, std::string>;

// The result points into `object`, so it is valid only while the document lives unchanged.
Read<const Json*> member(const Json& object, const std::string& where, const char* name) {
  // Tested first, because find on an array or a number just finds nothing, and the error would
  // then speak of a missing member.
  if (!object.is_object()) {
    return std::unexpected(where + ": expected an object");
  }
  const auto found = object.find(name);
  if (found == object.end()) {
    return std::unexpected(where + ": missing member \"" + name + "\"");
  }
  return &*found;
}

Read<std::string> string_member(const Json& object, const std::string& where, const char* name) {
  auto value = member(object, where, name);
  if (!value) {
    return std::unexpected(value.error());
  }
  if (!(*value)->is_string()) {
    return std::unexpected(where + "." + name + ": expected a string");
  }
  return (*value)->get<std::string>();
}

Read<std::uint16_t> port_member(const Json& object, const std::string& where) {
  auto value = member(object, where, "port");
  if (!value) {
    return std::unexpected(value.error());
  }
  const Json& port = **value;
  // Negative and fractional numbers are not unsigned integers, so they fail here too.
  if (!port.is_number_unsigned() || port.get<std::uint64_t>() > std::numeric_limits<std::uint16_t>::max()) {
    // A number is shown as it is; anything else only by its type: dumping a value nested
    // arbitrarily deep would recurse once per level.
    const std::string found = port.is_number() ? port.dump() : std::string(port.type_name());
    return std::unexpected(where + ".port: expected an integer from 0 to 65535, found " + found);
  }
  // The range was checked on the 64-bit value, so the cast loses nothing; unchecked, 65,558 would
  // turn into port 22.
  return static_cast<std::uint16_t>(port.get<std::uint64_t>());
}

Read<HostKeyIdentity> identity_member(const Json& entry, const std::string& where) {
  auto identity = member(entry, where, "identity");
  if (!identity) {
    return std::unexpected(identity.error());
  }
  // The longer path makes an error read `entries[0].identity.algorithm: expected a string`. It
  // also covers an identity that is not an object, which fails in this first call.
  auto algorithm = string_member(**identity, where + ".identity", "algorithm");
  if (!algorithm) {
    return std::unexpected(algorithm.error());
  }
  auto fingerprint = string_member(**identity, where + ".identity", "fingerprint");
  if (!fingerprint) {
    return std::unexpected(fingerprint.error());
  }
  return HostKeyIdentity{std::move(*algorithm), std::move(*fingerprint)};
}

Read<KnownHostEntry> read_entry(const Json& entry, const std::string& where) {
  auto host = string_member(entry, where, "host");
  if (!host) {
    return std::unexpected(host.error());
  }
  auto port = port_member(entry, where);
  if (!port) {
    return std::unexpected(port.error());
  }
  auto identity = identity_member(entry, where);
  if (!identity) {
    return std::unexpected(identity.error());
  }
  return KnownHostEntry{std::move(*host), *port, std::move(*identity)};
}

Read<KnownHosts> read_store(const Json& document) {
  // The top level has no path of its own, so a document that is a bare array fails with `known
  // hosts: expected an object`.
  auto entries = member(document, "known hosts", "entries");
  if (!entries) {
    return std::unexpected(entries.error());
  }
  if (!(*entries)->is_array()) {
    return std::unexpected("entries: expected an array");
  }
  KnownHosts store;
  store.entries.reserve((*entries)->size());
  for (std::size_t i = 0; i < (*entries)->size(); ++i) {
    auto entry = read_entry((**entries)[i], "entries[" + std::to_string(i) + "]");
    if (!entry) {
      return std::unexpected(entry.error());
    }
    // File order is kept and duplicates are not rejected, because lookups go by the first match.
    store.entries.push_back(std::move(*entry));
  }
  return store;
}

}  // namespace

std::expected<KnownHosts, std::string> parse_known_hosts(std::string_view text) {
  Json document;
  try {
    // Strict parse: trailing content other than white space is a syntax error.
    document = Json::parse(text.begin(), text.end());
  } catch (const Json::exception& error) {
    return std::unexpected(error.what());
  }
  return read_store(document);
}

std::expected<std::string, std::string> render_known_hosts(const KnownHosts& store) {
  // The ordered variant keeps members as inserted, so an entry is written as host, port, identity;
  // plain json would sort them by name and put port last.
  OrderedJson entries = OrderedJson::array();
  for (const auto& pin : store.entries) {
    OrderedJson identity = OrderedJson::object();
    identity["algorithm"] = pin.identity.algorithm;
    identity["fingerprint"] = pin.identity.fingerprint;
    OrderedJson entry = OrderedJson::object();
    entry["host"] = pin.host;
    entry["port"] = pin.port;
    entry["identity"] = std::move(identity);
    entries.push_back(std::move(entry));
  }
  OrderedJson document = OrderedJson::object();
  // An empty store still gets its empty array, which read_store accepts, so the file loads again
  // after the last pin is forgotten.
  document["entries"] = std::move(entries);
  try {
    return document.dump(2);  // throws on text that is not UTF-8
  } catch (const OrderedJson::exception& error) {
    return std::unexpected(error.what());
  }
}

}  // namespace remote::ssh
