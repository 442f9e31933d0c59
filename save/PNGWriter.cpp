// The PNG file: signature, IHDR, PLTE for indexed pictures, the image data as one zlib stream
// split over IDAT chunks, IEND. True colour rows are filtered and compressed in bands on threads,
// each band in runs of rows with the coder that suits them, and the parts joined into one
// stream; CRCs and the Adler-32 come from libdeflate.

#include "save/PNGWriter.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/WorkerThreads.h"
#include "save/BgrLayout.h"
#include "save/PNGFilter.h"
#include "save/PNGFilterSIMD.h"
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

// IDAT chunks holding Stream, then IEND.
void PutStream(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& stream) {
  const std::size_t size = stream.size();
  out.reserve(out.size() + size + 12 * (size / kIDATChunkBytes + 2));
  for (std::size_t at = 0; at < size; at += kIDATChunkBytes) {
    PutChunk(out, "IDAT", stream.data() + at, std::min(kIDATChunkBytes, size - at));
  }
  PutChunk(out, "IEND", nullptr, 0);
}

// The first row of each band: a band for each thread to use (at most 8, from the processors
// this process may run on), or with Split six for each, which the threads take in turn, so
// that the bands slower to compress (photographs, gradients) do not hold the others up at the
// end. Each band has at least 512 KiB of filtered rows (256 KiB with Split), so that small
// pictures stay in few.
std::vector<std::size_t> BandRows(std::size_t rows, std::size_t rowBytes, int requested,
                                  unsigned threads, bool split) {
  const bool shared = split && threads > 1;
  std::size_t bands =
      requested > 0 ? std::size_t(requested) : std::size_t(threads) * (shared ? 6 : 1);
  const std::size_t least = std::size_t(split ? 256 : 512) * 1024;
  if (requested <= 0) bands = std::min(bands, std::max<std::size_t>(1, rows * rowBytes / least));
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

// A band is compressed in runs of segments of this many rows, each run with the coder that
// suits its rows. A trial of a busy segment's coders compresses kBusyTrialRun rows of each
// kTrialStride; one of a smooth segment's, whose repeats show in fewer rows, kSmoothTrialRun.
constexpr std::size_t kSegmentRows = 128;
constexpr std::size_t kTrialStride = 64;
constexpr std::size_t kBusyTrialRun = 4;
constexpr std::size_t kSmoothTrialRun = 2;

TPNGRowCounts operator-(const TPNGRowCounts& a, const TPNGRowCounts& b) {
  return {a.Rows - b.Rows, a.Smooth - b.Smooth, a.Drawn - b.Drawn};
}

// What one thread keeps between the bands it takes: its coders, the filtered rows of its
// band, the two unfiltered rows it filters from, and the sample rows of a coder trial. A save
// on a new process faults each in once a thread, and the threads do not queue for the memory
// map as they would when every band made buffers of its own.
struct TBandWork {
  TDeflater Deflater;
  std::vector<std::uint8_t> Filtered;
  std::vector<std::uint8_t> Rows[2];
  std::vector<std::uint8_t> Sample;
};

// How a segment of filtered rows is compressed, from what its rows were like. Drawn rows
// (text, frames, flat areas) compress well at libdeflate's level 6. Where a quarter of the rows
// are busy (photographs), level 7 or zlib's level 5 with its filtered strategy, whichever a
// trial on sample rows finds smaller. Where nearly all rows are smooth, and none drawn
// (gradients, the sky of a photograph), level 7, or level 8 where a trial finds it a tenth
// smaller: it finds repeats in gradients that 7 misses, at twice the time. Smooth rows among
// drawn ones (a soft background behind windows) gain little from either and take level 6.
// (No segment is both busy and smooth.)
TBandCoder ChooseCoder(const std::uint8_t* filtered, std::size_t rows, std::size_t rowBytes,
                       const TPNGRowCounts& counts, TBandWork& work) {
  const TBandCoder drawn{false, 6};
  const TBandCoder lazy{false, 7};
  const bool busy = counts.Busy() * 4 >= counts.Rows && counts.Busy() > 0;
  const bool smooth = counts.Smooth * 10 >= counts.Rows * 9 && counts.Smooth > 0;
  if ((!busy && !smooth) || (smooth && counts.Drawn > 0)) return drawn;
  std::vector<std::uint8_t>& sample = work.Sample;
  sample.clear();
  const std::size_t run = busy ? kBusyTrialRun : kSmoothTrialRun;
  for (std::size_t row = 0; row < rows; row += kTrialStride) {
    const std::size_t end = std::min(rows, row + run);
    sample.insert(sample.end(), filtered + row * rowBytes, filtered + end * rowBytes);
  }
  auto size = [&](TBandCoder coder) {
    return work.Deflater.Deflate(sample.data(), sample.size(), coder, true).size();
  };
  const std::size_t lazySize = size(lazy);
  if (busy) {
    const TBandCoder filteredZlib{true, 5};
    return size(filteredZlib) < lazySize ? filteredZlib : lazy;
  }
  const TBandCoder thorough{false, 8};
  return size(thorough) * 10 < lazySize * 9 ? thorough : lazy;
}

// Compresses a band's filtered rows (Rows of RowBytes) in runs of segments that take the same
// coder, as parts of a deflate stream; Counts holds what each segment's rows were like.
std::vector<std::vector<std::uint8_t>> CompressBand(std::size_t rows, std::size_t rowBytes,
                                                    const std::vector<TPNGRowCounts>& counts,
                                                    int level, bool last, TBandWork& work) {
  const std::uint8_t* filtered = work.Filtered.data();
  std::vector<TBandCoder> coders;
  coders.reserve(counts.size());
  for (std::size_t segment = 0; segment < counts.size(); ++segment) {
    const std::size_t first = segment * kSegmentRows;
    coders.push_back(level > 0 ? TBandCoder{false, level}
                               : ChooseCoder(filtered + first * rowBytes,
                                             std::min(kSegmentRows, rows - first), rowBytes,
                                             counts[segment], work));
  }
  std::vector<std::vector<std::uint8_t>> parts;
  for (std::size_t segment = 0; segment < coders.size();) {
    std::size_t end = segment + 1;
    while (end < coders.size() && coders[end] == coders[segment]) ++end;
    const std::size_t from = segment * kSegmentRows * rowBytes;
    const std::size_t to = std::min(rows, end * kSegmentRows) * rowBytes;
    parts.push_back(work.Deflater.Deflate(filtered + from, to - from, coders[segment],
                                          last && end == coders.size()));
    segment = end;
  }
  return parts;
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
  const std::vector<std::size_t> bands = ByteStarts(
      BandRows(std::size_t(bitmap.Height()), rowBytes, options.Bands, WorkerThreads(8), false),
      rowBytes);
  PutStream(out, CompressZlib(filtered, bands, options.Level > 0 ? options.Level : 6));
  return out;
}

// What a band's thread raises when the rows it needs never come.
struct TRowsMissing {};

// Rows of blue, green, red (and unused) bytes become red, green, blue rows, each filtered and
// compressed: each band of rows on a thread of its own, from the unfiltered row above its first,
// with the coder that suits its rows. The band's filtered rows stay in its thread's memory.
// With Ready, each band waits for its rows; the bands are taken from the top down.
std::vector<std::uint8_t> EncodeTrueColour(const TBitmap& bitmap, const TPNGOptions& options,
                                           TRowsReady* ready = nullptr) {
  const auto width = std::size_t(bitmap.Width());
  const auto height = std::size_t(bitmap.Height());
  const std::size_t source = std::size_t(bitmap.PixelLayout().BitsPerPixel / 8);
  const std::size_t bytes = 3 * width;
  const std::size_t rowBytes = bytes + 1;
  const unsigned threads = WorkerThreads(8);
  const std::vector<std::size_t> bands = BandRows(height, rowBytes, options.Bands, threads, true);
  const bool forced = options.ForcedFilter >= ftNone && options.ForcedFilter <= ftPaeth;
  auto toRgb = [&](std::size_t y, std::uint8_t* rgb) {
    const std::uint8_t* in = bitmap.ScanLine(int(y)).data();
    std::size_t x = png_simd::ToRGBBlocks(in, width, source, rgb);
    for (in += x * source; x < width; ++x, in += source) {
      rgb[3 * x] = in[2];
      rgb[3 * x + 1] = in[1];
      rgb[3 * x + 2] = in[0];
    }
  };
  std::vector<std::vector<std::vector<std::uint8_t>>> parts(bands.size());
  // The Adler-32 of each band's filtered rows, joined in order below.
  std::vector<std::uint32_t> adlers(bands.size());
  std::vector<TBandWork> work(std::min<std::size_t>(threads, bands.size()));
  const std::vector<std::uint8_t> zeros(bytes);
  RunInParallel(
      bands.size(),
      [&](std::size_t band, std::size_t worker) {
        const std::size_t first = bands[band];
        const std::size_t end = band + 1 < bands.size() ? bands[band + 1] : height;
        if (ready != nullptr && !ready->WaitFor(int(end))) throw TRowsMissing{};
        TBandWork& own = work[worker];
        // Two rows in turn, with room for the vector form's last store; zeros above the first.
        for (std::vector<std::uint8_t>& row : own.Rows) row.resize(bytes + 16);
        if (first > 0) toRgb(first - 1, own.Rows[(first - 1) & 1].data());
        own.Filtered.resize((end - first) * rowBytes);
        TPNGFilterChooser chooser;
        std::vector<TPNGRowCounts> segments;
        TPNGRowCounts before;
        for (std::size_t y = first; y < end; ++y) {
          std::uint8_t* rgb = own.Rows[y & 1].data();
          const std::uint8_t* prior = y == 0 ? zeros.data() : own.Rows[(y - 1) & 1].data();
          toRgb(y, rgb);
          const TPNGFilter filter =
              forced ? TPNGFilter(options.ForcedFilter) : chooser.Choose(rgb, prior, bytes);
          std::uint8_t* line = own.Filtered.data() + (y - first) * rowBytes;
          line[0] = filter;
          FilterRow(filter, rgb, prior, bytes, 3, line + 1);
          if ((y - first + 1) % kSegmentRows == 0 || y + 1 == end) {
            segments.push_back(chooser.Counts() - before);
            before = chooser.Counts();
          }
        }
        adlers[band] =
            std::uint32_t(libdeflate_adler32(1, own.Filtered.data(), own.Filtered.size()));
        parts[band] = CompressBand(end - first, rowBytes, segments, options.Level,
                                   band + 1 == bands.size(), own);
      },
      threads);
  std::uint32_t adler = 1;
  for (std::size_t band = 0; band < bands.size(); ++band) {
    const std::size_t end = band + 1 < bands.size() ? bands[band + 1] : height;
    adler = CombineAdler32(adler, adlers[band], (end - bands[band]) * rowBytes);
  }
  std::vector<std::uint8_t> out(kSignature, kSignature + sizeof kSignature);
  PutHeader(out, bitmap, 8, kColourTypeRGB);
  std::vector<std::vector<std::uint8_t>> stream;
  for (auto& band : parts)
    for (auto& part : band) stream.push_back(std::move(part));
  PutStream(out, JoinZlib(stream, adler, options.Level > 0 ? options.Level : 7));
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

std::optional<std::vector<std::uint8_t>> EncodePNGAsRowsArrive(const TBitmap& Bitmap,
                                                               TRowsReady& Ready) {
  if (!Ready.WaitFor(1)) return std::nullopt;
  try {
    if (IsBgrLayout(Bitmap.PixelLayout())) return EncodeTrueColour(Bitmap, {}, &Ready);
  } catch (const TRowsMissing&) {
    return std::nullopt;
  }
  // Indexed and converted pictures are read whole.
  if (!Ready.WaitFor(Bitmap.Height())) return std::nullopt;
  return EncodePNG(Bitmap);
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
