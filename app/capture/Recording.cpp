// The recording loop and its encoder thread. Frames are grabbed into a few bitmaps that take
// turns: the loop grabs into a free one and queues it, the encoder thread writes the queued
// ones in order and frees them. No more frames than the bitmaps are ever held.

#include "app/capture/Recording.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "desktop/CursorDrawing.h"
#include "gif/GIFAnimation.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"

namespace snapdeck {

namespace {

// Bitmaps that take turns: one being grabbed, the others queued or being written.
constexpr int kFrameBuffers = 3;

struct TFrameBuffer {
  TBitmap Grab;       // the screen's pixels, in its format
  TBitmap Converted;  // 32 bits a pixel, where the screen has another format
  std::int64_t TimeMs = 0;
};

// The rows of 32-bit pixels of a bitmap of that format: the first row and the distance
// between rows.
std::pair<const std::uint8_t*, std::ptrdiff_t> Rows(const TBitmap& Bitmap) {
  const std::uint8_t* first = Bitmap.ScanLine(0).data();
  const std::ptrdiff_t stride = Bitmap.Height() > 1
                                    ? Bitmap.ScanLine(1).data() - first
                                    : static_cast<std::ptrdiff_t>(Bitmap.RowStride());
  return {first, stride};
}

// The encoder thread: takes queued buffers and gives them to the writer in order. A failure
// (a write that fails: the disk is full) is kept for the loop, which asks Failed() each tick.
class TFrameEncoder {
 public:
  explicit TFrameEncoder(TGIFAnimationWriter& Writer) : writer_(Writer) {
    for (auto& buffer : buffers_) free_.push_back(&buffer);
    thread_ = std::thread([this] { Run(); });
  }
  ~TFrameEncoder() { Close(); }
  TFrameEncoder(const TFrameEncoder&) = delete;
  TFrameEncoder& operator=(const TFrameEncoder&) = delete;

  // A buffer to grab into, once one is free; null when none is within Patience (the encoder
  // is behind).
  TFrameBuffer* Free(std::chrono::milliseconds Patience) {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, Patience, [this] { return !free_.empty(); })) return nullptr;
    TFrameBuffer* buffer = free_.back();
    free_.pop_back();
    return buffer;
  }
  // Gives back a buffer taken with Free without queueing it.
  void Return(TFrameBuffer* Buffer) {
    {
      const std::lock_guard lock(mutex_);
      free_.push_back(Buffer);
    }
    freed_.notify_one();
  }
  void Queue(TFrameBuffer* Buffer) {
    {
      const std::lock_guard lock(mutex_);
      queued_.push_back(Buffer);
    }
    wake_.notify_one();
  }
  bool Failed() {
    const std::lock_guard lock(mutex_);
    return failure_ != nullptr;
  }
  // Writes what is queued and ends the thread; raises the failure of a write.
  void Finish() {
    Close();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void Close() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  void Run() {
    while (true) {
      TFrameBuffer* buffer = nullptr;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return closing_ || !queued_.empty(); });
        if (queued_.empty() || failure_) return;
        buffer = queued_.front();
        queued_.pop_front();
      }
      try {
        const TBitmap& pixels =
            buffer->Grab.BitsPerPixel() == 32 ? buffer->Grab : buffer->Converted;
        const auto [rows, stride] = Rows(pixels);
        writer_.AddFrame(rows, stride, buffer->TimeMs);
      } catch (...) {
        const std::lock_guard lock(mutex_);
        failure_ = std::current_exception();
        queued_.clear();
      }
      Return(buffer);
    }
  }

  TGIFAnimationWriter& writer_;
  std::array<TFrameBuffer, kFrameBuffers> buffers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable freed_;
  std::vector<TFrameBuffer*> free_;
  std::deque<TFrameBuffer*> queued_;
  bool closing_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

struct TFailure {
  std::string Text;
};

// The finishing of the recording that runs (null when none runs) and its summary once it is
// done. The toolkit may ask for it from a thread of its own while the loop comes to its end:
// whoever comes first finishes the file under the lock, and the other gets the same summary.
std::mutex gFinishLock;
std::function<TRecordSummary()>* gFinishNow = nullptr;
std::optional<TRecordSummary> gFinished;

// Runs the finishing once; its failure goes on to the caller.
std::optional<TRecordSummary> FinishOnce() {
  const std::lock_guard lock(gFinishLock);
  if (gFinished || gFinishNow == nullptr) return gFinished;
  const std::function<TRecordSummary()> finish = std::move(*gFinishNow);
  gFinishNow = nullptr;
  gFinished = finish();
  return gFinished;
}

// Makes Finish the recording's finishing for as long as it lives; after it no recording runs.
class TFinishNow {
 public:
  explicit TFinishNow(std::function<TRecordSummary()> Finish) : finish_(std::move(Finish)) {
    const std::lock_guard lock(gFinishLock);
    gFinishNow = &finish_;
    gFinished.reset();
  }
  ~TFinishNow() {
    const std::lock_guard lock(gFinishLock);
    gFinishNow = nullptr;
    gFinished.reset();
  }
  TFinishNow(const TFinishNow&) = delete;
  TFinishNow& operator=(const TFinishNow&) = delete;

 private:
  std::function<TRecordSummary()> finish_;
};

// The rectangle of the recording, before anything is grabbed.
TRect RecordedRectangle(const TCaptureRequest& Request, const TCommandBackend& Backend,
                        IRecordHost& Host) {
  if (Request.Kind != ckSelect) return CommandRectangle(Request, Backend);
  const auto selected = Host.Select(PrimaryMonitor(*Backend.Screen));
  if (!selected) return {};
  return *selected;
}

// Runs Step, a write of the file: its failure says which file.
template <class Fn>
void Finishing(const std::string& File, Fn&& Step) {
  try {
    Step();
  } catch (const std::exception& e) {
    throw TFailure{"cannot write " + File + ": " + e.what()};
  }
}

std::string Seconds(std::int64_t Ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(Ms) / 1000.0);
  return text;
}

}  // namespace

TRecordOutcome RunRecording(const TCaptureRequest& Request, const TRecordSettings& Settings,
                            const TCommandBackend& Backend, IRecordHost& Host) {
  TRecordOutcome outcome;
  try {
    if (Backend.Screen->Device() == nullptr) throw TFailure{"the screen cannot be read"};
    // The file is made (as a temporary beside it) first, so that a folder that cannot be
    // written is refused before anything is recorded.
    TFileStream stream(Request.File, fmCreate);
    if (Request.DelayMs > 0 && Host.WaitUntil(Host.NowMs() + Request.DelayMs))
      throw TFailure{"the recording was stopped before it began"};
    const TRect rect = RecordedRectangle(Request, Backend, Host);
    if (rect.IsEmpty()) return {kExitCancelled, {}, false, {}};
    TGIFAnimationWriter writer(stream, rect.Width(), rect.Height());
    TRecordSummary& summary = outcome.Summary;
    bool lost = false;
    std::int64_t endMs = -1;  // the file's end; -1: when it is finished
    TFrameEncoder encoder(writer);
    const std::int64_t start = Host.NowMs();
    const TFinishNow finishNow([&] {
      encoder.Finish();
      if (summary.Frames == 0)
        throw TFailure{lost ? "the screen could not be read" : "no frame was recorded"};
      writer.Finish(endMs >= 0 ? endMs : Host.NowMs() - start);
      stream.Commit();
      TRecordSummary done = summary;
      done.DurationMs = writer.Stats().DurationTicks * 10;
      done.Bytes = writer.Stats().Bytes;
      return done;
    });
    std::int64_t reported = -1;
    for (std::int64_t tick = 0;; ++tick) {
      const std::int64_t at = tick * 1000 / Settings.Fps;
      const std::int64_t next = (tick + 1) * 1000 / Settings.Fps;
      if (Settings.DurationMs > 0 && at >= Settings.DurationMs) {
        endMs = Settings.DurationMs;
        break;
      }
      if (Host.WaitUntil(start + at)) {
        endMs = Host.NowMs() - start;
        if (Settings.DurationMs > 0) endMs = std::min(endMs, Settings.DurationMs);
        break;
      }
      if (encoder.Failed()) break;
      const std::int64_t now = Host.NowMs() - start;
      // Told once the first frame is in, then about once a second.
      if (reported >= 0 && now - reported >= 1000) {
        reported = now - now % 1000;
        Host.Recording(rect, now);
      }
      // A grab that would come at or after the next tick's time is dropped; so is one for
      // which the encoder frees no buffer before then.
      TFrameBuffer* buffer =
          now >= next ? nullptr : encoder.Free(std::chrono::milliseconds(next - now));
      if (buffer == nullptr) {
        ++summary.Dropped;
        continue;
      }
      buffer->Grab.SetSize(rect.Width(), rect.Height());
      if (!Backend.Screen->CopyRect(rect.Left, rect.Top, rect.Width(), rect.Height(),
                                    buffer->Grab)) {
        encoder.Return(buffer);
        lost = true;
        endMs = now;
        break;
      }
      if (Request.Pointer && Backend.Pointer != nullptr) {
        if (const auto cursor = Backend.Pointer->CursorImage())
          DrawCursor(buffer->Grab, rect.TopLeft(), *cursor);
      }
      if (buffer->Grab.BitsPerPixel() != 32) {
        buffer->Converted.ImportFrom(&buffer->Grab);
        buffer->Converted.SetPixelFormat(pf32bit);
      }
      buffer->TimeMs = at;
      encoder.Queue(buffer);
      if (++summary.Frames == 1) {
        Host.Recording(rect, 0);
        reported = 0;
      }
    }
    std::optional<TRecordSummary> done;
    Finishing(Request.File, [&] { done = FinishOnce(); });
    outcome.Summary = *done;
    outcome.Written = true;
    if (lost) {
      outcome.Error = "the display went away: " + SummaryText(outcome.Summary, Request.File);
      return outcome;
    }
    outcome.Status = kExitWritten;
    return outcome;
  } catch (const TFailure& failure) {
    outcome.Error = failure.Text;
  } catch (const std::exception& e) {
    outcome.Error = e.what();
  }
  outcome.Status = kExitFailed;
  outcome.Written = false;
  return outcome;
}

std::optional<TRecordSummary> FinishRecordingNow() {
  try {
    return FinishOnce();
  } catch (...) {
    return std::nullopt;
  }
}

std::string FrameRateText(int Fps) {
  const int shortest = 100 / Fps;
  if (100 % Fps == 0) return "frames " + std::to_string(shortest) + " hundredths of a second apart";
  return "frames " + std::to_string(shortest) + " or " + std::to_string(shortest + 1) +
         " hundredths of a second apart, " + std::to_string(Fps) + " fps on average";
}

std::string SummaryText(const TRecordSummary& Summary, const std::string& File) {
  char size[32];
  std::snprintf(size, sizeof size, "%.2f MB", static_cast<double>(Summary.Bytes) / 1e6);
  return "recorded " + Seconds(Summary.DurationMs) + " into " + File + ": " +
         std::to_string(Summary.Frames) + " frames (" + std::to_string(Summary.Dropped) +
         " dropped), " + size;
}

}  // namespace snapdeck
