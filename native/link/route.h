// The two IPv4 addresses of a network connection to the headset, found without sending a
// packet: the headset's (resolved once, so ssh and the UDP receiver agree) and this PC's own
// address on the route toward it (where the headset sends its stream).
#pragma once

#include <string>

#include "native/link/settings.h"

struct addrinfo;

namespace vl {

struct Route {
  std::string headsetAddress;  // dotted IPv4; empty over USB
  std::string localAddress;    // dotted IPv4; empty over USB
};

// Releases a name-resolution result (null is allowed).
void freeAddressInfo(addrinfo* info);

// Validates the settings, then resolves `host` (IPv4 only) and asks a connected datagram socket
// for the local address. Winsock must be started. Throws std::runtime_error with the user's
// message: the validation text, "Cannot resolve the headset. Try its IPv4 address.",
// "Cannot open route socket" or "No route to the headset.".
Route resolveRoute(const Settings& settings);

}  // namespace vl
