#pragma once
// Progress reports around a long step of the GIF encoder: a start at 0 percent, then the step,
// then an end at 100 percent, or at 0 percent when a failure is passing on its way out.

#include "GIFImage.h"

namespace snapdeck {

template <class Step>
void RunWithProgress(TGIFImage& Image, TObject& Sender, const char* Message, Step&& Body) {
  Image.ReportProgress(Sender, psStarting, 0, 100, Message);
  try {
    Body();
  } catch (...) {
    Image.ReportProgress(Sender, psEnding, 0, 100, Message);
    throw;
  }
  Image.ReportProgress(Sender, psEnding, 100, 100, Message);
}

}  // namespace snapdeck
