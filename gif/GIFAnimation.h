#pragma once
// The animation front of the GIF encoder: a writer that takes the frames of a screen recording
// one at a time and puts each on the stream as it comes, so that no frame is kept and a stream
// that cannot take one fails at once. Each frame becomes the smallest rectangle that holds what
// changed, unchanged pixels inside it transparent; a frame in which nothing changed only lengthens
// the delay of the one before.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace snapdeck {

class TStream;

// Raised by a call after Finish or after a failure.
inline constexpr const char* kSAnimationClosed = "The animation takes no more frames";

// What the writer has done so far.
struct TGIFAnimationStats {
  std::int64_t FramesAdded = 0;      // frames given to AddFrame
  std::int64_t FramesWritten = 0;    // image blocks written for them
  std::int64_t FramesUnchanged = 0;  // frames with no change, merged into the one before
  std::int64_t LocalTables = 0;      // frames written with a colour table of their own
  std::int64_t ReducedFrames = 0;    // frames of more than 255 new colours, reduced to a palette
  std::int64_t GlobalColors = 0;     // entries of the global colour table in use
  std::int64_t DurationTicks = 0;    // the delays written, in hundredths of a second
  std::int64_t Bytes = 0;            // bytes written to the stream
};

class TGIFAnimationWriter {
 public:
  // The shortest delay the writer gives a frame, in hundredths of a second: decoders show
  // frames of a shorter delay for a tenth of a second instead.
  static constexpr std::int64_t MinDelay = 2;
  // The longest delay a graphic control extension holds.
  static constexpr std::int64_t MaxDelay = 65535;

  // Writes the header, the logical screen of Width x Height and the loop extension to Stream,
  // which must be able to seek: the global colour table fills up while frames come and is
  // written into its place by Finish. Sides outside 1..65535 raise GIFException
  // kSImageTooLarge before anything is written.
  TGIFAnimationWriter(TStream& Stream, int Width, int Height);
  ~TGIFAnimationWriter();
  TGIFAnimationWriter(const TGIFAnimationWriter&) = delete;
  TGIFAnimationWriter& operator=(const TGIFAnimationWriter&) = delete;

  // A frame shown from TimeMs (milliseconds from any fixed start) on: Height rows of Width
  // pixels of 4 bytes (blue, green, red and one byte that is ignored), Stride bytes apart.
  // Times are rounded to hundredths; a frame less than MinDelay after the frame before starts
  // that much later. A changed frame is written at once and the delay of the frame before set
  // in its place; a failed write raises the stream's exception, after which the writer takes
  // no more frames.
  void AddFrame(const std::uint8_t* Pixels, std::ptrdiff_t Stride, std::int64_t TimeMs);
  // Writes the last frame, shown until EndTimeMs (at least MinDelay), the trailer and the
  // global colour table. The writer takes no more frames after it. Without any frame it
  // raises GIFException kSImageEmpty and the stream holds no finished file.
  void Finish(std::int64_t EndTimeMs);

  const TGIFAnimationStats& Stats() const;

 private:
  struct TState;
  std::unique_ptr<TState> State;
};

}  // namespace snapdeck
