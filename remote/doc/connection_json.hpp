#pragma once
// A connection profile as JSON, the form remote-doc dump prints and tests read back.
#include <nlohmann/json.hpp>

#include "remote/doc/connection_profile.hpp"

namespace remote::doc {

nlohmann::ordered_json profile_json(const ConnectionProfile& profile);

}  // namespace remote::doc
