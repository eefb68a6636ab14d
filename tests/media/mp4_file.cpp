/*
 * Writes an MP4 front to back and returns only once, to fill in a size. open() writes the file
 * type and an mdat header with an empty size, addSample() appends data and notes its offset, size
 * and time in the track, and finish() turns those lists into the moov. Boxes are built in memory
 * and written as whole buffers, while position_ follows the file offset that the sample tables
 * need. Tracks must be added before their samples, and finish() comes last.
 */
#include "mp4_file.h"

#include <algorithm>

namespace vltest {

namespace {

// Durations below go into 32-bit fields, which at this scale reach about 429 seconds.
constexpr std::uint32_t kTimescale = 10000000;  // 100 ns, the sink writer's clock

// Big-endian box builder: begin() opens a box whose size end() fills in.
class Boxes {
 public:
  std::vector<std::uint8_t> bytes;
  // Keeps the low byte only, so the wider writers can shift without masking.
  void u8(std::uint32_t v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
  void u16(std::uint32_t v) {
    u8(v >> 8);
    u8(v);
  }
  void u24(std::uint32_t v) {
    u8(v >> 16);
    u16(v);
  }
  void u32(std::uint32_t v) {
    u16(v >> 16);
    u16(v);
  }
  void u64(std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v >> 32));
    u32(static_cast<std::uint32_t>(v));
  }
  void fourcc(const char* c) { bytes.insert(bytes.end(), c, c + 4); }
  void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
  void begin(const char* type) {
    open_.push_back(bytes.size());
    u32(0);
    fourcc(type);
  }
  void beginFull(const char* type, std::uint32_t version, std::uint32_t flags) {
    begin(type);
    u8(version);
    u24(flags);
  }
  // Closes the innermost open box, so each begin() needs its own end(), in nested order. The size
  // covers the 8-byte header too: ftyp in open() has 8 + 5 * 4 = 28 bytes and gets 0, 0, 0, 28.
  void end() {
    const std::size_t start = open_.back();
    open_.pop_back();
    const std::uint32_t size = static_cast<std::uint32_t>(bytes.size() - start);
    for (int i = 0; i < 4; ++i) {
      bytes[start + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    }
  }
  void matrix() {
    // The identity matrix. The first two diagonal values are 1.0 in 16.16 fixed point, the last is
    // 1.0 in 2.30.
    for (std::uint32_t v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) {
      u32(v);
    }
  }
  // An MPEG-4 descriptor with a one-byte length (all of ours are short).
  void descriptor(std::uint8_t tag, const std::vector<std::uint8_t>& body) {
    u8(tag);
    // The body must stay below 128 bytes, because the top bit of a length byte announces another
    // one.
    u8(static_cast<std::uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
  }

 private:
  std::vector<std::size_t> open_;
};

// Measured from the track's first sample, not from the start of the movie. Times 100 and 300 with
// a last duration of 200 give 400.
std::int64_t mediaDuration(const Mp4File::Track& t) {
  return t.times.empty() ? 0 : t.times.back() - t.times.front() + t.lastDuration;
}

void sampleEntry(Boxes& b, const Mp4File::Track& t) {
  if (t.video) {
    b.begin("raw ");
    b.zeros(6);
    b.u16(1);  // data_reference_index
    b.zeros(16);
    b.u16(t.width);
    b.u16(t.height);
    b.u32(0x00480000);
    b.u32(0x00480000);
    b.u32(0);
    b.u16(1);  // frame_count
    b.zeros(32);
    b.u16(24);  // depth
    b.u16(0xFFFF);
    b.end();
    return;
  }
  b.begin("mp4a");
  b.zeros(6);
  b.u16(1);
  b.zeros(8);
  b.u16(t.channels);
  b.u16(16);
  b.u16(0);
  b.u16(0);
  // The rate is 16.16 fixed point, so it has to be below 65536 Hz; 48000 fits.
  b.u32(t.sampleRate << 16);
  b.beginFull("esds", 0, 0);
  // Built from the inside out, since a descriptor's length is written before its body: 0x05 goes
  // into 0x04, and that into 0x03.
  Boxes decoderConfig;
  decoderConfig.u8(0x40);  // MPEG-4 audio
  decoderConfig.u8(0x15);  // audio stream
  decoderConfig.u24(0);
  decoderConfig.u32(0);
  decoderConfig.u32(0);
  decoderConfig.descriptor(0x05, t.audioConfig);
  Boxes es;
  es.u16(0);
  es.u8(0);
  es.descriptor(0x04, decoderConfig.bytes);
  es.descriptor(0x06, {0x02});
  b.descriptor(0x03, es.bytes);
  b.end();
  b.end();
}

void track(Boxes& b, const Mp4File::Track& t, std::uint32_t id) {
  const std::int64_t start = t.times.empty() ? 0 : t.times.front();
  const std::int64_t duration = mediaDuration(t);
  b.begin("trak");
  b.beginFull("tkhd", 0, 3);
  b.u32(0);
  b.u32(0);
  b.u32(id);
  b.u32(0);
  // The track's duration includes the empty edit at its start, whereas mdhd below holds the media
  // alone.
  b.u32(static_cast<std::uint32_t>(start + duration));
  b.zeros(8);
  b.u16(0);
  b.u16(0);
  b.u16(t.video ? 0 : 0x0100);
  b.u16(0);
  b.matrix();
  b.u32(t.width << 16);
  b.u32(t.height << 16);
  b.end();
  if (start > 0) {
    // An empty edit: the track begins `start` after the movie.
    b.begin("edts");
    b.beginFull("elst", 0, 0);
    // The sample table stores only differences, so the first sample's time would be lost without
    // this. With a start of 5000000 the first entry, whose media time of -1 means nothing to play,
    // lasts half a second; the second plays the media from 0.
    b.u32(2);
    b.u32(static_cast<std::uint32_t>(start));
    b.u32(0xFFFFFFFF);
    b.u32(0x00010000);
    b.u32(static_cast<std::uint32_t>(duration));
    b.u32(0);
    b.u32(0x00010000);
    b.end();
    b.end();
  }
  b.begin("mdia");
  b.beginFull("mdhd", 0, 0);
  b.u32(0);
  b.u32(0);
  b.u32(kTimescale);
  b.u32(static_cast<std::uint32_t>(duration));
  b.u16(0x55C4);  // "und"
  b.u16(0);
  b.end();
  b.beginFull("hdlr", 0, 0);
  b.u32(0);
  b.fourcc(t.video ? "vide" : "soun");
  b.zeros(12);
  b.u8(0);
  b.end();
  b.begin("minf");
  if (t.video) {
    b.beginFull("vmhd", 0, 1);
    b.zeros(8);
  } else {
    b.beginFull("smhd", 0, 0);
    b.zeros(4);
  }
  // Closes vmhd or smhd, whichever was opened above.
  b.end();
  b.begin("dinf");
  b.beginFull("dref", 0, 0);
  b.u32(1);
  // Flag 1 says that the samples are in this same file, so no address follows.
  b.beginFull("url ", 0, 1);
  b.end();
  b.end();
  b.end();
  b.begin("stbl");
  b.beginFull("stsd", 0, 0);
  b.u32(1);
  sampleEntry(b, t);
  b.end();
  // Sample deltas, run-length coded; the last sample lasts its own duration.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  // Times 0, 333 and 666 with a last duration of 334 give the runs (2, 333) and (1, 334). Times
  // must not decrease, as a negative difference would wrap in the unsigned cast.
  for (std::size_t i = 0; i < t.times.size(); ++i) {
    const std::int64_t delta =
        i + 1 < t.times.size() ? t.times[i + 1] - t.times[i] : t.lastDuration;
    const std::uint32_t d = static_cast<std::uint32_t>(delta);
    if (!runs.empty() && runs.back().second == d) {
      ++runs.back().first;
    } else {
      runs.emplace_back(1, d);
    }
  }
  b.beginFull("stts", 0, 0);
  b.u32(static_cast<std::uint32_t>(runs.size()));
  for (const auto& [count, delta] : runs) {
    b.u32(count);
    b.u32(delta);
  }
  b.end();
  b.beginFull("stsc", 0, 0);  // one sample per chunk
  // A single entry covers all chunks, which is why co64 below needs one offset for each sample.
  b.u32(1);
  b.u32(1);
  b.u32(1);
  b.u32(1);
  b.end();
  b.beginFull("stsz", 0, 0);
  // A common size of 0 means that a list of individual sizes follows.
  b.u32(0);
  b.u32(static_cast<std::uint32_t>(t.sizes.size()));
  for (std::uint32_t s : t.sizes) {
    b.u32(s);
  }
  b.end();
  b.beginFull("co64", 0, 0);
  b.u32(static_cast<std::uint32_t>(t.offsets.size()));
  for (std::uint64_t o : t.offsets) {
    b.u64(o);
  }
  b.end();
  b.end();  // stbl
  b.end();  // minf
  b.end();  // mdia
  b.end();  // trak
}

}  // namespace

// Closes a file that finish() did not; such a file has no moov and can't be played.
Mp4File::~Mp4File() {
  if (file_) {
    std::fclose(file_);
  }
}

// Moves position_ on only after a complete write, so later offsets rely on each write having
// succeeded.
bool Mp4File::writeBytes(const std::vector<std::uint8_t>& bytes) {
  if (!file_ || std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    return false;
  }
  position_ += bytes.size();
  return true;
}

bool Mp4File::open(const std::wstring& path) {
  file_ = _wfopen(path.c_str(), L"wb");
  if (!file_) {
    return false;
  }
  Boxes b;
  b.begin("ftyp");
  b.fourcc("isom");
  b.u32(0x200);
  b.fourcc("isom");
  b.fourcc("iso2");
  b.fourcc("mp41");
  b.end();
  mdatStart_ = b.bytes.size();
  b.u32(1);  // 64-bit size, filled in by finish()
  b.fourcc("mdat");
  b.u64(0);
  return writeBytes(b.bytes);
}

// The result is the index for addSample(); the track's ID in the file is one higher.
std::size_t Mp4File::addTrack(const Track& track) {
  tracks_.push_back(track);
  return tracks_.size() - 1;
}

bool Mp4File::addSample(std::size_t index, const std::uint8_t* data, std::size_t size,
                        std::int64_t time, std::int64_t duration) {
  // at() throws std::out_of_range for an index that addTrack() did not return.
  Track& t = tracks_.at(index);
  std::vector<std::uint8_t> bytes;
  if (t.video) {
    bytes.reserve(size / 4 * 3);
    for (std::size_t i = 0; i + 3 < size; i += 4) {
      // Reorders B, G, R, A to R, G, B and drops alpha, so 10, 20, 30, 255 is stored as 30, 20,
      // 10.
      bytes.insert(bytes.end(), {data[i + 2], data[i + 1], data[i]});
    }
  } else {
    bytes.assign(data, data + size);
  }
  // The offset must be noted before writeBytes() moves position_ past the sample.
  t.offsets.push_back(position_);
  t.sizes.push_back(static_cast<std::uint32_t>(bytes.size()));
  t.times.push_back(time);
  t.lastDuration = duration;
  return writeBytes(bytes);
}

bool Mp4File::finish() {
  if (!file_) {
    return false;
  }
  // Taken before the moov is written, as that moves position_ too. It includes the 16-byte mdat
  // header.
  const std::uint64_t mdatSize = position_ - mdatStart_;
  Boxes b;
  b.begin("moov");
  std::int64_t movieDuration = 0;
  for (const Track& t : tracks_) {
    const std::int64_t start = t.times.empty() ? 0 : t.times.front();
    movieDuration = std::max(movieDuration, start + mediaDuration(t));
  }
  b.beginFull("mvhd", 0, 0);
  b.u32(0);
  b.u32(0);
  b.u32(kTimescale);
  b.u32(static_cast<std::uint32_t>(movieDuration));
  b.u32(0x00010000);
  b.u16(0x0100);
  b.zeros(10);
  b.matrix();
  b.zeros(24);
  // The next free track ID, one above the highest in use.
  b.u32(static_cast<std::uint32_t>(tracks_.size() + 1));
  b.end();
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    track(b, tracks_[i], static_cast<std::uint32_t>(i + 1));
  }
  b.end();
  bool ok = writeBytes(b.bytes);
  Boxes size;
  size.u64(mdatSize);
  // Skips the 32-bit size and the type to reach the 64-bit size: with mdat at 28, that is offset
  // 36.
  ok = ok && std::fseek(file_, static_cast<long>(mdatStart_ + 8), SEEK_SET) == 0 &&
       std::fwrite(size.bytes.data(), 1, 8, file_) == 8;
  // fclose() stands first so that the file is closed even after an earlier failure. Its result
  // counts because buffered data may only fail to be written here.
  ok = std::fclose(file_) == 0 && ok;
  // Keeps the destructor from closing the file again and makes a second finish() return false.
  file_ = nullptr;
  return ok;
}

}  // namespace vltest
