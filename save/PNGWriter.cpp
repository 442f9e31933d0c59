// The PNG file: signature, IHDR, PLTE for indexed pictures, the image data as one zlib stream
// split over IDAT chunks, IEND. Rows are filtered into one buffer and compressed by libdeflate
// in one call; CRCs come from libdeflate too.

#include "save/PNGWriter.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "save/BgrLayout.h"
#include "save/PNGFilter.h"
#include "save/ZlibStream.h"

namespace snapdeck {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Image data is split into IDAT chunks of at most this many bytes.
constexpr std::size_t kIDATChunkBytes = std::size_t(1) << 20;

// IHDR colour types.
constexpr std::uint8_t kColourTypeRGB = 2;
constexpr std::uint8_t kColourTypeIndexed = 3;

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v >> 24));
  out.push_back(std::uint8_t(v >> 16));
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}

// One chunk: length, type, data, CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data,
              std::size_t size) {
  Put32(out, std::uint32_t(size));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  Put32(out, libdeflate_crc32(0, out.data() + typeAt, size + 4));
}

// IHDR
void PutHeader(std::vector<std::uint8_t>& out, const TBitmap& bitmap, std::uint8_t bitDepth,
               std::uint8_t colourType) {
  std::vector<std::uint8_t> data;
  Put32(data, std::uint32_t(bitmap.Width()));   // Width
  Put32(data, std::uint32_t(bitmap.Height()));  // Height
  data.push_back(bitDepth);                     // Bit depth
  data.push_back(colourType);                   // Colour type
  data.push_back(0);                            // Compression method: deflate
  data.push_back(0);                            // Filter method: the five adaptive filters
  data.push_back(0);                            // Interlace method: none
  PutChunk(out, "IHDR", data.data(), data.size());
}

// PLTE: the first Entries colours of Table, black beyond its end.
void PutPalette(std::vector<std::uint8_t>& out, const TPalette& table, std::size_t entries) {
  std::vector<std::uint8_t> data(3 * entries, 0);
  for (std::size_t i = 0; i < entries && i < std::size_t(table.Count()); ++i) {
    const TPaletteEntry& e = table[int(i)];
    data[3 * i] = e.peRed;
    data[3 * i + 1] = e.peGreen;
    data[3 * i + 2] = e.peBlue;
  }
  PutChunk(out, "PLTE", data.data(), data.size());
}

// IDAT chunks holding the zlib stream of Filtered (compressed in bands from BandStarts on
// threads of their own), then IEND.
void PutImageData(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& filtered,
                  const std::vector<std::size_t>& bandStarts, int level) {
  const std::vector<std::uint8_t> stream = CompressZlib(filtered, bandStarts, level);
  const std::size_t size = stream.size();
  out.reserve(out.size() + size + 12 * (size / kIDATChunkBytes + 2));
  for (std::size_t at = 0; at < size; at += kIDATChunkBytes) {
    PutChunk(out, "IDAT", stream.data() + at, std::min(kIDATChunkBytes, size - at));
  }
  PutChunk(out, "IEND", nullptr, 0);
}

// The first row of each band: as many bands as there are threads to use (at most 8), each of
// at least 512 KiB of filtered rows, so that small pictures stay in one.
std::vector<std::size_t> BandRows(std::size_t rows, std::size_t rowBytes, int requested) {
  std::size_t bands = requested > 0
                          ? std::size_t(requested)
                          : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  if (requested <= 0)
    bands = std::min(bands, std::max<std::size_t>(1, rows * rowBytes / (std::size_t{512} * 1024)));
  bands = std::clamp<std::size_t>(bands, 1, std::max<std::size_t>(rows, 1));
  std::vector<std::size_t> starts;
  starts.reserve(bands);
  for (std::size_t band = 0; band < bands; ++band) starts.push_back(rows * band / bands);
  return starts;
}

std::vector<std::size_t> ByteStarts(const std::vector<std::size_t>& rowStarts,
                                    std::size_t rowBytes) {
  std::vector<std::size_t> starts;
  starts.reserve(rowStarts.size());
  for (const std::size_t row : rowStarts) starts.push_back(row * rowBytes);
  return starts;
}

// Rows of blue, green, red (and unused) bytes become red, green, blue rows, each filtered;
// each band of rows on a thread of its own, from the unfiltered row above its first.
std::vector<std::uint8_t> FilterTrueColour(const TBitmap& bitmap, const TPNGOptions& options,
                                           const std::vector<std::size_t>& bandRows) {
  const auto width = std::size_t(bitmap.Width());
  const auto height = std::size_t(bitmap.Height());
  const std::size_t source = std::size_t(bitmap.PixelLayout().BitsPerPixel / 8);
  const std::size_t bytes = 3 * width;
  std::vector<std::uint8_t> filtered((bytes + 1) * height);
  auto toRgb = [&](std::size_t y, std::uint8_t* rgb) {
    const std::uint8_t* in = bitmap.ScanLine(int(y)).data();
    for (std::size_t x = 0; x < width; ++x, in += source) {
      rgb[3 * x] = in[2];
      rgb[3 * x + 1] = in[1];
      rgb[3 * x + 2] = in[0];
    }
  };
  RunInParallel(bandRows.size(), [&](std::size_t band) {
    const std::size_t first = bandRows[band];
    const std::size_t end = band + 1 < bandRows.size() ? bandRows[band + 1] : height;
    std::vector<std::uint8_t> rows[2] = {std::vector<std::uint8_t>(bytes),
                                         std::vector<std::uint8_t>(bytes)};
    if (first > 0) toRgb(first - 1, rows[(first - 1) & 1].data());
    TPNGFilterChooser chooser;
    for (std::size_t y = first; y < end; ++y) {
      std::uint8_t* rgb = rows[y & 1].data();
      const std::uint8_t* prior = y == 0 ? nullptr : rows[(y - 1) & 1].data();
      toRgb(y, rgb);
      const TPNGFilter filter = options.ForcedFilter >= ftNone && options.ForcedFilter <= ftPaeth
                                    ? TPNGFilter(options.ForcedFilter)
                                    : chooser.Choose(rgb, prior, bytes);
      std::uint8_t* out = filtered.data() + y * (bytes + 1);
      out[0] = filter;
      FilterRow(filter, rgb, prior, bytes, 3, out + 1);
    }
  });
  return filtered;
}

// Indexed rows are stored most significant bits first, as PNG wants them: each row is copied
// unfiltered, which suits palette pictures best. Also gives the number of palette entries the
// indices need.
std::vector<std::uint8_t> CopyIndexed(const TBitmap& bitmap, std::size_t& highestIndex) {
  const int bits = bitmap.BitsPerPixel();
  const auto height = std::size_t(bitmap.Height());
  const std::size_t bytes = (std::size_t(bitmap.Width()) * std::size_t(bits) + 7) / 8;
  std::vector<std::uint8_t> filtered((bytes + 1) * height);
  const int rest = int((std::size_t(bitmap.Width()) * std::size_t(bits)) % 8);
  highestIndex = 0;
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* out = filtered.data() + y * (bytes + 1);
    out[0] = ftNone;
    std::memcpy(out + 1, bitmap.ScanLine(int(y)).data(), bytes);
    // The unused low bits of the last byte are zero.
    if (rest != 0) out[bytes] = std::uint8_t(out[bytes] & (0xFF00 >> rest));
    const std::size_t pixels = std::size_t(bitmap.Width());
    for (std::size_t x = 0; x < pixels; ++x) {
      const std::size_t bit = x * std::size_t(bits);
      const std::size_t index =
          (out[1 + bit / 8] >> (8 - bits - int(bit % 8))) & ((1u << bits) - 1);
      highestIndex = std::max(highestIndex, index);
    }
  }
  return filtered;
}

std::vector<std::uint8_t> EncodeIndexed(const TBitmap& bitmap, const TPNGOptions& options) {
  std::size_t highestIndex = 0;
  const std::vector<std::uint8_t> filtered = CopyIndexed(bitmap, highestIndex);
  const TPalette table =
      bitmap.HasPalette() ? bitmap.Palette() : FixedColorTable(bitmap.BitsPerPixel());
  const std::size_t entries = std::max(std::size_t(table.Count()), highestIndex + 1);
  std::vector<std::uint8_t> out(kSignature, kSignature + sizeof kSignature);
  PutHeader(out, bitmap, std::uint8_t(bitmap.BitsPerPixel()), kColourTypeIndexed);
  // The colour table of the bitmap (the fixed table of its depth when it has none), lengthened
  // with black when an index points beyond it.
  PutPalette(out, table, std::min<std::size_t>(entries, std::size_t(1) << bitmap.BitsPerPixel()));
  const std::size_t rowBytes = filtered.size() / std::size_t(bitmap.Height());
  PutImageData(
      out, filtered,
      ByteStarts(BandRows(std::size_t(bitmap.Height()), rowBytes, options.Bands), rowBytes),
      options.Level);
  return out;
}

std::vector<std::uint8_t> EncodeTrueColour(const TBitmap& bitmap, const TPNGOptions& options) {
  const std::size_t rowBytes = 3 * std::size_t(bitmap.Width()) + 1;
  const std::vector<std::size_t> bands =
      BandRows(std::size_t(bitmap.Height()), rowBytes, options.Bands);
  const std::vector<std::uint8_t> filtered = FilterTrueColour(bitmap, options, bands);
  std::vector<std::uint8_t> out(kSignature, kSignature + sizeof kSignature);
  PutHeader(out, bitmap, 8, kColourTypeRGB);
  PutImageData(out, filtered, ByteStarts(bands, rowBytes), options.Level);
  return out;
}

}  // namespace

std::vector<std::uint8_t> EncodePNG(const TBitmap& Bitmap, const TPNGOptions& Options) {
  if (Bitmap.Empty()) throw EInvalidGraphic(std::string(kPNGNoPicture));
  const TDeviceFormat layout = Bitmap.PixelLayout();
  if (layout.HasPalette && layout.BitsPerPixel <= 8) return EncodeIndexed(Bitmap, Options);
  if (IsBgrLayout(layout)) return EncodeTrueColour(Bitmap, Options);
  // 15 and 16-bit words and other masks: the platform widens a private copy to 24 bits.
  TBitmap copy;
  copy.Assign(Bitmap);
  copy.SetPixelFormat(pf24bit);
  return EncodeTrueColour(copy, Options);
}

void SavePNG(TPicture& Picture, const std::string& FileName) {
  const auto* bitmap = dynamic_cast<const TBitmap*>(Picture.Graphic());
  if (bitmap == nullptr || bitmap->Empty()) throw EInvalidGraphic(std::string(kPNGNoPicture));
  WriteFileSafely(FileName, [bitmap](TStream& file) {
    const std::vector<std::uint8_t> bytes = EncodePNG(*bitmap);
    file.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  });
}

}  // namespace snapdeck
