#pragma once
// Shared pieces of the image data tests: encoding to memory and seeded test data.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "GIFEncoder.h"
#include "platform/Stream.h"
#include "tests/gif/GifOracle.h"

namespace snapdeck::test {

// One frame of index data for a table of encoder cases.
struct FrameCase {
  std::string Name;
  Bytes Indices;
  unsigned MinCodeSize;
  unsigned Width;
  unsigned Height;
  bool Interlaced;
};

inline Bytes EncodeSection(const Bytes& indices, unsigned minCodeSize, unsigned width,
                           unsigned height, bool interlaced = false,
                           TDataCoding coding = dcDictionary) {
  TMemoryStream stream;
  CreateGIFEncoder(coding)->EncodeImage(stream, minCodeSize, 1u << std::max(2u, minCodeSize),
                                        indices, interlaced, width, height);
  return stream.TakeBytes();
}

// Indices below 2^Bits, uniformly random.
inline Bytes RandomIndices(std::size_t count, unsigned bits, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out(count);
  for (auto& index : out) index = static_cast<std::uint8_t>(random() & ((1u << bits) - 1));
  return out;
}

// Runs of random indices below 2^Bits with lengths from 1 up to about MaxRun, short ones
// more often than long ones.
inline Bytes RandomRuns(std::size_t count, unsigned bits, std::size_t maxRun, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> logLength(0.0, std::log(double(maxRun)));
  Bytes out;
  out.reserve(count);
  while (out.size() < count) {
    const auto index = static_cast<std::uint8_t>(random() & ((1u << bits) - 1));
    auto length = static_cast<std::size_t>(std::exp(logLength(random)));
    length = std::min(length, count - out.size());
    out.insert(out.end(), length, index);
  }
  return out;
}

// The giflib-decoded indices of Section (a frame of Width x Height) in pixel order.
inline Bytes DecodeSection(const Bytes& section, unsigned minCodeSize, unsigned width,
                           unsigned height, bool interlaced, std::string* error) {
  const DecodedFrame frame =
      DecodeWithGiflib(WrapInGif(section, minCodeSize, width, height, interlaced));
  *error = frame.Error;
  Bytes out;
  for (const Bytes& row : frame.Rows) out.insert(out.end(), row.begin(), row.end());
  return out;
}

}  // namespace snapdeck::test
