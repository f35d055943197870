/*
 * Blocking comes before opening the descriptor, so a signal that arrives in between stays pending
 * and is read later. The earlier mask travels with the descriptor, and the object still holding
 * the descriptor at destruction puts that mask back.
 */
#include "platform/ui/launch/quit_signals.hpp"

#include <pthread.h>
#include <sys/signalfd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace varn_ui::launch {
namespace {

sigset_t quit_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

std::expected<QuitSignals, std::string> QuitSignals::watch() {
  const sigset_t set = quit_set();
  sigset_t previous;
  if (const int error = ::pthread_sigmask(SIG_BLOCK, &set, &previous); error != 0) {
    return std::unexpected(std::string("cannot block SIGTERM and SIGINT: ") + std::strerror(error));
  }
  varn_base::UniqueFd fd(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
  if (!fd) {
    // Saved first, because the calls below may overwrite errno.
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return std::unexpected(std::string("cannot watch SIGTERM and SIGINT: ") + std::strerror(error));
  }
  return QuitSignals(std::move(fd), previous);
}

QuitSignals::QuitSignals(QuitSignals&& other) noexcept : fd_(std::move(other.fd_)), previous_(other.previous_) {}

QuitSignals::~QuitSignals() {
  if (!fd_) {
    return;  // moved from
  }
  // Drain before unblocking: a signal still pending would be delivered as soon as the mask allows
  // it.
  received();
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool QuitSignals::received() {
  bool any = false;
  signalfd_siginfo info;
  // The descriptor is non-blocking, so the read fails once no signal is left and the loop ends.
  while (::read(fd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    any = true;
  }
  return any;
}

}  // namespace varn_ui::launch
