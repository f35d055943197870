/*
 * Builds a fixed set of connection profiles and discovered devices in memory. Rows of a local
 * table become profiles one by one, each with a new random id, and go through insert_by_id into
 * the returned list. Profiles and devices take their endpoint ids from the same seeds through
 * device_endpoint, so a profile and a device built from one index carry the same id text.
 */
#include "remote/app/sample_set.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "platform/identity/endpoint_id.hpp"

namespace remote::app {
namespace {

using doc::AuthMethod;
using doc::ConnectionKind;
using doc::Presence;
using Seed = varn_identity::EndpointId::SecretSeed;

// The position of a seed matters: 0 and 1 serve both a profile and a device, 2 and 3 a device
// alone. Swapping or editing entries changes the endpoint ids listed under those names.
constexpr std::array<Seed, 4> kDeviceSeeds{{
    {0x49, 0xe8, 0x98, 0x93, 0xb3, 0x0f, 0x59, 0xda, 0x73, 0x07, 0xa9, 0x1b, 0x12, 0x2f, 0x2a, 0x28,
     0xd8, 0x26, 0x73, 0x3e, 0xf7, 0x57, 0xf5, 0xac, 0x8a, 0x71, 0x7a, 0x17, 0xe0, 0xcc, 0x85, 0x8d},
    {0x4c, 0xb3, 0xee, 0x79, 0x62, 0xdf, 0x61, 0xb2, 0xb0, 0x6b, 0x4c, 0xf3, 0x3a, 0xeb, 0xfe, 0x79,
     0xdf, 0x58, 0xe5, 0x8a, 0xa0, 0xed, 0x30, 0x54, 0x5e, 0x90, 0x34, 0x68, 0x58, 0x18, 0x91, 0xd6},
    {0x4a, 0xba, 0x88, 0x03, 0x2b, 0x65, 0x60, 0x15, 0x39, 0xb4, 0x7d, 0x9f, 0x6f, 0xe6, 0x83, 0x7d,
     0x95, 0xd9, 0xf9, 0x8b, 0xe9, 0x66, 0x59, 0x59, 0xdd, 0x4d, 0x4f, 0x99, 0xfd, 0xbc, 0x5a, 0x37},
    {0x0a, 0x26, 0x38, 0x6c, 0xd4, 0xdb, 0x3d, 0xec, 0x9b, 0xa0, 0x82, 0x02, 0x36, 0x8a, 0xbd, 0x16,
     0x81, 0xcc, 0xf8, 0xa0, 0x7b, 0x1c, 0x80, 0xd4, 0x3c, 0x4b, 0x22, 0x0d, 0xf2, 0xa3, 0x66, 0xd8},
}};

// The array's operator[] checks no bounds, so index must stay below 4.
std::string device_endpoint(std::size_t index) {
  return varn_identity::EndpointId::from_secret_seed(kDeviceSeeds[index]).to_string();
}

// host owns its text because device_endpoint returns a temporary string, and a pointer into it
// would dangle once the row was built. The other text fields point at literals, which live as long
// as the program.
struct SampleRow {
  const char* name;
  std::string host;
  std::uint16_t port;
  const char* user;
  ConnectionKind kind;
  AuthMethod auth;
  Presence presence;
  bool favorite;
  const char* last_used;
  const char* group;
};

// A profile whose id is already listed replaces it in place; otherwise it is appended.
void insert_by_id(std::vector<doc::ConnectionProfile>& list, doc::ConnectionProfile profile) {
  // Only the id is compared, so two profiles with equal names or hosts both stay.
  const auto found = std::ranges::find(list, profile.id, &doc::ConnectionProfile::id);
  if (found != list.end()) {
    *found = std::move(profile);
  } else {
    list.push_back(std::move(profile));
  }
}

}  // namespace

std::vector<doc::ConnectionProfile> sample_connections() {
  const SampleRow rows[] = {
      {"Build Box", "buildbox.lab.example", 22, "admin", ConnectionKind::Ssh, AuthMethod::PublicKey,
       Presence::Online, true, "12m ago", "lab"},
      {"Studio Node", device_endpoint(0), 0, "", ConnectionKind::Varn, AuthMethod::DeviceIdentity,
       Presence::Online, true, "just now", "Varn"},
      {"Office NAS", "10.0.0.20", 5900, "media", ConnectionKind::Vnc, AuthMethod::Password, Presence::Online,
       false, "2h ago", "home"},
      {"Win Workstation", "10.0.0.31", 3389, "wsadmin", ConnectionKind::Rdp, AuthMethod::Password,
       Presence::Offline, false, "yesterday", "work"},
      {"Edge Gateway", "edge-gw.prod.example", 2222, "root", ConnectionKind::Ssh, AuthMethod::PublicKey,
       Presence::Online, false, "3d ago", "prod"},
      {"Pi Cluster Head", "192.168.4.2", 22, "pi", ConnectionKind::Ssh, AuthMethod::Password,
       Presence::Offline, false, "1w ago", "lab"},
      {"Workshop Laptop", device_endpoint(1), 0, "", ConnectionKind::Varn, AuthMethod::DeviceIdentity,
       Presence::Online, false, "5h ago", "Varn"},
      {"Backup Vault", "vault.backup.example", 5901, "ops", ConnectionKind::Vnc, AuthMethod::Password,
       Presence::Unknown, false, "Never", "prod"},
  };
  std::vector<doc::ConnectionProfile> list;
  for (const SampleRow& row : rows) {
    // Fresh ids do not collide in practice, so the list keeps the table's order: Build Box is
    // first overall and the first SSH profile, Office NAS the first VNC one. The initialisers must
    // follow the field order of ConnectionProfile.
    insert_by_id(list, doc::ConnectionProfile{.id = varn_base::Uuid::generate_v4(),
                                              .name = row.name,
                                              .host = row.host,
                                              .port = row.port,
                                              .user = row.user,
                                              .kind = row.kind,
                                              .auth = row.auth,
                                              .group = row.group,
                                              .favorite = row.favorite,
                                              .last_used = row.last_used,
                                              .presence = row.presence});
  }
  return list;
}

std::vector<DiscoveredDevice> sample_devices() {
  // Indexes 0 and 1 repeat those of the two Varn profiles, so these devices match their hosts; 2
  // and 3 have no profile.
  return {
      {"Studio Node", device_endpoint(0), true},
      {"Workshop Laptop", device_endpoint(1), true},
      {"Living Room TV", device_endpoint(2), true},
      {"Garage Pi", device_endpoint(3), false},
  };
}

}  // namespace remote::app
