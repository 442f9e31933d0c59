#pragma once
// Draws the marks of the editor over a capture with QPainter, antialiased: into a picture of
// the whole kept part, into the part of it that a change touched, and back into a bitmap of
// the capture's own pixel layout for the writers.

#include <QFont>
#include <QImage>
#include <QPainter>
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

// The picture of the kept part Crop of Base (a 32-bit picture of the whole capture) with
// Marks drawn over it, first to last; a blur or a pixelation fills its box from what lies
// around it at that point.
QImage RenderMarks(const QImage& Base, const std::vector<Mark>& Marks, const TRect& Crop);

// Draws Area (capture coordinates) of Composite, the picture RenderMarks made for Crop,
// anew from Base and the marks: what a change of the marks in Area asks for. The area grows
// as far as a redaction that it touches needs (its box and the colours around it), and the
// area drawn is returned. Leaves out the mark Skip, which the caller draws on top itself.
TRect RenderArea(QImage& Composite, const QImage& Base, const std::vector<Mark>& Marks,
                 const TRect& Crop, TRect Area, std::optional<std::uint32_t> Skip = std::nullopt);

// The bitmap the writers get for the edited picture: Capture itself (shared) when there are
// no marks and no crop; otherwise Composite's pixels in Capture's pixel layout (its device or
// DIB format, its palette).
std::unique_ptr<TBitmap> MarkedBitmap(const TBitmap& Capture, const QImage& Composite,
                                      bool Unchanged);

}  // namespace snapdeck
