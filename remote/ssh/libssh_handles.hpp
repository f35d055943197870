#pragma once
// Owning handles for libssh objects, each freed exactly once by its own libssh function.
#include <libssh/libssh.h>

#include <memory>

namespace remote::ssh {

struct SshSessionFree {
  void operator()(ssh_session session) const { ssh_free(session); }
};
struct SshChannelFree {
  void operator()(ssh_channel channel) const { ssh_channel_free(channel); }
};
struct SshKeyFree {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};
struct SshEventFree {
  void operator()(ssh_event event) const { ssh_event_free(event); }
};

using SessionHandle = std::unique_ptr<ssh_session_struct, SshSessionFree>;
using ChannelHandle = std::unique_ptr<ssh_channel_struct, SshChannelFree>;
using KeyHandle = std::unique_ptr<ssh_key_struct, SshKeyFree>;
using EventHandle = std::unique_ptr<ssh_event_struct, SshEventFree>;

}  // namespace remote::ssh
