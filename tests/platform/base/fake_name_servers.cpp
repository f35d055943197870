/*
 * Runs small DNS servers over UDP on the loopback address for resolver tests. The silent one only
 * lets a test wait for queries and count them. The answering one has a thread that polls its
 * socket and a stop eventfd, reads the name from each query, notes it under a mutex, looks it up
 * in the table and replies. A reply is the query's own header and question with the header patched
 * and the records appended. config_for points a resolver at one such server.
 */
#include "tests/platform/base/fake_name_servers.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <array>
#include <stdexcept>

namespace varn_base::testing {
namespace {

// The port is left at 0 in the address, so the kernel picks a free one. getsockname then reads it
// back, and the caller gets it in host byte order. A failure at any step throws.
UniqueFd bind_udp_on_loopback(std::uint16_t& port) {
  UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot bind a UDP socket on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return fd;
}

NameServer loopback_server(std::uint16_t port) { return {*parse_ip_literal("127.0.0.1"), port}; }

// DNS numbers go high byte first: 0x0102 becomes 01 02.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// Writes each label after its length and ends with a zero byte: "a.bc" becomes 1 a 2 b c 0. The
// name must have no final dot, because the empty label after it would add a second zero.
std::vector<std::uint8_t> wire_name(const std::string& name) {
  std::vector<std::uint8_t> out;
  std::size_t start = 0;
  while (start <= name.size()) {
    // After the last dot find returns npos, and the minimum turns that into the end of the name.
    const auto end = std::min(name.find('.', start), name.size());
    out.push_back(static_cast<std::uint8_t>(end - start));
    out.insert(out.end(), name.begin() + static_cast<long>(start), name.begin() + static_cast<long>(end));
    start = end + 1;
  }
  out.push_back(0);
  return out;
}

void put_record(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& owner, std::uint16_t type,
                const std::vector<std::uint8_t>& data) {
  out.insert(out.end(), owner.begin(), owner.end());
  put_u16(out, type);
  // Class 1 is the internet class.
  put_u16(out, 1);
  // The time to live has 32 bits, so it is written as two halves: 0 and 60 make 60 seconds.
  put_u16(out, 0);
  put_u16(out, 60);
  put_u16(out, static_cast<std::uint16_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

std::vector<std::uint8_t> address_bytes(int family, const std::string& text) {
  std::array<std::uint8_t, 16> bytes{};
  ::inet_pton(family, text.c_str(), bytes.data());
  return {bytes.begin(), bytes.begin() + (family == AF_INET ? 4 : 16)};
}

}  // namespace

SilentNameServer::SilentNameServer() : socket_(bind_udp_on_loopback(port_)) {}

NameServer SilentNameServer::address() const { return loopback_server(port_); }

// Takes one datagram off the socket, so a query seen here is not counted by a later drain(). Both
// a timeout and a poll error give false.
bool SilentNameServer::wait_for_query(std::chrono::milliseconds patience) {
  pollfd ready{socket_.get(), POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(patience.count())) <= 0) {
    return false;
  }
  std::array<std::uint8_t, 512> datagram;
  return ::recv(socket_.get(), datagram.data(), datagram.size(), 0) > 0;
}

std::size_t SilentNameServer::drain() {
  std::size_t count = 0;
  std::array<std::uint8_t, 512> datagram;
  while (::recv(socket_.get(), datagram.data(), datagram.size(), MSG_DONTWAIT) > 0) {
    ++count;
  }
  return count;
}

AnsweringNameServer::AnsweringNameServer(std::map<std::string, NameRecord> records, bool noise_first)
    : records_(std::move(records)),
      noise_first_(noise_first),
      socket_(bind_udp_on_loopback(port_)),
      stop_(::eventfd(0, EFD_CLOEXEC)) {
  // Started in the body, when all members are built, because serve() uses the socket, the eventfd
  // and the mutex straight away.
  thread_ = std::thread([this] { serve(); });
}

AnsweringNameServer::~AnsweringNameServer() {
  // An eventfd takes an eight-byte number. Adding 1 makes it readable, which wakes the poll in
  // serve(), and the join then keeps the members alive until the thread has left them.
  const std::uint64_t one = 1;
  (void)!::write(stop_.get(), &one, sizeof one);
  thread_.join();
}

NameServer AnsweringNameServer::address() const { return loopback_server(port_); }

std::vector<std::string> AnsweringNameServer::asked() const {
  // The serving thread may be appending, so the list is copied under the lock.
  std::lock_guard lock(asked_mutex_);
  return asked_;
}

void AnsweringNameServer::serve() {
  std::array<std::uint8_t, 512> query;
  for (;;) {
    std::array<pollfd, 2> ready{pollfd{socket_.get(), POLLIN, 0}, pollfd{stop_.get(), POLLIN, 0}};
    // The poll has no timeout, so the eventfd is what ends an idle server. A stop goes ahead of a
    // query that is waiting too.
    if (::poll(ready.data(), ready.size(), -1) < 0 || ready[1].revents != 0) {
      return;
    }
    sockaddr_storage from{};
    socklen_t from_length = sizeof from;
    const auto size =
        ::recvfrom(socket_.get(), query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&from), &from_length);
    // The shortest query has a 12-byte header, a one-byte root name, and two bytes each for type
    // and class, 17 in all. The test also skips a failed receive, which gives -1.
    if (size < 17) {
      continue;
    }
    // The question: labels from byte 12, then type and class.
    std::string name;
    std::size_t at = 12;
    while (at < static_cast<std::size_t>(size) && query[at] != 0) {
      if (!name.empty()) {
        name += '.';
      }
      name.append(reinterpret_cast<const char*>(&query[at + 1]), query[at]);
      at += 1 + std::size_t{query[at]};
    }
    // Here at is on the zero byte that ends the name, followed by two bytes of type and two of
    // class. For the name "a" the zero is at 14 and the question ends at 19.
    const std::size_t question_end = at + 5;
    const auto type = static_cast<std::uint16_t>(query[at + 1] << 8 | query[at + 2]);
    {
      // The name is noted before the reply is sent, so a test that has its answer will find the
      // name in asked().
      std::lock_guard lock(asked_mutex_);
      asked_.push_back(name);
    }
    const auto found = records_.find(name);
    const NameRecord record = found == records_.end() ? NameRecord{3, {}, {}, {}} : found->second;
    std::vector<std::uint8_t> answers;
    std::uint16_t count = 0;
    std::string owner = name;
    // A compression pointer: the two top bits of 0xc0 mark it, and 12 is the offset where the
    // question's name starts.
    const std::vector<std::uint8_t> question_name = {0xc0, 12};
    std::vector<std::uint8_t> owner_wire = question_name;
    const NameRecord* addresses = &record;
    if (!record.alias.empty()) {
      // Type 5 is CNAME. The address records after it belong to the alias, so the owner name
      // changes as well.
      put_record(answers, question_name, 5, wire_name(record.alias));
      ++count;
      owner_wire = wire_name(record.alias);
      const auto target = records_.find(record.alias);
      // An alias that is not in the table leaves the reply with the CNAME alone. Only one step is
      // followed: an alias of the target is not looked at.
      addresses = target == records_.end() ? nullptr : &target->second;
    }
    if (addresses != nullptr) {
      for (const auto& text : type == 1 ? addresses->ipv4 : addresses->ipv6) {
        put_record(answers, owner_wire, type, address_bytes(type == 1 ? AF_INET : AF_INET6, text));
        ++count;
      }
    }
    // Starting from the query's bytes carries over its id and question, by which a resolver
    // matches the reply.
    std::vector<std::uint8_t> reply(query.begin(), query.begin() + static_cast<long>(question_end));
    // 0x81 marks a response with recursion desired. In the next byte 0x80 says recursion is
    // available, and the low four bits hold the response code.
    reply[2] = 0x81;
    reply[3] = static_cast<std::uint8_t>(0x80 | record.response_code);
    // Bytes 6 and 7 are the answer count, which includes the CNAME record.
    reply[6] = static_cast<std::uint8_t>(count >> 8);
    reply[7] = static_cast<std::uint8_t>(count);
    reply.insert(reply.end(), answers.begin(), answers.end());
    const auto send = [&](const std::vector<std::uint8_t>& bytes) {
      ::sendto(socket_.get(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), from_length);
    };
    if (noise_first_) {
      auto noise = reply;
      noise[1] ^= 0x5a;  // another query's id, with an address the resolver must not take
      send(noise);
    }
    send(reply);
  }
}

ResolverConfig config_for(NameServer server, std::vector<std::string> search_domains) {
  ResolverConfig config;
  config.name_servers = {server};
  config.search_domains = std::move(search_domains);
  // With no file at this path, the machine's own host entries cannot answer in place of the test
  // server.
  config.hosts_file = "/nonexistent/hosts";
  return config;
}

}  // namespace varn_base::testing
