// The graphic base: file I/O through the stream operations, and the two notifications.

#include "platform/Graphic.h"

#include "platform/FileStream.h"

namespace snapdeck {

void TGraphic::SetPalette(const TPalette&) {}

void TGraphic::SetTransparent(bool Value) {
  if (Value == transparent_) return;
  transparent_ = Value;
  Changed(*this);
}

void TGraphic::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, fmOpenRead);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& FileName) {
  WriteFileSafely(FileName, [this](TStream& s) { SaveToStream(s); });
}

void TGraphic::Changed(TObject& Sender) {
  modified_ = true;
  if (OnChange) OnChange(Sender);
}

void TGraphic::Progress(TObject& Sender, TProgressStage Stage, std::uint8_t PercentDone,
                        bool RedrawNow, const TRect& R, const std::string& Msg) {
  if (OnProgress) OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

}  // namespace snapdeck
