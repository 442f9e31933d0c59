#pragma once
// TGraphic, the base of every picture kind (bitmap, GIF image, ...): size, emptiness, stream
// and file I/O, and the two notifications a graphic raises, a change event and a progress
// event for long operations.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Palette.h"

namespace snapdeck {

class TStream;

enum TProgressStage : std::uint8_t {
  psStarting = 0,
  psRunning = 1,
  psEnding = 2,
};

// Sender, stage, percentage (0..100), whether to redraw now, the rectangle that changed and a
// message such as "Converting...".
using TProgressEvent =
    std::function<void(TObject& Sender, TProgressStage Stage, std::uint8_t PercentDone,
                       bool RedrawNow, const TRect& R, const std::string& Msg)>;
using TNotifyEvent = std::function<void(TObject& Sender)>;

class TGraphic : public TPersistent {
 public:
  std::string ClassName() const override { return "TGraphic"; }

  // A graphic that holds no image.
  virtual bool Empty() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int Value) = 0;
  virtual void SetHeight(int Value) = 0;

  // The logical palette (empty: none) and its setter; the base has none and ignores it.
  virtual TPalette Palette() const { return {}; }
  virtual void SetPalette(const TPalette& Value);
  virtual bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool Value);

  virtual void LoadFromStream(TStream& Stream) = 0;
  // Writes the graphic from the stream's position on. Not const: writing may update fields
  // that describe the written form.
  virtual void SaveToStream(TStream& Stream) = 0;
  // Reads the named file through LoadFromStream.
  virtual void LoadFromFile(const std::string& FileName);
  // Saves through SaveToStream into a safely written file (WriteFileSafely): a failure leaves
  // the target as it was.
  virtual void SaveToFile(const std::string& FileName);

  // Notifications; neither needs to be set.
  TNotifyEvent OnChange;
  TProgressEvent OnProgress;
  bool Modified() const { return modified_; }
  void SetModified(bool Value) { modified_ = Value; }

 protected:
  // Marks the graphic modified and raises OnChange.
  virtual void Changed(TObject& Sender);
  // Raises OnProgress when it is set.
  void Progress(TObject& Sender, TProgressStage Stage, std::uint8_t PercentDone, bool RedrawNow,
                const TRect& R, const std::string& Msg);

 private:
  bool transparent_ = false;
  bool modified_ = false;
};

}  // namespace snapdeck
