#pragma once
// The SSH code's name for the toolkit's wiped string (platform/base/secret_string.hpp).
#include "platform/base/secret_string.hpp"

namespace remote::ssh {

using SecretString = varn_base::SecretString;

}  // namespace remote::ssh
