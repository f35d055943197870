#include "tools/remote-ctl/control_client.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace remote::control {

std::expected<ControlClient, std::string> ControlClient::connect(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) {
    return std::unexpected("control socket path " + path.string() + " is too long");
  }
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  varn_base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return std::unexpected("no application answers on " + path.string() + ": " +
                           std::system_category().message(errno));
  }
  return ControlClient(std::move(fd));
}

std::expected<nlohmann::json, std::string> ControlClient::ask(const nlohmann::json& request,
                                                              std::chrono::milliseconds limit) {
  std::string line = request.dump() + "\n";
  for (std::string_view rest = line; !rest.empty();) {
    const ssize_t put = ::send(fd_.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    if (put <= 0) {
      return std::unexpected("the application closed the connection");
    }
    rest.remove_prefix(static_cast<std::size_t>(put));
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (const auto end = buffered_.find('\n'); end != std::string::npos) {
      auto answer = nlohmann::json::parse(buffered_.substr(0, end), nullptr, false);
      buffered_.erase(0, end + 1);
      if (answer.is_discarded() || !answer.is_object()) {
        return std::unexpected("the application answered something that is not a JSON object");
      }
      return answer;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd_.get(), POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) {
      return std::unexpected("the application did not answer in time");
    }
    char chunk[65536];
    const ssize_t got = ::recv(fd_.get(), chunk, sizeof chunk, 0);
    if (got <= 0) {
      return std::unexpected("the application closed the connection");
    }
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace remote::control
