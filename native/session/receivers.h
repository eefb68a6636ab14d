// The session's receiver threads: the UDP stream in network mode, and the child's output and
// error pipes (the stream over USB, text lines otherwise).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "native/media/ts_demuxer.h"

namespace vl {

using EmitFunction = std::function<void(int type, std::string text)>;

struct UdpContext {
  std::uint32_t source;  // the headset's IPv4 address, network byte order
  std::atomic<bool>& running;
  SOCKET& socket;  // bound, exclusive, 250 ms receive time-out
  TsDemuxer& demuxer;
  EmitFunction emit;
  std::atomic<bool>& stopRequested;
};

// Feeds the demuxer with datagrams from the headset's address (any port) until `running` is
// cleared; others are dropped. A failure is emitted as Error and sets stopRequested.
void receiveUdp(UdpContext context);

struct PipeContext {
  bool hasMedia;
  TsDemuxer& demuxer;
  std::function<void(const std::string&)> statusHandler;
  EmitFunction emit;
  std::atomic<bool>& stopRequested;
};

// Reads one of the child's pipes to its end: binary data goes to the demuxer (dropped without
// a Media), text is split into lines for the status handler. A failure is emitted as Error and
// sets stopRequested.
void readPipe(const PipeContext& context, HANDLE pipe, bool binary);

}  // namespace vl
