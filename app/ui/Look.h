#pragma once
// The fixed look of both windows: the two system colours the windows use and the font of their
// controls. The colours are fixed rather than taken from Qt's style, because clBtnFace shows
// in the overlay wherever the frozen picture ends, and so lands in captures.

#include <QColor>
#include <QFont>

namespace snapdeck {

inline const QColor clBtnFace{240, 240, 240};
inline const QColor clInfoBk{255, 255, 225};

// A narrow sans-serif face, small enough that "Key combination to capture" fits its 129 pixels.
inline constexpr const char* ControlFontFamily = "DejaVu Sans Condensed";
inline constexpr int ControlFontPixelSize = 10;

inline QFont ControlFont() {
  QFont font(ControlFontFamily);
  font.setPixelSize(ControlFontPixelSize);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace snapdeck
