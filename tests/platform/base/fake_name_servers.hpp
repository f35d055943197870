#pragma once
// Name servers on 127.0.0.1 for the resolver tests: one that takes every query and never
// answers, and one that answers from a table of names.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/resolver_config.hpp"
#include "platform/base/unique_fd.hpp"

namespace varn_base::testing {

// A UDP socket the test owns, bound to a port the system chose.
class SilentNameServer {
 public:
  SilentNameServer();
  NameServer address() const;
  // Waits for the next query (up to `patience`, a guard against a hung test, not a timing
  // check); false when none came.
  bool wait_for_query(std::chrono::milliseconds patience = std::chrono::seconds(10));
  // Takes every query that has arrived; how many there were.
  std::size_t drain();

 private:
  std::uint16_t port_ = 0;  // before the socket, which sets it
  UniqueFd socket_;
};

struct NameRecord {
  std::uint8_t response_code = 0;  // 3: no such name, 2: server failure
  std::vector<std::string> ipv4;
  std::vector<std::string> ipv6;
  std::string alias;  // answered as a CNAME to this name, followed by the alias's addresses
};

// Answers each query from `records` (names in lower case, without the final dot); a name not
// in the table gets "no such name". With `noise_first` every answer is preceded by one for
// another query id, which the resolver must ignore.
class AnsweringNameServer {
 public:
  explicit AnsweringNameServer(std::map<std::string, NameRecord> records, bool noise_first = false);
  ~AnsweringNameServer();
  AnsweringNameServer(const AnsweringNameServer&) = delete;
  AnsweringNameServer& operator=(const AnsweringNameServer&) = delete;

  NameServer address() const;
  // The names asked for so far, in order (one entry per query, so A and AAAA both appear).
  std::vector<std::string> asked() const;

 private:
  void serve();

  std::map<std::string, NameRecord> records_;
  bool noise_first_;
  std::uint16_t port_ = 0;  // before the socket, which sets it
  UniqueFd socket_;
  UniqueFd stop_;  // an eventfd
  mutable std::mutex asked_mutex_;
  std::vector<std::string> asked_;
  std::thread thread_;
};

// A configuration that asks only `server`, with the given search domains.
ResolverConfig config_for(NameServer server, std::vector<std::string> search_domains = {});

}  // namespace varn_base::testing
