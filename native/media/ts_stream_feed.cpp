/*
 * Copies an input stream into the demultiplexer through one reused block, on the calling thread.
 */
#include "native/media/ts_stream_feed.h"

#include <cstdint>
#include <vector>

namespace vl {

void feedTsStream(std::istream& in, TsDemuxer& demuxer, const std::function<void()>& afterBlock) {
  std::vector<char> block(1316);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize count = in.gcount();
    // The last read can set failbit and still deliver a short block.
    if (count > 0) {
      demuxer.feed(reinterpret_cast<const std::uint8_t*>(block.data()),
                   static_cast<std::size_t>(count));
    }
    if (afterBlock) {
      afterBlock();
    }
  }
}

}  // namespace vl
