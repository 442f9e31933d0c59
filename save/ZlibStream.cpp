// Band-parallel zlib streams over libdeflate. To join two deflate streams, the first one's
// final block must lose its BFINAL bit, and the second must start on a byte: the reader below
// walks libdeflate's blocks (decoding their Huffman codes, writing nothing) to find where the
// final block starts and where it ends, and an empty stored block after it brings the stream
// to a byte boundary, as a zlib sync flush does.

#include "save/ZlibStream.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace snapdeck {

namespace {

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const noexcept { libdeflate_free_compressor(c); }
};
using TCompressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

TCompressor NewCompressor(int level) {
  TCompressor compressor(libdeflate_alloc_compressor(std::clamp(level, 1, 12)));
  if (!compressor) throw std::bad_alloc();
  return compressor;
}

// Bits of a deflate stream, least significant first; bits past the end read as zeros, and
// Overrun tells when a reader went past it.
class TBitReader {
 public:
  TBitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // The next Count bits (at most 25).
  std::uint32_t Peek(unsigned count) const {
    const std::size_t byte = pos_ >> 3;
    std::uint64_t v = 0;
    if (byte + 8 <= size_) {
      std::memcpy(&v, data_ + byte, 8);  // little-endian machines only, as the build is
    } else {
      for (std::size_t i = 0; i < 4 && byte + i < size_; ++i)
        v |= std::uint64_t(data_[byte + i]) << (8 * i);
    }
    return std::uint32_t(v >> (pos_ & 7)) & ((1u << count) - 1);
  }
  void Skip(unsigned count) { pos_ += count; }
  std::uint32_t Bits(unsigned count) {
    const std::uint32_t v = Peek(count);
    Skip(count);
    return v;
  }
  bool Overrun() const { return pos_ > 8 * size_; }
  std::size_t Position() const { return pos_; }
  void SetPosition(std::size_t bit) { pos_ = bit; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A canonical Huffman code as a table indexed by the next MaxLength bits: each entry holds the
// code's length (bits 9 and up) and its symbol (bits 0 to 8); length 0 marks no code.
struct THuffman {
  std::vector<std::uint16_t> Table;
  unsigned MaxLength = 0;
};

bool Build(THuffman& code, const std::uint8_t* lengths, unsigned count) {
  unsigned perLength[16] = {};
  for (unsigned i = 0; i < count; ++i) {
    if (lengths[i] > 15) return false;
    ++perLength[lengths[i]];
  }
  perLength[0] = 0;
  code.MaxLength = 0;
  int left = 1;
  for (unsigned length = 1; length <= 15; ++length) {
    left = 2 * left - int(perLength[length]);
    if (left < 0) return false;  // more codes than bits allow
    if (perLength[length] != 0) code.MaxLength = length;
  }
  unsigned next[16] = {};
  for (unsigned length = 1, value = 0; length <= 15; ++length) {
    value = (value + perLength[length - 1]) << 1;
    next[length] = value;
  }
  code.Table.assign(std::size_t(1) << code.MaxLength, 0);
  for (unsigned symbol = 0; symbol < count; ++symbol) {
    const unsigned length = lengths[symbol];
    if (length == 0) continue;
    const unsigned value = next[length]++;
    unsigned reversed = 0;
    for (unsigned b = 0; b < length; ++b) reversed |= ((value >> b) & 1) << (length - 1 - b);
    for (std::size_t i = reversed; i < code.Table.size(); i += std::size_t(1) << length)
      code.Table[i] = std::uint16_t(length << 9 | symbol);
  }
  return true;
}

// The next symbol, or -1 where no code matches.
int Decode(TBitReader& bits, const THuffman& code) {
  if (code.MaxLength == 0) return -1;
  const std::uint16_t entry = code.Table[bits.Peek(code.MaxLength)];
  const unsigned length = entry >> 9;
  if (length == 0) return -1;
  bits.Skip(length);
  return entry & 511;
}

constexpr std::uint8_t kLengthExtraBits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint8_t kDistanceExtraBits[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                 4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists the lengths of the code-length code.
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

// Reads the two codes of a block with dynamic Huffman codes (BTYPE 2).
bool ReadDynamicCodes(TBitReader& bits, THuffman& literals, THuffman& distances) {
  const unsigned hlit = bits.Bits(5) + 257;
  const unsigned hdist = bits.Bits(5) + 1;
  const unsigned hclen = bits.Bits(4) + 4;
  std::uint8_t codeLengths[19] = {};
  for (unsigned i = 0; i < hclen; ++i)
    codeLengths[kCodeLengthOrder[i]] = std::uint8_t(bits.Bits(3));
  THuffman lengthCode;
  if (!Build(lengthCode, codeLengths, 19)) return false;
  std::uint8_t lengths[288 + 32] = {};
  for (unsigned i = 0; i < hlit + hdist;) {
    const int symbol = Decode(bits, lengthCode);
    if (symbol < 0 || bits.Overrun()) return false;
    if (symbol < 16) {
      lengths[i++] = std::uint8_t(symbol);
      continue;
    }
    unsigned repeat = 0;
    std::uint8_t value = 0;
    if (symbol == 16) {
      if (i == 0) return false;
      value = lengths[i - 1];
      repeat = 3 + bits.Bits(2);
    } else if (symbol == 17) {
      repeat = 3 + bits.Bits(3);
    } else {
      repeat = 11 + bits.Bits(7);
    }
    if (i + repeat > hlit + hdist) return false;
    std::fill(lengths + i, lengths + i + repeat, value);
    i += repeat;
  }
  return Build(literals, lengths, hlit) && Build(distances, lengths + hlit, hdist);
}

void FixedCodes(THuffman& literals, THuffman& distances) {
  std::uint8_t lengths[288];
  std::fill(lengths, lengths + 144, 8);
  std::fill(lengths + 144, lengths + 256, 9);
  std::fill(lengths + 256, lengths + 280, 7);
  std::fill(lengths + 280, lengths + 288, 8);
  Build(literals, lengths, 288);
  std::uint8_t distanceLengths[30];
  std::fill(distanceLengths, distanceLengths + 30, 5);
  Build(distances, distanceLengths, 30);
}

// Skips the symbols of a Huffman-coded block up to and including its end-of-block code.
bool SkipSymbols(TBitReader& bits, const THuffman& literals, const THuffman& distances) {
  for (;;) {
    const int symbol = Decode(bits, literals);
    if (symbol < 0 || bits.Overrun()) return false;
    if (symbol < 256) continue;
    if (symbol == 256) return true;
    if (symbol - 257 >= 29) return false;
    bits.Skip(kLengthExtraBits[symbol - 257]);
    const int distance = Decode(bits, distances);
    if (distance < 0 || distance >= 30) return false;
    bits.Skip(kDistanceExtraBits[distance]);
  }
}

}  // namespace

bool MakeNonFinal(std::vector<std::uint8_t>& Raw) {
  TBitReader bits(Raw.data(), Raw.size());
  THuffman literals, distances;
  for (;;) {
    const std::size_t header = bits.Position();
    const bool final = bits.Bits(1) != 0;
    const unsigned type = bits.Bits(2);
    if (type == 0) {
      // Stored block: LEN and NLEN on the next byte boundary, then LEN bytes.
      const std::size_t at = (bits.Position() + 7) / 8;
      if (at + 4 > Raw.size()) return false;
      const unsigned length = Raw[at] | unsigned(Raw[at + 1]) << 8;
      const unsigned inverse = Raw[at + 2] | unsigned(Raw[at + 3]) << 8;
      if ((length ^ inverse) != 0xFFFF) return false;
      bits.SetPosition(8 * (at + 4 + length));
    } else if (type == 1) {
      FixedCodes(literals, distances);
      if (!SkipSymbols(bits, literals, distances)) return false;
    } else if (type == 2) {
      if (!ReadDynamicCodes(bits, literals, distances)) return false;
      if (!SkipSymbols(bits, literals, distances)) return false;
    } else {
      return false;
    }
    if (bits.Overrun()) return false;
    if (!final) continue;
    const std::size_t end = bits.Position();
    if ((end + 7) / 8 != Raw.size()) return false;  // bytes after the final block
    Raw[header / 8] = std::uint8_t(Raw[header / 8] & ~(1u << (header % 8)));
    // An empty stored block: BFINAL 0 and BTYPE 00 in the three bits after the final block,
    // zeros up to the byte boundary, then LEN 0 and NLEN 0xFFFF.
    const std::size_t storedEnd = end + 3;
    Raw.resize((storedEnd + 7) / 8, 0);
    if (end % 8 != 0) Raw[end / 8] = std::uint8_t(Raw[end / 8] & ((1u << (end % 8)) - 1));
    for (std::size_t byte = end / 8 + (end % 8 != 0 ? 1 : 0); byte < Raw.size(); ++byte)
      Raw[byte] = 0;
    Raw.insert(Raw.end(), {0x00, 0x00, 0xFF, 0xFF});
    return true;
  }
}

void RunInParallel(std::size_t Count,
                   const std::function<void(std::size_t Job, std::size_t Worker)>& Work,
                   std::size_t Threads) {
  std::exception_ptr failure;
  std::mutex lock;
  std::atomic<std::size_t> next{0};
  auto serve = [&](std::size_t worker) {
    for (std::size_t i = next++; i < Count; i = next++) {
      try {
        Work(i, worker);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(lock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  const std::size_t threads = Threads == 0 ? Count : std::min(Threads, Count);
  std::vector<std::thread> helpers;
  helpers.reserve(threads > 0 ? threads - 1 : 0);
  for (std::size_t i = 1; i < threads; ++i) helpers.emplace_back(serve, i);
  serve(0);
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

namespace {

struct TZlibStream {
  z_stream Stream{};
  bool Open = false;
  ~TZlibStream() {
    if (Open) deflateEnd(&Stream);
  }
};

// The levels each kind of coder has.
constexpr int kLibdeflateLevels = 12;
constexpr int kZlibLevels = 9;

}  // namespace

struct TDeflater::TState {
  TCompressor Compressors[kLibdeflateLevels + 1];
  std::unique_ptr<TZlibStream> Zlib[kZlibLevels + 1];
  // Room for the output of one band: compressed here, then copied out at its size.
  std::vector<std::uint8_t> Room;

  libdeflate_compressor* Compressor(int level) {
    TCompressor& compressor = Compressors[std::clamp(level, 1, kLibdeflateLevels)];
    if (!compressor) compressor = NewCompressor(level);
    return compressor.get();
  }

  // zlib's filtered strategy at Level (1 to 9), raw deflate with a 32 KiB window; a sync flush
  // ends a band that another follows.
  std::vector<std::uint8_t> DeflateFiltered(const std::uint8_t* data, std::size_t size, int level,
                                            bool last) {
    level = std::clamp(level, 1, kZlibLevels);
    std::unique_ptr<TZlibStream>& z = Zlib[level];
    if (!z) {
      auto made = std::make_unique<TZlibStream>();
      if (deflateInit2(&made->Stream, level, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK)
        throw std::bad_alloc();
      made->Open = true;
      z = std::move(made);
    } else if (deflateReset(&z->Stream) != Z_OK) {
      throw std::bad_alloc();
    }
    // zlib counts in 32 bits: the input goes in pieces of a gigabyte, and the output into the
    // room, which grows when a piece does not fit.
    constexpr std::size_t kPiece = std::size_t(1) << 30;
    std::size_t written = 0;
    std::size_t done = 0;
    do {
      const std::size_t piece = std::min(kPiece, size - done);
      z->Stream.next_in = const_cast<Bytef*>(data + done);  // zlib does not write its input
      z->Stream.avail_in = uInt(piece);
      done += piece;
      const int flush = done < size ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
      do {
        const std::size_t room = std::min<std::size_t>(
            kPiece, std::max<std::size_t>(deflateBound(&z->Stream, uLong(piece)) + 64, 1 << 16));
        if (Room.size() < written + room) Room.resize(written + room);
        z->Stream.next_out = Room.data() + written;
        z->Stream.avail_out = uInt(room);
        if (deflate(&z->Stream, flush) == Z_STREAM_ERROR) throw std::bad_alloc();
        written += room - z->Stream.avail_out;
      } while (z->Stream.avail_out == 0);
    } while (done < size);
    return {Room.data(), Room.data() + written};
  }
};

TDeflater::TDeflater() : state_(std::make_unique<TState>()) {}
TDeflater::~TDeflater() = default;
TDeflater::TDeflater(TDeflater&&) noexcept = default;
TDeflater& TDeflater::operator=(TDeflater&&) noexcept = default;

std::vector<std::uint8_t> TDeflater::Deflate(const std::uint8_t* Data, std::size_t Size,
                                             TBandCoder Coder, bool Last) {
  if (!Coder.ZlibFiltered) {
    libdeflate_compressor* compressor = state_->Compressor(Coder.Level);
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor, Size);
    if (state_->Room.size() < bound) state_->Room.resize(bound);
    const std::size_t size =
        libdeflate_deflate_compress(compressor, Data, Size, state_->Room.data(), bound);
    // Room for the empty stored block that MakeNonFinal adds.
    std::vector<std::uint8_t> part;
    part.reserve(size + 6);
    part.assign(state_->Room.data(), state_->Room.data() + size);
    if (!part.empty() && (Last || MakeNonFinal(part))) return part;
  }
  // The filtered strategy, or a libdeflate stream that the reader above could not end early.
  return state_->DeflateFiltered(Data, Size, Coder.ZlibFiltered ? Coder.Level : 6, Last);
}

std::vector<std::uint8_t> DeflateBand(const std::uint8_t* Data, std::size_t Size, TBandCoder Coder,
                                      bool Last) {
  return TDeflater().Deflate(Data, Size, Coder, Last);
}

std::vector<std::uint8_t> JoinZlib(const std::vector<std::vector<std::uint8_t>>& Parts,
                                   std::uint32_t Adler, int Level) {
  // zlib header: deflate with a 32 KiB window (CMF 0x78), FLEVEL as libdeflate sets it, and
  // FCHECK making the 16-bit value a multiple of 31.
  const unsigned level = unsigned(Level < 2 ? 0 : Level < 6 ? 1 : Level == 6 ? 2 : 3);
  unsigned flags = level << 6;
  flags += (31 - (0x78 * 256 + flags) % 31) % 31;
  std::vector<std::uint8_t> stream = {0x78, std::uint8_t(flags)};
  std::size_t total = stream.size() + 4;
  for (const auto& part : Parts) total += part.size();
  stream.reserve(total);
  for (const auto& part : Parts) stream.insert(stream.end(), part.begin(), part.end());
  // ADLER32, most significant byte first.
  for (const int shift : {24, 16, 8, 0}) stream.push_back(std::uint8_t(Adler >> shift));
  return stream;
}

std::uint32_t CombineAdler32(std::uint32_t First, std::uint32_t Second, std::size_t SecondSize) {
  return std::uint32_t(adler32_combine(First, Second, z_off_t(SecondSize)));
}

std::vector<std::uint8_t> CompressZlib(const std::vector<std::uint8_t>& Data,
                                       const std::vector<std::size_t>& BandStarts, int Level) {
  const std::size_t bands = std::max<std::size_t>(1, BandStarts.size());
  if (bands > 1) {
    std::vector<std::vector<std::uint8_t>> parts(bands);
    std::vector<TDeflater> deflaters(bands);
    RunInParallel(bands, [&](std::size_t band, std::size_t worker) {
      const std::size_t begin = BandStarts[band];
      const std::size_t end = band + 1 < bands ? BandStarts[band + 1] : Data.size();
      parts[band] = deflaters[worker].Deflate(Data.data() + begin, end - begin, {false, Level},
                                              band + 1 == bands);
    });
    return JoinZlib(parts, std::uint32_t(libdeflate_adler32(1, Data.data(), Data.size())), Level);
  }
  // One band: the whole buffer in one call.
  const TCompressor compressor = NewCompressor(Level);
  std::vector<std::uint8_t> stream(libdeflate_zlib_compress_bound(compressor.get(), Data.size()));
  stream.resize(libdeflate_zlib_compress(compressor.get(), Data.data(), Data.size(), stream.data(),
                                         stream.size()));
  return stream;
}

}  // namespace snapdeck
