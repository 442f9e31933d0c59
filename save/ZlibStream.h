#pragma once
// One zlib stream (RFC 1950) over a buffer, compressed by libdeflate in bands on several
// threads: each band is a deflate stream of its own whose final block is made non-final and
// closed by an empty stored block, so that the bands joined are one deflate stream. Matches
// do not reach back across a band's start, which costs a few bytes a band.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace snapdeck {

// How one band of a stream is compressed: by libdeflate at Level (1 to 12), or by zlib at Level
// (1 to 9) with the filtered strategy, which keeps few of the short matches that cost more than
// they save in the residues of photographs.
struct TBandCoder {
  bool ZlibFiltered = false;
  int Level = 7;
  friend bool operator==(const TBandCoder&, const TBandCoder&) = default;
};

// The coders of one thread, made when first asked for and kept for its next bands: a save
// then touches a compressor's tables and its output room once a thread, not once a band.
class TDeflater {
 public:
  TDeflater();
  ~TDeflater();
  TDeflater(TDeflater&&) noexcept;
  TDeflater& operator=(TDeflater&&) noexcept;

  // Data as a raw deflate stream that another can follow: unless Last, it has no final block
  // and ends on a byte (an empty stored block after its last), as a zlib sync flush ends.
  // Raises std::bad_alloc when memory runs out.
  std::vector<std::uint8_t> Deflate(const std::uint8_t* Data, std::size_t Size, TBandCoder Coder,
                                    bool Last);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// TDeflater::Deflate with coders of its own, for a single band.
std::vector<std::uint8_t> DeflateBand(const std::uint8_t* Data, std::size_t Size, TBandCoder Coder,
                                      bool Last);

// The zlib stream of Parts, made by DeflateBand in order (the last with Last), over data whose
// Adler-32 is Adler; Level is what the header's FLEVEL tells (libdeflate's scale).
std::vector<std::uint8_t> JoinZlib(const std::vector<std::vector<std::uint8_t>>& Parts,
                                   std::uint32_t Adler, int Level);

// The Adler-32 of two buffers one after the other, from the checksum of each and the size of
// the second.
std::uint32_t CombineAdler32(std::uint32_t First, std::uint32_t Second, std::size_t SecondSize);

// The zlib stream of Data at libdeflate's Level (1 to 12). BandStarts are the offsets where
// bands begin, ascending, the first 0; one band (or none given) compresses in one call on
// this thread. Raises std::bad_alloc when memory runs out.
std::vector<std::uint8_t> CompressZlib(const std::vector<std::uint8_t>& Data,
                                       const std::vector<std::size_t>& BandStarts, int Level);

// Makes the deflate stream Raw, as libdeflate writes it, end without its final flag and with
// an empty stored block, so that another deflate stream can follow it. False when Raw is not
// a deflate stream this reader understands (it is then unchanged in meaning, but unusable).
bool MakeNonFinal(std::vector<std::uint8_t>& Raw);

// Runs Work(0, worker) ... Work(Count - 1, worker) on Threads threads (this one included; 0:
// Count of them), each taking the next job when it is done with one, and waits for all; the
// first exception thrown by any is rethrown here. Worker numbers the thread that runs the job,
// from 0 (this one) to the number of threads less one, so that each can keep state of its own.
void RunInParallel(std::size_t Count,
                   const std::function<void(std::size_t Job, std::size_t Worker)>& Work,
                   std::size_t Threads = 0);

}  // namespace snapdeck
