/*
 * Puts a HostKeyProblem into words by testing the variant's alternatives in turn, spelling out the
 * keys involved so that a user can compare them.
 */
#include "remote/ssh/host_key_problem.hpp"

namespace remote::ssh {
namespace {

std::string host_and_port(std::string_view host, std::uint16_t port) {
  return std::string(host) + ":" + std::to_string(port);
}

}  // namespace

std::string describe_host_key_problem(const HostKeyProblem& problem, std::string_view host,
                                      std::uint16_t port) {
  if (const auto* needs = std::get_if<HostKeyProblem::NeedsTrust>(&problem.kind)) {
    return "SSH host key for " + host_and_port(host, port) +
           " needs explicit trust: " + spelled(needs->observed);
  }
  if (const auto* changed = std::get_if<HostKeyProblem::Changed>(&problem.kind)) {
    return "SSH host key changed for " + host_and_port(host, port) + ". Expected " +
           spelled(changed->expected) + "; received " + spelled(changed->observed) + ". Connection blocked.";
  }
  // Only StoreUnavailable can be left here. A fourth alternative in the variant would need its own
  // branch above, or this std::get would throw.
  return "SSH host-key store is unavailable: " +
         std::get<HostKeyProblem::StoreUnavailable>(problem.kind).message;
}

}  // namespace remote::ssh
