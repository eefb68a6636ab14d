// Test stand-in for mfreadwrite.dll's MP4 sink writer, which Wine lacks. It accepts exactly the
// stream types the recorder must set (and refuses others with MF_E_INVALIDMEDIATYPE, telling
// why on the error output), requires strictly increasing sample times, and writes a real MP4
// file (uncompressed video, AAC passed through) for ffprobe to check. Tests make a call fail
// by naming it in VL_SINK_WRITER_FAIL: create, addvideo, setvideo, addaudio, setaudio, begin,
// writevideo, writeaudio or finalize, or several of them separated by commas.
#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwctype>
#include <string>
#include <vector>

#include "mp4_file.h"

using Microsoft::WRL::ComPtr;

namespace {

// Checks the calls made on a sink writer and passes the accepted samples to an Mp4File. The
// factory opens the file and returns a SinkWriter; then come AddStream with the video first,
// SetInputMediaType for each stream, BeginWriting, WriteSample and Finalize, with begun_ and
// finalized_ enforcing that order. The stream index addresses both streams_ and tracks_, which
// grow together. failing() reads the environment variable anew on each call, so a fault can be
// switched on or off while a writer is in use.
bool failing(const char* call) {
  char value[128] = {};
  const DWORD n = GetEnvironmentVariableA("VL_SINK_WRITER_FAIL", value, sizeof value);
  // A result of 0 means unset or empty. A value that does not fit, 128 characters or more, returns
  // the needed size instead and is ignored whole.
  if (n == 0 || n >= sizeof value) return false;
  const std::string list(value, n);
  // Items must match exactly, with no trimming of spaces. For "create,begin" the ranges are 0 to 6
  // and 7 to 12; start then becomes 13, past the length of 12, and the loop ends.
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (list.compare(start, end - start, call) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Returns the error code so that a check can report and return in one statement; the flush gets
// the reason out even if the process ends abruptly.
HRESULT refuse(const char* what) {
  std::fprintf(stderr, "sink writer stand-in: %s\n", what);
  std::fflush(stderr);
  return MF_E_INVALIDMEDIATYPE;
}

// A missing attribute yields 0xFFFFFFFF rather than 0, because 0 is a valid value for some of
// them, such as the AAC payload type.
UINT32 u32(IMFAttributes* a, const GUID& key, UINT32 fallback = 0xFFFFFFFF) {
  UINT32 v = fallback;
  return SUCCEEDED(a->GetUINT32(key, &v)) ? v : fallback;
}

// Missing attributes read as 0, which the size, rate and aspect ratio checks refuse.
UINT64 u64(IMFAttributes* a, const GUID& key) {
  UINT64 v = 0;
  return SUCCEEDED(a->GetUINT64(key, &v)) ? v : 0;
}

// GUID_NULL stays in place when the attribute is missing, and it equals none of the types compared
// against.
GUID guid(IMFAttributes* a, const GUID& key) {
  GUID v = GUID_NULL;
  a->GetGUID(key, &v);
  return v;
}

// Packs two values as Media Foundation does for sizes and ratios: pair(1920, 1080) is
// 0x0000078000000438.
constexpr UINT64 pair(UINT32 high, UINT32 low) { return static_cast<UINT64>(high) << 32 | low; }

// The order is fixed: the position is the sampling frequency index of an AudioSpecificConfig, for
// example 3 for 48000 and 4 for 44100.
const UINT32 kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                         22050, 16000, 12000, 11025, 8000,  7350};

struct Stream {
  bool video = false;
  ComPtr<IMFMediaType> stored;
  bool inputSet = false;
  std::size_t track = 0;
  // Time of the last sample written; meaningful only once `any` is true.
  LONGLONG lastTime = -1;
  bool any = false;
};

// Reference counted, starting at one reference that belongs to the creator.
class SinkWriter final : public IMFSinkWriter {
 public:
  explicit SinkWriter(std::wstring path) : path_(std::move(path)) {}

  // Kept out of the constructor so that the factory can turn a failure into an error code.
  bool open() { return file_.open(path_); }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IMFSinkWriter) {
      *out = static_cast<IMFSinkWriter*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      delete this;  // an unfinalised file stays as written so far, without its moov
    }
    return left;
  }

  // Nothing is stored until the whole type has passed, so a refused type leaves no stream behind
  // and uses up no index.
  STDMETHODIMP AddStream(IMFMediaType* type, DWORD* index) override {
    if (!type || !index || begun_) {
      return E_INVALIDARG;
    }
    const GUID major = guid(type, MF_MT_MAJOR_TYPE);
    const GUID subtype = guid(type, MF_MT_SUBTYPE);
    vltest::Mp4File::Track track;
    if (major == MFMediaType_Video) {
      if (failing("addvideo")) return E_FAIL;
      if (subtype != MFVideoFormat_H264) return refuse("video track is not H.264");
      const UINT64 size = u64(type, MF_MT_FRAME_SIZE);
      track.width = static_cast<UINT32>(size >> 32);
      track.height = static_cast<UINT32>(size);
      const UINT64 rate = u64(type, MF_MT_FRAME_RATE);
      const UINT32 fps = static_cast<UINT32>(rate >> 32);
      // The rate must be a whole number of frames over 1, so 30/1 passes and 30000/1001 does not.
      if (track.width == 0 || track.height == 0 || fps == 0 || static_cast<UINT32>(rate) != 1) {
        return refuse("video frame size or rate missing");
      }
      // A fifth of a bit per pixel, with a floor of 4000000: 1920x1080 at 30 needs 12441600, while
      // 640x480 at 30 works out at 1843200 and so needs 4000000.
      if (u32(type, MF_MT_AVG_BITRATE) != std::max(4000000u, track.width * track.height * fps / 5)) {
        return refuse("video bit rate");
      }
      if (u32(type, MF_MT_INTERLACE_MODE) != MFVideoInterlace_Progressive) {
        return refuse("video not progressive");
      }
      if (u64(type, MF_MT_PIXEL_ASPECT_RATIO) != pair(1, 1)) return refuse("pixel aspect ratio");
    } else if (major == MFMediaType_Audio) {
      if (failing("addaudio")) return E_FAIL;
      if (subtype != MFAudioFormat_AAC) return refuse("audio track is not AAC");
      // Track defaults to video, so this must be cleared for audio.
      track.video = false;
      track.channels = u32(type, MF_MT_AUDIO_NUM_CHANNELS);
      track.sampleRate = u32(type, MF_MT_AUDIO_SAMPLES_PER_SECOND);
      if (track.channels < 1 || track.channels > 2) return refuse("audio channels");
      if (u32(type, MF_MT_AUDIO_BITS_PER_SAMPLE) != 16) return refuse("audio bits per sample");
      // That is 64 kbit/s at 24000 Hz and 192 kbit/s at other rates.
      if (u32(type, MF_MT_AUDIO_AVG_BYTES_PER_SECOND) != (track.sampleRate == 24000 ? 8000u : 24000u)) {
        return refuse("audio average bytes per second");
      }
      if (u32(type, MF_MT_AAC_PAYLOAD_TYPE) != 0) return refuse("AAC payload type");
      if (u32(type, MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION) != 0x29) return refuse("AAC profile");
      UINT8 data[32] = {};
      UINT32 size = 0;
      // The buffer is larger than 14 bytes so that a somewhat longer blob is read and refused by
      // its size; one over 32 bytes makes GetBlob fail.
      if (FAILED(type->GetBlob(MF_MT_USER_DATA, data, sizeof data, &size)) || size != 14) {
        return refuse("AAC user data is not 14 bytes");
      }
      // These 12 bytes repeat the payload type 0 and the profile 0x29 as little-endian 16-bit
      // fields, followed by zeros; the AudioSpecificConfig is the two bytes after them.
      const UINT8 head[12] = {0, 0, 0x29, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      if (!std::equal(head, head + 12, data)) return refuse("AAC user data head");
      // The fields are 5 bits of object type, 4 of rate index, 4 of channels and 3 that must be
      // zero. The bytes 0x11 0x90 give object type 2, index 3 (48000) and 2 channels.
      const unsigned objectType = data[12] >> 3;
      const unsigned index = (data[12] & 7u) << 1 | data[13] >> 7;
      const unsigned channels = (data[13] >> 3) & 0xFu;
      // The range check on index must come before the table lookup: four bits reach 15, but the
      // table ends at 12.
      if (objectType != 2 || index > 12 || kRates[index] != track.sampleRate ||
          channels != track.channels || (data[13] & 7u) != 0) {
        return refuse("AudioSpecificConfig does not match the type");
      }
      track.audioConfig.assign(data + 12, data + 14);
    } else {
      return refuse("unknown major type");
    }
    Stream s;
    s.video = track.video;
    // This holds a reference, not a copy, for the comparisons in SetInputMediaType.
    s.stored = type;
    s.track = file_.addTrack(track);
    tracks_.push_back(track);
    streams_.push_back(s);
    *index = static_cast<DWORD>(streams_.size() - 1);
    return S_OK;
  }

  STDMETHODIMP SetInputMediaType(DWORD index, IMFMediaType* type, IMFAttributes*) override {
    if (index >= streams_.size() || !type || begun_) {
      return MF_E_INVALIDSTREAMNUMBER;
    }
    Stream& s = streams_[index];
    if (s.video) {
      if (failing("setvideo")) return E_FAIL;
      const auto& t = tracks_[index];
      if (guid(type, MF_MT_SUBTYPE) != MFVideoFormat_RGB32) return refuse("video input not RGB32");
      if (u64(type, MF_MT_FRAME_SIZE) != pair(t.width, t.height)) return refuse("input size");
      // Rows must be top-down without padding, 5120 bytes for a width of 1280. A negative stride
      // would read as a huge unsigned number and be refused.
      if (u32(type, MF_MT_DEFAULT_STRIDE) != t.width * 4) return refuse("input stride");
      if (u64(type, MF_MT_FRAME_RATE) != u64(s.stored.Get(), MF_MT_FRAME_RATE)) {
        return refuse("input frame rate");
      }
    } else {
      if (failing("setaudio")) return E_FAIL;
      BOOL same = FALSE;
      // AAC is passed through without encoding, so both types must carry the same attributes with
      // the same values.
      if (FAILED(type->Compare(s.stored.Get(), MF_ATTRIBUTES_MATCH_ALL_ITEMS, &same)) || !same) {
        return refuse("AAC input type differs from the stored type");
      }
    }
    s.inputSet = true;
    return S_OK;
  }

  STDMETHODIMP BeginWriting() override {
    if (failing("begin")) return E_FAIL;
    // The video has to be stream 0; a second call is refused as well.
    if (begun_ || streams_.empty() || !streams_[0].video) return MF_E_INVALIDREQUEST;
    for (const Stream& s : streams_) {
      if (!s.inputSet) return MF_E_TRANSFORM_TYPE_NOT_SET;
    }
    begun_ = true;
    return S_OK;
  }

  STDMETHODIMP WriteSample(DWORD index, IMFSample* sample) override {
    if (!begun_ || finalized_ || index >= streams_.size() || !sample) return MF_E_INVALIDREQUEST;
    Stream& s = streams_[index];
    if (failing(s.video ? "writevideo" : "writeaudio")) return E_FAIL;
    LONGLONG time = -1, duration = 0;
    if (FAILED(sample->GetSampleTime(&time)) || FAILED(sample->GetSampleDuration(&duration)) ||
        duration <= 0) {
      return refuse("sample without time or duration");
    }
    // Only the video must start at 0; audio may begin later.
    if (s.video && !s.any && time != 0) return refuse("first video sample not at time 0");
    // Compared within one stream, so audio and video times may interleave freely. An equal time is
    // refused too.
    if (time < 0 || (s.any && time <= s.lastTime)) return refuse("sample time not increasing");
    ComPtr<IMFMediaBuffer> buffer;
    // Joins a sample made of several buffers, so that length below covers all its data.
    HRESULT hr = sample->ConvertToContiguousBuffer(&buffer);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    DWORD length = 0;
    hr = buffer->Lock(&data, nullptr, &length);
    if (FAILED(hr)) return hr;
    const auto& t = tracks_[index];
    if (s.video && length != t.width * t.height * 4) {
      buffer->Unlock();
      return refuse("video sample is not one frame of the track's size");
    }
    // The data pointer is valid only while the buffer is locked, so the sample is written first
    // and the result is looked at after the unlock.
    const bool ok = file_.addSample(s.track, data, length, time, duration);
    buffer->Unlock();
    if (!ok) return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    // Updated only after a successful write, so a refused or failed sample does not move the limit
    // for the next one.
    s.lastTime = time;
    s.any = true;
    return S_OK;
  }

  STDMETHODIMP Finalize() override {
    if (failing("finalize")) return E_FAIL;
    if (!begun_ || finalized_) return MF_E_INVALIDREQUEST;
    // Set before finishing, so a failed finish cannot be tried again. A failure injected above
    // leaves it false and writes no moov.
    finalized_ = true;
    return file_.finish() ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  }

  STDMETHODIMP SendStreamTick(DWORD, LONGLONG) override { return E_NOTIMPL; }
  STDMETHODIMP PlaceMarker(DWORD, LPVOID) override { return E_NOTIMPL; }
  STDMETHODIMP NotifyEndOfSegment(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Flush(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetServiceForStream(DWORD, REFGUID, REFIID, LPVOID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetStatistics(DWORD, MF_SINK_WRITER_STATISTICS*) override { return E_NOTIMPL; }

 private:
  std::atomic<ULONG> refs_{1};
  std::wstring path_;
  vltest::Mp4File file_;
  std::vector<vltest::Mp4File::Track> tracks_;
  std::vector<Stream> streams_;
  bool begun_ = false;
  bool finalized_ = false;
};

}  // namespace

extern "C" HRESULT WINAPI MFCreateSinkWriterFromURL(LPCWSTR url, IMFByteStream* byteStream,
                                                    IMFAttributes* attributes,
                                                    IMFSinkWriter** writer) {
  if (!writer) return E_POINTER;
  *writer = nullptr;
  if (failing("create")) return E_FAIL;
  std::wstring path = url ? url : L"";
  std::wstring lower = path;
  // Lower case serves only the extension test, so ".MP4" passes too; the file is opened under the
  // name as given.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return std::towlower(c); });
  // The container comes from the name; the recorder gives no byte stream.
  if (byteStream || lower.size() < 4 || lower.compare(lower.size() - 4, 4, L".mp4") != 0) {
    return E_INVALIDARG;
  }
  if (!attributes || u32(attributes, MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS) != 1 ||
      u32(attributes, MF_SINK_WRITER_DISABLE_THROTTLING) != 1) {
    // Called for its message only; the result here is E_INVALIDARG.
    refuse("writer attributes");
    return E_INVALIDARG;
  }
  auto* w = new SinkWriter(path);
  if (!w->open()) {
    // Read before Release, which deletes the writer and could change the last error. The
    // substitute code is needed because HRESULT_FROM_WIN32(0) would be S_OK.
    const DWORD error = GetLastError();
    w->Release();
    return HRESULT_FROM_WIN32(error != 0 ? error : ERROR_CANNOT_MAKE);
  }
  *writer = w;
  // The caller now owns the initial reference, so no AddRef is needed.
  return S_OK;
}
