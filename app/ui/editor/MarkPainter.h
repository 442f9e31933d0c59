#pragma once
// Draws the marks of the editor over a capture with QPainter, antialiased: into a picture of
// the whole kept part, into the part of it that a change touched, and back into a bitmap of
// the capture's own pixel layout for the writers.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/markup/Mark.h"
#include "platform/Geometry.h"

namespace snapdeck {

class TBitmap;

// The font of text marks and counter badges at a size in pixels.
QFont MarkFont(int PixelSize);

// The size the text takes as a text mark draws it (without its padding).
TPoint MeasureMarkText(const std::string& Text, int FontSize);

// Draws one mark that needs no pixels of the picture (every kind but blur and pixelate);
// Painter is set to the capture's coordinates.
void PaintMark(QPainter& Painter, const Mark& M);

// The capture's pixels of a rectangle (within the capture) as a 32-bit picture.
using BaseArea = std::function<QImage(const TRect& Area)>;
// The areas of a 32-bit picture of the whole capture.
BaseArea AreasOf(const QImage& Base);
// The areas of the capture itself, which must outlive the function: read from its rows where
// they are 32-bit words, else from one 32-bit copy of it.
BaseArea AreasOf(const TBitmap& Capture);

// The picture of the kept part Crop of the capture with Marks drawn over it, first to last; a
// blur or a pixelation fills its box from what lies around it at that point.
QImage RenderMarks(const BaseArea& Base, const std::vector<Mark>& Marks, const TRect& Crop);
inline QImage RenderMarks(const QImage& Base, const std::vector<Mark>& Marks, const TRect& Crop) {
  return RenderMarks(AreasOf(Base), Marks, Crop);
}

// Draws Area (capture coordinates) of Composite, the picture RenderMarks made for Crop,
// anew from the capture and the marks: what a change of the marks in Area asks for. The area
// grows as far as a redaction that it touches needs (its box and the colours around it), and
// the area drawn is returned. Leaves out the mark Skip, which the caller draws on top itself.
TRect RenderArea(QImage& Composite, const BaseArea& Base, const std::vector<Mark>& Marks,
                 const TRect& Crop, TRect Area, std::optional<std::uint32_t> Skip = std::nullopt);
inline TRect RenderArea(QImage& Composite, const QImage& Base, const std::vector<Mark>& Marks,
                        const TRect& Crop, TRect Area,
                        std::optional<std::uint32_t> Skip = std::nullopt) {
  return RenderArea(Composite, AreasOf(Base), Marks, Crop, Area, Skip);
}

// The bitmap the writers get for the edited picture, in Capture's pixel layout (its device or
// DIB format, its palette): Capture itself (shared) when nothing changed and nothing is cut
// off; Capture with the Changed areas (capture coordinates) taken from Composite when nothing
// is cut off; else Composite, the picture of Crop.
std::unique_ptr<TBitmap> MarkedBitmap(const TBitmap& Capture, const QImage& Composite,
                                      const TRect& Crop, const std::vector<TRect>& Changed);

}  // namespace snapdeck
