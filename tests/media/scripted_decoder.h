// Test helper: an IMFTransform that plays the H.264 decoder's part from a script, so the
// decoding path can be shown with picture sizes, apertures, strides and faults that a real
// decoder does not produce on demand.
#pragma once

#include <mfapi.h>
#include <mferror.h>
#include <mftransform.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "common/com_adopt.h"

namespace vltest {

using Microsoft::WRL::ComPtr;

// An NV12 output type of the given coded size, with optional extras set by the caller.
inline ComPtr<IMFMediaType> nv12Type(UINT32 width, UINT32 height) {
  ComPtr<IMFMediaType> type;
  MFCreateMediaType(&type);
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
  type->SetUINT64(MF_MT_FRAME_SIZE, static_cast<UINT64>(width) << 32 | height);
  return type;
}

inline ComPtr<IMFMediaType> videoType(const GUID& subtype) {
  ComPtr<IMFMediaType> type;
  MFCreateMediaType(&type);
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  type->SetGUID(MF_MT_SUBTYPE, subtype);
  type->SetUINT64(MF_MT_FRAME_SIZE, static_cast<UINT64>(64) << 32 | 64);
  return type;
}

class ScriptedDecoder final : public IMFTransform {
 public:
  // What ProcessOutput hands out next: a frame (bytes copied into the caller's sample), a
  // stream change to new output types, or a failure code.
  struct Output {
    enum Kind { Frame, StreamChange, Failure } kind = Frame;
    std::vector<std::uint8_t> bytes;
    LONGLONG time = 0;
    std::vector<ComPtr<IMFMediaType>> types;
    HRESULT hr = S_OK;
  };

  std::vector<ComPtr<IMFMediaType>> outputTypes;  // offered by GetOutputAvailableType
  std::deque<Output> outputs;
  std::vector<LONGLONG> inputTimes;               // times of the accepted inputs
  std::vector<bool> inputCleanPoints;
  std::vector<DWORD> messages;
  ComPtr<IMFMediaType> currentOutput;
  bool needsOutputTypeFirst = false;   // Wine: ProcessInput fails until an output type is set
  int notAcceptingCount = 0;           // the next ProcessInput calls answer MF_E_NOTACCEPTING
  bool endlessOutput = false;          // every ProcessOutput gives a frame (copy of the last)
  int processOutputCalls = 0;
  DWORD cbSize = 0;
  std::function<void()> beforeOutput;  // runs at the start of every ProcessOutput
  // Hands out samples of its own (MFT_OUTPUT_STREAM_PROVIDES_SAMPLES), each with a reference for
  // the caller; keeps one reference to each here.
  bool providesSamples = false;
  std::vector<ComPtr<IMFSample>> providedSamples;

  void queueFrame(std::vector<std::uint8_t> bytes, LONGLONG time) {
    Output o;
    o.bytes = std::move(bytes);
    o.time = time;
    outputs.push_back(std::move(o));
  }
  void queueStreamChange(std::vector<ComPtr<IMFMediaType>> types) {
    Output o;
    o.kind = Output::StreamChange;
    o.types = std::move(types);
    outputs.push_back(std::move(o));
  }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IMFTransform) {
      *out = static_cast<IMFTransform*>(this);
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
      delete this;
    }
    return left;
  }

  // IMFTransform: what the decoding path uses
  STDMETHODIMP GetAttributes(IMFAttributes** attributes) override {
    if (!attributes_) {
      MFCreateAttributes(&attributes_, 1);
    }
    return attributes_.CopyTo(attributes);
  }
  STDMETHODIMP SetInputType(DWORD, IMFMediaType* type, DWORD) override {
    GUID subtype{};
    type->GetGUID(MF_MT_SUBTYPE, &subtype);
    return subtype == MFVideoFormat_H264 ? S_OK : MF_E_INVALIDMEDIATYPE;
  }
  STDMETHODIMP GetOutputAvailableType(DWORD stream, DWORD index, IMFMediaType** type) override {
    if (stream != 0) {
      return MF_E_INVALIDSTREAMNUMBER;
    }
    if (index >= outputTypes.size()) {
      return MF_E_NO_MORE_TYPES;
    }
    return outputTypes[index].CopyTo(type);
  }
  STDMETHODIMP SetOutputType(DWORD, IMFMediaType* type, DWORD) override {
    currentOutput = type;
    return S_OK;
  }
  STDMETHODIMP GetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO* info) override {
    info->dwFlags = 0x7 | (providesSamples ? MFT_OUTPUT_STREAM_PROVIDES_SAMPLES : 0);
    info->cbSize = cbSize;
    info->cbAlignment = 0;
    return S_OK;
  }
  STDMETHODIMP ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR) override {
    messages.push_back(message);
    return S_OK;
  }
  STDMETHODIMP ProcessInput(DWORD, IMFSample* sample, DWORD) override {
    if (needsOutputTypeFirst && !currentOutput) {
      return MF_E_TRANSFORM_TYPE_NOT_SET;
    }
    if (notAcceptingCount > 0) {
      --notAcceptingCount;
      return MF_E_NOTACCEPTING;
    }
    LONGLONG time = -1;
    sample->GetSampleTime(&time);
    inputTimes.push_back(time);
    UINT32 clean = 0;
    inputCleanPoints.push_back(SUCCEEDED(sample->GetUINT32(MFSampleExtension_CleanPoint, &clean)) &&
                               clean == 1);
    return S_OK;
  }
  STDMETHODIMP ProcessOutput(DWORD, DWORD count, MFT_OUTPUT_DATA_BUFFER* buffers,
                             DWORD* status) override {
    ++processOutputCalls;
    if (beforeOutput) {
      beforeOutput();
    }
    *status = 0;
    if (count != 1 || (providesSamples ? buffers[0].pSample != nullptr : !buffers[0].pSample)) {
      return E_INVALIDARG;
    }
    if (outputs.empty()) {
      if (!endlessOutput || last_.bytes.empty()) {
        return MF_E_TRANSFORM_NEED_MORE_INPUT;
      }
      outputs.push_back(last_);
    }
    Output o = outputs.front();
    outputs.pop_front();
    if (o.kind == Output::StreamChange) {
      outputTypes = o.types;
      currentOutput.Reset();
      return MF_E_TRANSFORM_STREAM_CHANGE;
    }
    if (o.kind == Output::Failure) {
      return o.hr;
    }
    last_ = o;
    if (providesSamples) {
      ComPtr<IMFSample> own;
      ComPtr<IMFMediaBuffer> memory;
      MFCreateSample(&own);
      MFCreateMemoryBuffer(static_cast<DWORD>(o.bytes.size()), &memory);
      own->AddBuffer(memory.Get());
      providedSamples.push_back(own);
      buffers[0].pSample = own.Detach();
    }
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = buffers[0].pSample->GetBufferByIndex(0, &buffer);
    if (FAILED(hr)) {
      return hr;
    }
    BYTE* data = nullptr;
    DWORD max = 0;
    buffer->Lock(&data, &max, nullptr);
    const DWORD n = static_cast<DWORD>(std::min<std::size_t>(max, o.bytes.size()));
    std::copy(o.bytes.begin(), o.bytes.begin() + n, data);
    buffer->Unlock();
    buffer->SetCurrentLength(n);
    buffers[0].pSample->SetSampleTime(o.time);
    return S_OK;
  }

  // IMFTransform: not used by the decoding path
  STDMETHODIMP GetStreamLimits(DWORD*, DWORD*, DWORD*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP GetStreamCount(DWORD*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP GetStreamIDs(DWORD, DWORD*, DWORD, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP GetInputStreamInfo(DWORD, MFT_INPUT_STREAM_INFO*) override { return E_NOTIMPL; }
  STDMETHODIMP GetInputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
  STDMETHODIMP GetOutputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
  STDMETHODIMP DeleteInputStream(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP AddInputStreams(DWORD, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP GetInputAvailableType(DWORD, DWORD, IMFMediaType**) override { return E_NOTIMPL; }
  STDMETHODIMP GetInputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
  STDMETHODIMP GetOutputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
  STDMETHODIMP GetInputStatus(DWORD, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP GetOutputStatus(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP SetOutputBounds(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
  STDMETHODIMP ProcessEvent(DWORD, IMFMediaEvent*) override { return E_NOTIMPL; }

 private:
  std::atomic<ULONG> refs_{1};
  ComPtr<IMFAttributes> attributes_;
  Output last_;
};

// Owns a scripted decoder for the test while vl::Media holds its own reference.
inline ComPtr<ScriptedDecoder> newScriptedDecoder() {
  return vl::adoptCom(new ScriptedDecoder());
}

// An NV12 buffer of stride x codedHeight, luma `y` and chroma (u, v) everywhere.
inline std::vector<std::uint8_t> flatNv12(std::uint32_t stride, std::uint32_t codedHeight,
                                          std::uint8_t y, std::uint8_t u, std::uint8_t v) {
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(stride) * codedHeight * 3 / 2, y);
  for (std::size_t i = static_cast<std::size_t>(stride) * codedHeight; i + 1 < buf.size(); i += 2) {
    buf[i] = u;
    buf[i + 1] = v;
  }
  return buf;
}

// Minimal access units: an IDR slice and a non-IDR slice.
inline const std::vector<std::uint8_t>& idrUnit() {
  static const std::vector<std::uint8_t> unit = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00};
  return unit;
}
inline const std::vector<std::uint8_t>& pUnit() {
  static const std::vector<std::uint8_t> unit = {0, 0, 0, 1, 0x41, 0x9A, 0x02, 0x00};
  return unit;
}

}  // namespace vltest
