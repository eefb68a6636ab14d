/*
 * Holds the thread bodies that carry bytes from the socket or a child pipe to the demuxer or the
 * status handler. The UDP loop ends when `running` is cleared, the pipe loop when its pipe ends.
 * Both turn an exception into an Error event and a stop request, since one leaving a thread would
 * terminate the program.
 */
#include "native/session/receivers.h"

#include <ws2tcpip.h>
#include <objbase.h>

#include <exception>
#include <stdexcept>
#include <vector>

#include "native/session/event.h"
#include "native/session/status_lines.h"

namespace vl {

void receiveUdp(UdpContext c) {
  (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  try {
    // Larger than any UDP datagram over IPv4, so none is cut off.
    std::vector<char> buffer(65536);
    while (c.running) {
      sockaddr_in from{};
      int fromLength = sizeof from;
      const int n = recvfrom(c.socket, buffer.data(), 65536, 0, reinterpret_cast<sockaddr*>(&from),
                             &fromLength);
      if (n > 0) {
        if (from.sin_family == AF_INET && from.sin_addr.s_addr == c.source)
          c.demuxer.feed(reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<std::size_t>(n));
      } else if (n < 0) {
        // A time-out only leads back to the test of `running`; other errors are ignored once
        // shutdown has begun.
        if (WSAGetLastError() != WSAETIMEDOUT && c.running) throw std::runtime_error("UDP receive failed");
      }
    }
  } catch (const std::exception& e) {
    c.emit(Error, e.what());
    c.stopRequested = true;
  }
  CoUninitialize();
}

void readPipe(const PipeContext& c, HANDLE pipe, bool binary) {
  (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  try {
    std::string pending;
    std::vector<char> buffer(kPendingLineLimit);
    for (;;) {
      DWORD n = 0;
      // A failed read counts as the end too, as it does when the child closes its side.
      if (!ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) || n == 0) break;
      if (binary) {
        if (c.hasMedia) c.demuxer.feed(reinterpret_cast<const std::uint8_t*>(buffer.data()), n);
      } else {
        splitLines(pending, buffer.data(), n, c.statusHandler);
      }
    }
    // The last line may lack a line feed and would otherwise be lost.
    if (!pending.empty()) c.statusHandler(pending);
  } catch (const std::exception& e) {
    c.emit(Error, e.what());
    c.stopRequested = true;
  }
  CoUninitialize();
}

}  // namespace vl
