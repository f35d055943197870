/*
 * Starts a callable on a named thread and turns a failed start into an error value instead of an
 * exception.
 */
#include "platform/base/detached_thread.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>
#include <utility>

namespace varn_base {

std::expected<void, std::string> start_detached_thread(std::string_view name, ThreadBody body) {
  try {
    // The thread owns both captures because it can outlive this call.
    std::thread([name = std::string(name.substr(0, 15)), body = std::move(body)]() mutable {
      ::pthread_setname_np(::pthread_self(), name.c_str());
      body();
    }).detach();
    return {};
  } catch (const std::system_error& error) {
    return std::unexpected(error.code().message());
  }
}

}  // namespace varn_base
