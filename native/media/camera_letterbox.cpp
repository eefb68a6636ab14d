#include "native/media/camera_letterbox.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "native/media/camera_mailbox_format.h"

namespace vl {

namespace {

constexpr std::int64_t kWidth = mailbox::kWidth;
constexpr std::int64_t kHeight = mailbox::kHeight;

std::uint8_t* pictureRow(std::uint8_t* pixels, std::int64_t row) {
  return pixels + row * static_cast<std::int64_t>(mailbox::kStride);
}

// Source row of picture row i and source column of picture column j, in 64 bits: a large
// source makes i x height exceed 32 bits.
std::int64_t sourceIndex(std::int64_t index, std::int64_t sourceSize, std::int64_t pictureSize) {
  return index * sourceSize / pictureSize;
}

void copyPixel(std::uint8_t* to, const std::uint8_t* from) { std::memcpy(to, from, 4); }

// One picture row whose column map repeats every Q columns, advancing `step` source pixels:
// the map's Q offsets stay in registers.
template <int Q>
void drawPeriodicRow(const std::uint8_t* source, std::uint8_t* out, std::size_t blocks,
                     std::size_t step, const std::uint32_t* pattern) {
  std::size_t offsets[Q];
  for (int t = 0; t < Q; ++t) {
    offsets[t] = static_cast<std::size_t>(pattern[t]) * 4;
  }
  for (std::size_t k = 0; k < blocks; ++k, source += step * 4, out += Q * 4) {
    for (int t = 0; t < Q; ++t) {
      copyPixel(out + t * 4, source + offsets[t]);
    }
  }
}

}  // namespace

LetterboxFit letterboxFit(std::int32_t width, std::int32_t height) {
  const std::int64_t w = width;
  const std::int64_t h = height;
  LetterboxFit fit;
  if (w * kHeight <= h * kWidth) {  // height limits
    fit.rows = static_cast<std::int32_t>(kHeight);
    fit.cols = static_cast<std::int32_t>(w * kHeight / h);
  } else {
    fit.cols = static_cast<std::int32_t>(kWidth);
    fit.rows = static_cast<std::int32_t>(h * kWidth / w);
  }
  fit.rows = std::max(fit.rows, 1);
  fit.cols = std::max(fit.cols, 1);
  fit.top = (mailbox::kHeight - fit.rows) / 2;
  fit.left = (mailbox::kWidth - fit.cols) / 2;
  return fit;
}

bool letterboxable(const FrameSnapshot& frame) {
  if (frame.width <= 0 || frame.height <= 0 || frame.bgra.size() % 4 != 0) {
    return false;
  }
  const std::uint64_t pixels = static_cast<std::uint64_t>(frame.width) *
                               static_cast<std::uint64_t>(frame.height);
  return frame.bgra.size() / 4 == pixels;
}

void drawLetterboxPlain(const FrameSnapshot& frame, std::uint8_t* pixels) {
  std::memset(pixels, 0, mailbox::kPixelsSize);
  const LetterboxFit fit = letterboxFit(frame.width, frame.height);
  for (std::int64_t i = 0; i < fit.rows; ++i) {
    const std::int64_t r = sourceIndex(i, frame.height, fit.rows);
    for (std::int64_t j = 0; j < fit.cols; ++j) {
      const std::int64_t c = sourceIndex(j, frame.width, fit.cols);
      std::memcpy(pictureRow(pixels, fit.top + i) + (fit.left + j) * 4,
                  frame.bgra.data() + (r * frame.width + c) * 4, 4);
    }
  }
}

void CameraLetterbox::drawRow(const std::uint8_t* source, std::uint8_t* out) const {
  const auto blocks = static_cast<std::size_t>(fit_.cols / period_);
  const auto step = static_cast<std::size_t>(step_);
  switch (period_) {
    case 1:
      return drawPeriodicRow<1>(source, out, blocks, step, columns_.data());
    case 2:
      return drawPeriodicRow<2>(source, out, blocks, step, columns_.data());
    case 3:
      return drawPeriodicRow<3>(source, out, blocks, step, columns_.data());
    case 4:
      return drawPeriodicRow<4>(source, out, blocks, step, columns_.data());
    default:
      for (std::size_t j = 0; j < columns_.size(); ++j) {
        copyPixel(out + j * 4, source + static_cast<std::size_t>(columns_[j]) * 4);
      }
  }
}

CameraLetterbox::CameraLetterbox() { columns_.reserve(mailbox::kWidth); }

void CameraLetterbox::draw(const FrameSnapshot& frame, std::uint8_t* pixels) {
  if (frame.width != width_ || frame.height != height_) {
    width_ = frame.width;
    height_ = frame.height;
    fit_ = letterboxFit(width_, height_);
    columns_.resize(static_cast<std::size_t>(fit_.cols));
    for (std::int32_t j = 0; j < fit_.cols; ++j) {
      columns_[static_cast<std::size_t>(j)] =
          static_cast<std::uint32_t>(sourceIndex(j, width_, fit_.cols));
    }
    // column(j + period) = column(j) + step, with period = cols / g and step = width / g.
    const std::int32_t g = std::gcd(width_, fit_.cols);
    period_ = fit_.cols / g;
    step_ = width_ / g;
  }
  if (width_ == mailbox::kWidth && height_ == mailbox::kHeight) {  // one large copy is fastest
    std::memcpy(pixels, frame.bgra.data(), mailbox::kPixelsSize);
    return;
  }
  const std::size_t barBytes = static_cast<std::size_t>(fit_.left) * 4;
  const std::size_t pictureBytes = static_cast<std::size_t>(fit_.cols) * 4;
  const std::size_t rightBytes = mailbox::kStride - barBytes - pictureBytes;
  const std::int64_t bottom = fit_.top + fit_.rows;

  // Bars above and below.
  std::memset(pixels, 0, static_cast<std::size_t>(fit_.top) * mailbox::kStride);
  std::memset(pictureRow(pixels, bottom), 0,
              static_cast<std::size_t>(kHeight - bottom) * mailbox::kStride);

  const bool sameColumns = fit_.cols == width_;  // one source pixel per picture column, in order
  const std::uint8_t* previousSource = nullptr;
  const std::uint8_t* previousRow = nullptr;
  for (std::int64_t i = 0; i < fit_.rows; ++i) {
    std::uint8_t* row = pictureRow(pixels, fit_.top + i);
    std::memset(row, 0, barBytes);
    std::memset(row + barBytes + pictureBytes, 0, rightBytes);
    std::uint8_t* out = row + barBytes;
    const std::uint8_t* source =
        frame.bgra.data() + sourceIndex(i, height_, fit_.rows) * width_ * 4;
    if (source == previousSource) {
      std::memcpy(out, previousRow, pictureBytes);
    } else if (sameColumns) {
      std::memcpy(out, source, pictureBytes);
    } else {
      drawRow(source, out);
    }
    previousSource = source;
    previousRow = out;
  }
}

}  // namespace vl
