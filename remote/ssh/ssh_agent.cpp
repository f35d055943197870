/*
 * Speaks the ssh-agent's length-prefixed protocol over Unix sockets, both as a client of the real
 * agent and as a small agent that libssh talks to. Client calls go through talk, which opens a
 * fresh connection, sends one frame and reads one frame back. In the gate, a thread loops over
 * read_frame, answer and write_all: a listing is served from the identities given at open, and a
 * signing request for one of them is passed on through talk. The thread shares signed_with_ with
 * signed_with() under a mutex, and the destructor ends the loop before the members go away.
 */
#include "remote/ssh/ssh_agent.hpp"

#include <pthread.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>

#include "remote/ssh/store_file.hpp"

namespace remote::ssh {
namespace {

// Message numbers of the agent protocol (draft-miller-ssh-agent).
constexpr std::uint8_t kFailure = 5;
constexpr std::uint8_t kRequestIdentities = 11;
constexpr std::uint8_t kIdentitiesAnswer = 12;
constexpr std::uint8_t kSignRequest = 13;
// Far above any real key list or signature; a longer frame is a broken peer.
constexpr std::uint32_t kMaxFrame = 256 * 1024;
// Passed to talk for listings; signing requests pass no limit.
constexpr std::chrono::seconds kListingTimeout{10};

// Repeats send because a stream socket may take just part of the bytes. MSG_NOSIGNAL turns a
// closed peer into an error return; without it the process would get SIGPIPE. An expired send
// timeout also ends here as false.
bool write_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Stream reads can return fewer bytes than asked, so it loops until length bytes are in.
// End-of-file (0), an error and an expired receive timeout all give false, with the buffer
// possibly partly filled.
bool read_exactly(int fd, char* into, std::size_t length) {
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = ::recv(fd, into + got, length - got, 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Big-endian, as SSH encodes integers: 300 is 0x12c and becomes the bytes 00 00 01 2c.
void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xff));
  }
}

void put_string(std::string& out, const std::string& value) {
  put_u32(out, static_cast<std::uint32_t>(value.size()));
  out += value;
}

// Puts the payload's length in front of it. The one-byte listing request becomes five bytes: 00 00
// 00 01 0b.
std::string frame(const std::string& payload) {
  std::string out;
  put_u32(out, static_cast<std::uint32_t>(payload.size()));
  return out + payload;
}

std::optional<std::string> read_frame(int fd) {
  char header[4];
  if (!read_exactly(fd, header, sizeof header)) {
    return std::nullopt;
  }
  std::uint32_t length = 0;
  // The cast to unsigned char matters where char is signed: a byte such as 0xff would otherwise be
  // sign-extended and overwrite the higher bytes with ones.
  for (char byte : header) {
    length = (length << 8) | static_cast<unsigned char>(byte);
  }
  // Checked before the buffer is allocated, so the peer's number cannot ask for more than 256 KiB.
  // Refusing zero also guarantees that a payload has a first byte, which answer() reads without
  // checking.
  if (length == 0 || length > kMaxFrame) {
    return std::nullopt;
  }
  std::string payload(length, '\0');
  if (!read_exactly(fd, payload.data(), length)) {
    return std::nullopt;
  }
  return payload;
}

// Reads the fields of a payload front to back; any overrun makes the whole read fail.
class Reader {
 public:
  // Keeps a reference, so the string must outlive the Reader; a temporary must not be passed.
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  std::optional<std::uint32_t> u32() {
    // at_ never passes the end, so this unsigned subtraction cannot wrap.
    if (bytes_.size() - at_ < 4) {
      return std::nullopt;
    }
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      value = (value << 8) | static_cast<unsigned char>(bytes_[at_++]);
    }
    return value;
  }
  // A length and then that many bytes: 00 00 00 0b is followed by the 11 characters of
  // "ssh-ed25519". If the bytes run short, the length has been consumed already, so the Reader
  // cannot be used to try again.
  std::optional<std::string> string() {
    auto length = u32();
    if (!length || bytes_.size() - at_ < *length) {
      return std::nullopt;
    }
    std::string value = bytes_.substr(at_, *length);
    at_ += *length;
    return value;
  }
  std::optional<std::uint8_t> byte() {
    if (at_ >= bytes_.size()) {
      return std::nullopt;
    }
    return static_cast<std::uint8_t>(bytes_[at_++]);
  }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
};

std::expected<varn_base::UniqueFd, std::string> connect_agent(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket.string();
  // The comparison leaves room for the terminating zero, which the memcpy below copies along with
  // the path.
  if (path.size() >= sizeof address.sun_path) {
    return std::unexpected("the ssh-agent socket path is too long");
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  varn_base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    return std::unexpected(os_error_text(errno));
  }
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return std::unexpected(os_error_text(errno));
  }
  return fd;
}

// One request and its answer on a fresh connection. Signing waits as long as the agent takes
// (it may ask its user to confirm the key); a listing waits `timeout` at most.
std::expected<std::string, std::string> talk(const std::filesystem::path& socket, const std::string& request,
                                             std::optional<std::chrono::seconds> timeout = std::nullopt) {
  auto agent = connect_agent(socket);
  if (!agent) {
    return std::unexpected(agent.error());
  }
  // When the limit expires, send or recv fails with EAGAIN, which write_all and read_exactly treat
  // like a closed connection.
  if (timeout) {
    const timeval limit{static_cast<time_t>(timeout->count()), 0};
    ::setsockopt(agent->get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(agent->get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  }
  if (!write_all(agent->get(), frame(request))) {
    return std::unexpected("the ssh-agent closed the connection");
  }
  auto reply = read_frame(agent->get());
  if (!reply) {
    return std::unexpected("the ssh-agent sent no valid answer");
  }
  return std::move(*reply);
}

}  // namespace

std::string describe_agent_key(const AgentIdentity& identity) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(identity.key_blob.data()),
                     identity.key_blob.size());
  // The encoded length includes a terminating zero: 32 digest bytes give 43 characters plus that
  // zero, 44 in all. The resize below cuts it off, so it does not end up inside the text.
  std::string base64(sodium_base64_encoded_len(sizeof digest, sodium_base64_VARIANT_ORIGINAL_NO_PADDING),
                     '\0');
  sodium_bin2base64(base64.data(), base64.size(), digest, sizeof digest,
                    sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
  base64.resize(base64.find('\0'));
  // A key blob starts with its type as a length-prefixed string; a blob too short for that is
  // shown as "unknown".
  Reader reader(identity.key_blob);
  const std::string type = reader.string().value_or("unknown");
  return "\"" + identity.comment + "\" (" + type + " SHA256:" + base64 + ")";
}

std::expected<std::vector<AgentIdentity>, std::string> list_agent_identities(
    const std::filesystem::path& socket) {
  // An agent answers a listing at once; one that does not must not hold the session forever.
  auto reply = talk(socket, std::string(1, static_cast<char>(kRequestIdentities)), kListingTimeout);
  if (!reply) {
    return std::unexpected(reply.error());
  }
  Reader reader(*reply);
  auto type = reader.byte();
  auto count = reader.u32();
  // An empty optional compares unequal to the number, so an unreadable type, a failure message and
  // a missing count all end here.
  if (type != kIdentitiesAnswer || !count) {
    return std::unexpected("the ssh-agent refused to list its keys");
  }
  std::vector<AgentIdentity> identities;
  // The count comes from the agent and is not used to reserve memory: a count larger than the data
  // ends at the first missing field. Zero gives an empty list, not an error.
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto blob = reader.string();
    auto comment = reader.string();
    if (!blob || !comment) {
      return std::unexpected("the ssh-agent sent a malformed key list");
    }
    identities.push_back({std::move(*blob), std::move(*comment)});
  }
  return identities;
}

// The gate is complete on the heap before the thread starts, so the raw pointer stays valid when
// the unique_ptr is moved to the caller. If the thread cannot start, the gate is destroyed with
// thread_ not joinable, which the destructor allows for.
std::expected<std::unique_ptr<AgentGate>, std::string> AgentGate::open(std::filesystem::path agent_socket,
                                                                       std::vector<AgentIdentity> identities) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return std::unexpected(os_error_text(errno));
  }
  std::unique_ptr<AgentGate> gate(new AgentGate(std::move(agent_socket), std::move(identities),
                                                varn_base::UniqueFd(ends[0]), varn_base::UniqueFd(ends[1])));
  try {
    gate->thread_ = std::thread([raw = gate.get()] {
      pthread_setname_np(pthread_self(), "remote-agent");
      raw->serve();
    });
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
  return gate;
}

AgentGate::AgentGate(std::filesystem::path agent_socket, std::vector<AgentIdentity> identities,
                     varn_base::UniqueFd ours, varn_base::UniqueFd libssh_end)
    : agent_socket_(std::move(agent_socket)),
      ours_(std::move(ours)),
      libssh_end_(std::move(libssh_end)),
      identities_(std::move(identities)) {}

AgentGate::~AgentGate() {
  ::shutdown(ours_.get(), SHUT_RDWR);
  // The shutdown above makes a recv waiting in read_frame return end-of-file while the descriptor
  // stays open, so its number cannot be reused under the thread. The join comes before the members
  // are destroyed, since serve() uses them.
  if (thread_.joinable()) {
    thread_.join();
  }
}

std::optional<AgentIdentity> AgentGate::signed_with() const {
  std::lock_guard lock(mutex_);
  return signed_with_;
}

// Handles one request at a time. answer() notes the key before its reply is written, so a caller
// that has seen libssh receive the signature also finds the key in signed_with().
void AgentGate::serve() {
  for (;;) {
    auto request = read_frame(ours_.get());
    if (!request || !write_all(ours_.get(), frame(answer(*request)))) {
      return;  // libssh let go of its end, or we are shutting down
    }
  }
}

std::string AgentGate::answer(const std::string& request) {
  const std::string failure(1, static_cast<char>(kFailure));
  const auto type = static_cast<std::uint8_t>(request[0]);
  if (type == kRequestIdentities) {
    std::string reply(1, static_cast<char>(kIdentitiesAnswer));
    put_u32(reply, static_cast<std::uint32_t>(identities_.size()));
    for (const auto& identity : identities_) {
      put_string(reply, identity.key_blob);
      put_string(reply, identity.comment);
    }
    return reply;
  }
  if (type == kSignRequest) {
    Reader reader(request);
    reader.byte();
    const auto blob = reader.string();
    // Only the keys we listed may be used, whatever libssh asks.
    const auto listed = std::ranges::find_if(identities_, [&](const auto& identity) { return identity.key_blob == blob; });
    // A request whose blob cannot be read compares equal to no key and is refused here too.
    if (listed == identities_.end()) {
      return failure;
    }
    // The request is forwarded whole, with the data to sign and the flags after the key. The lock
    // is taken after talk returns, so signed_with() does not wait while the agent asks its user.
    auto signed_reply = talk(agent_socket_, request);
    if (!signed_reply) {
      return failure;
    }
    std::lock_guard lock(mutex_);
    signed_with_ = *listed;
    return *signed_reply;
  }
  return failure;
}

}  // namespace remote::ssh
