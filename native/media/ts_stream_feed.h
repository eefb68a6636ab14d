// A recorded MPEG-TS stream fed to a demultiplexer the way the network delivers it.
#pragma once

#include <functional>
#include <istream>

#include "native/media/ts_demuxer.h"

namespace vl {

// Reads `in` to its end in blocks of up to 1316 bytes (seven transport packets, as one UDP
// datagram carries them) and feeds exactly the bytes read; `afterBlock`, when set, runs after
// every read. A stream that is not open yields nothing.
void feedTsStream(std::istream& in, TsDemuxer& demuxer, const std::function<void()>& afterBlock = {});

}  // namespace vl
