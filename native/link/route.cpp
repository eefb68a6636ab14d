/*
 * Turns a checked host name into a pair of IPv4 texts: a name lookup gives the far address, and a
 * socket connected to that same entry reveals the near one. Both ends therefore describe one
 * route. A throw leaves neither the lookup list nor the socket behind.
 */
#include "native/link/route.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>
#include <stdexcept>

namespace vl {

void freeAddressInfo(addrinfo* info) {
  if (info != nullptr) {
    freeaddrinfo(info);
  }
}

Route resolveRoute(const Settings& settings) {
  settings.validate();
  // Tested after validation, so a malformed host is refused over USB too, although no lookup
  // follows.
  if (settings.usb) {
    return {};
  }

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  // The service only completes the address for connect; the returned Route carries no port.
  const int resolved = getaddrinfo(settings.host.c_str(), "22", &hints, &found);
  std::unique_ptr<addrinfo, decltype(&freeAddressInfo)> list(found, &freeAddressInfo);
  if (resolved != 0 || found == nullptr || found->ai_addr == nullptr ||
      found->ai_addrlen < static_cast<int>(sizeof(sockaddr_in))) {
    throw std::runtime_error("Cannot resolve the headset. Try its IPv4 address.");
  }

  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s == INVALID_SOCKET) {
    throw std::runtime_error("Cannot open route socket");
  }
  // A datagram connect only picks the route and the local interface; nothing is sent.
  const int connected = connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen));
  sockaddr_in local{};
  int localLength = sizeof(local);
  const int named = getsockname(s, reinterpret_cast<sockaddr*>(&local), &localLength);
  // Closed before either result is tested, so the throw below cannot leak the socket.
  closesocket(s);
  if (connected != 0 || named != 0) {
    throw std::runtime_error("No route to the headset.");
  }

  char headset[64] = {};
  char own[64] = {};
  const auto* remote = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  inet_ntop(AF_INET, &remote->sin_addr, headset, sizeof(headset));
  inet_ntop(AF_INET, &local.sin_addr, own, sizeof(own));
  return {headset, own};
}

}  // namespace vl
