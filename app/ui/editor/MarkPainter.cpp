// The look of each kind of mark, the redraw of a changed area, and the way back from the
// 32-bit picture to the capture's own pixels.

#include "app/ui/editor/MarkPainter.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/markup/Redaction.h"
#include "app/ui/BitmapView.h"
#include "platform/Bitmap.h"

namespace snapdeck {

namespace {

QRect ToQRect(const TRect& R) {
  return {R.Left, R.Top, R.Width(), R.Height()};
}

TRect Intersection(const TRect& A, const TRect& B) {
  const TRect r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                std::min(A.Bottom, B.Bottom)};
  return r.IsEmpty() ? TRect{} : r;
}

bool Intersects(const TRect& A, const TRect& B) {
  return !Intersection(A, B).IsEmpty();
}

TRect Inflated(const TRect& R, int By) {
  return {R.Left - By, R.Top - By, R.Right + By, R.Bottom + By};
}

bool IsRedaction(const Mark& M) {
  return M.Kind == mkBlur || M.Kind == mkPixelate;
}

// Black on light colours, white on dark ones.
QColor Contrast(const QColor& C) {
  const int luma = (C.red() * 299 + C.green() * 587 + C.blue() * 114) / 1000;
  return luma > 150 ? QColor(0, 0, 0) : QColor(255, 255, 255);
}

// Where a stroke of Width runs through point P: pixel centres for odd widths, pixel corners
// for even ones, so that a straight stroke of a whole width covers whole pixels.
QPointF StrokePoint(TPoint P, int Width) {
  const double shift = Width % 2 == 1 ? 0.5 : 0.0;
  return {P.X + shift, P.Y + shift};
}

QPainterPath PathOf(const Mark& M, int Width) {
  QPainterPath path(StrokePoint(M.Points.front(), Width));
  for (std::size_t i = 1; i < M.Points.size(); ++i) path.lineTo(StrokePoint(M.Points[i], Width));
  if (M.Points.size() == 1) path.lineTo(StrokePoint(M.Points.front(), Width));
  return path;
}

QStringList LinesOf(const std::string& Text) {
  return QString::fromStdString(Text).split(QLatin1Char('\n'));
}

void PaintArrow(QPainter& P, const Mark& M, const QColor& Colour, int Width) {
  const QPointF a = StrokePoint(M.Points.front(), Width);
  const QPointF b = StrokePoint(M.Points.back(), Width);
  const QPointF d = b - a;
  const double length = std::hypot(d.x(), d.y());
  const double head = ArrowHeadLength(Width);
  P.setPen(QPen(Colour, Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (length < 1) {
    P.drawPoint(a);
    return;
  }
  const QPointF unit = d / length;
  const QPointF normal(-unit.y(), unit.x());
  const QPointF base = b - unit * std::min(head, length);
  const QPointF wing1 = base + normal * (head / 2);
  const QPointF wing2 = base - normal * (head / 2);
  if (M.Style.Filled) {
    // The shaft stops inside the head, so that the tip stays sharp.
    P.drawLine(a, b - unit * std::min(head * 0.8, length));
    P.setPen(Qt::NoPen);
    P.setBrush(Colour);
    const QPointF head3[] = {b, wing1, wing2};
    P.drawPolygon(head3, 3);
    P.setBrush(Qt::NoBrush);
  } else {
    P.drawLine(a, b);
    const QPointF open[] = {wing1, b, wing2};
    P.drawPolyline(open, 3);
  }
}

void PaintBox(QPainter& P, const Mark& M, const QColor& Colour, int Width) {
  const TRect box = ShapeBox(M);
  if (box.IsEmpty()) return;
  if (M.Style.Filled || 2 * Width >= std::min(box.Width(), box.Height())) {
    P.fillRect(ToQRect(box), Colour);
    return;
  }
  // The frame is the Width pixels just inside the box, as four bands.
  P.fillRect(QRect(box.Left, box.Top, box.Width(), Width), Colour);
  P.fillRect(QRect(box.Left, box.Bottom - Width, box.Width(), Width), Colour);
  P.fillRect(QRect(box.Left, box.Top + Width, Width, box.Height() - 2 * Width), Colour);
  P.fillRect(QRect(box.Right - Width, box.Top + Width, Width, box.Height() - 2 * Width), Colour);
}

void PaintEllipse(QPainter& P, const Mark& M, const QColor& Colour, int Width) {
  const QRectF box = ToQRect(ShapeBox(M));
  if (box.isEmpty()) return;
  if (M.Style.Filled) {
    P.setPen(Qt::NoPen);
    P.setBrush(Colour);
    P.drawEllipse(box);
    P.setBrush(Qt::NoBrush);
    return;
  }
  P.setPen(QPen(Colour, Width));
  const double inset = Width / 2.0;
  P.drawEllipse(box.adjusted(inset, inset, -inset, -inset));
}

void PaintText(QPainter& P, const Mark& M, const QColor& Colour) {
  const QFont font = MarkFont(M.Style.FontSize);
  const QFontMetrics metrics(font);
  const TPoint at = M.Points.front();
  const QStringList lines = LinesOf(M.Text);
  const QColor contrast = Contrast(Colour);
  if (M.Style.Backing == tbSolid) {
    const int pad = TextPadding(M.Style.FontSize);
    P.fillRect(QRect(at.X - pad, at.Y - pad, M.Extent.X + 2 * pad, M.Extent.Y + 2 * pad), Colour);
    P.setFont(font);
    P.setPen(contrast);
    for (qsizetype i = 0; i < lines.size(); ++i) {
      P.drawText(QPointF(at.X, at.Y + metrics.ascent() + double(i) * metrics.lineSpacing()),
                 lines[i]);
    }
    return;
  }
  QPainterPath path;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    path.addText(QPointF(at.X, at.Y + metrics.ascent() + double(i) * metrics.lineSpacing()), font,
                 lines[i]);
  }
  P.setPen(QPen(contrast, std::max(2, M.Style.FontSize / 6), Qt::SolidLine, Qt::RoundCap,
                Qt::RoundJoin));
  P.setBrush(Qt::NoBrush);
  P.drawPath(path);
  P.fillPath(path, Colour);
}

void PaintCounter(QPainter& P, const Mark& M, const QColor& Colour) {
  const TPoint c = M.Points.front();
  const int r = CounterRadius(M.Style.FontSize);
  const QColor contrast = Contrast(Colour);
  P.setPen(QPen(contrast, 2));
  P.setBrush(Colour);
  P.drawEllipse(QRectF(c.X - r + 1, c.Y - r + 1, 2 * r - 2, 2 * r - 2));
  P.setBrush(Qt::NoBrush);
  P.setFont(MarkFont(M.Style.FontSize));
  P.setPen(contrast);
  P.drawText(QRect(c.X - r, c.Y - r, 2 * r, 2 * r), Qt::AlignCenter, QString::number(M.Number));
}

// Draws Marks (but Skip) into Target, the picture of the rectangle Frame of the capture.
void DrawMarks(QImage& Target, const std::vector<Mark>& Marks, const TRect& Frame,
               std::optional<std::uint32_t> Skip) {
  QPainter painter;
  const auto begin = [&] {
    painter.begin(&Target);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(-Frame.Left, -Frame.Top);
  };
  begin();
  for (const Mark& m : Marks) {
    if (m.Id == Skip || m.Points.empty() || !Intersects(CoveredArea(m), Frame)) continue;
    if (!IsRedaction(m)) {
      PaintMark(painter, m);
      continue;
    }
    // The fill reads the picture as it is at this point of the list.
    painter.end();
    const TRect box = ShapeBox(m);
    const PixelRows32 rows{Target.bits(), Target.width(), Target.height(),
                           static_cast<std::size_t>(Target.bytesPerLine())};
    Redact(rows,
           {box.Left - Frame.Left, box.Top - Frame.Top, box.Right - Frame.Left,
            box.Bottom - Frame.Top},
           m.Kind == mkBlur ? rkBlur : rkPixelate, 4 * std::max(1, m.Style.Width), 0xFF);
    begin();
  }
}

bool IsRgb32(const TDeviceFormat& Layout) {
  return Layout.BitsPerPixel == 32 && Layout.RedMask == 0x00FF0000 &&
         Layout.GreenMask == 0x0000FF00 && Layout.BlueMask == 0x000000FF && !Layout.HasPalette;
}

}  // namespace

QFont MarkFont(int PixelSize) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(std::max(4, PixelSize));
  font.setBold(true);
  return font;
}

TPoint MeasureMarkText(const std::string& Text, int FontSize) {
  const QFontMetrics metrics(MarkFont(FontSize));
  const QStringList lines = LinesOf(Text);
  int width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  const int height = metrics.height() + static_cast<int>(lines.size() - 1) * metrics.lineSpacing();
  return {std::max(width, FontSize / 2), height};
}

void PaintMark(QPainter& Painter, const Mark& M) {
  if (M.Points.empty()) return;
  const QColor colour = QColor::fromRgba(M.Style.Color);
  const int width = std::max(1, M.Style.Width);
  Painter.save();
  switch (M.Kind) {
    case mkArrow:
      PaintArrow(Painter, M, colour, width);
      break;
    case mkLine:
      Painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      Painter.drawLine(StrokePoint(M.Points.front(), width), StrokePoint(M.Points.back(), width));
      break;
    case mkRectangle:
      PaintBox(Painter, M, colour, width);
      break;
    case mkEllipse:
      PaintEllipse(Painter, M, colour, width);
      break;
    case mkPen:
      Painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      Painter.drawPath(PathOf(M, width));
      break;
    case mkHighlighter: {
      // Multiplied into the picture: white takes the marker's colour, dark text stays dark.
      const int wide = 4 * width;
      Painter.setCompositionMode(QPainter::CompositionMode_Multiply);
      Painter.setPen(QPen(colour, wide, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      Painter.drawPath(PathOf(M, wide));
      break;
    }
    case mkText:
      PaintText(Painter, M, colour);
      break;
    case mkCounter:
      PaintCounter(Painter, M, colour);
      break;
    case mkBlur:
    case mkPixelate:
      break;
  }
  Painter.restore();
}

BaseArea AreasOf(const QImage& Base) {
  return [&Base](const TRect& Area) {
    return Base.copy(ToQRect(Area)).convertToFormat(QImage::Format_RGB32);
  };
}

BaseArea AreasOf(const TBitmap& Capture) {
  if (!IsRgb32(Capture.PixelLayout())) {
    auto whole = std::make_shared<const QImage>(BitmapToQImage(Capture));
    return [whole](const TRect& Area) { return whole->copy(ToQRect(Area)); };
  }
  return [&Capture](const TRect& Area) {
    QImage part(Area.Width(), Area.Height(), QImage::Format_RGB32);
    const auto width = static_cast<std::size_t>(Area.Width());
    for (int y = 0; y < Area.Height(); ++y) {
      const std::uint8_t* row =
          Capture.ConstScanLine(Area.Top + y).data() + std::size_t(Area.Left) * 4;
      auto* target = reinterpret_cast<std::uint32_t*>(part.scanLine(y));
      for (std::size_t x = 0; x < width; ++x) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, row + x * 4, 4);
        target[x] = pixel | 0xFF000000U;  // as BitmapToQImage shows it
      }
    }
    return part;
  };
}

QImage RenderMarks(const BaseArea& Base, const std::vector<Mark>& Marks, const TRect& Crop) {
  QImage composite = Base(Crop);
  DrawMarks(composite, Marks, Crop, std::nullopt);
  return composite;
}

TRect RenderArea(QImage& Composite, const BaseArea& Base, const std::vector<Mark>& Marks,
                 const TRect& Crop, TRect Area, std::optional<std::uint32_t> Skip) {
  Area = Intersection(Area, Crop);
  if (Area.IsEmpty()) return {};
  // A redaction that the area reaches is drawn whole, with the colours around it.
  for (bool grown = true; grown;) {
    grown = false;
    for (const Mark& m : Marks) {
      if (!IsRedaction(m) || m.Id == Skip) continue;
      const TRect needs = Intersection(Inflated(ShapeBox(m), kRedactionBand), Crop);
      if (!Intersects(needs, Area) || UnionRect(needs, Area) == Area) continue;
      Area = UnionRect(needs, Area);
      grown = true;
    }
  }
  // The area is drawn on a picture of its own and then copied in.
  QImage part = Base(Area);
  DrawMarks(part, Marks, Area, Skip);
  const auto bytes = static_cast<std::size_t>(Area.Width()) * 4;
  for (int y = 0; y < part.height(); ++y) {
    std::memcpy(Composite.scanLine(Area.Top - Crop.Top + y) +
                    static_cast<std::size_t>(Area.Left - Crop.Left) * 4,
                part.constScanLine(y), bytes);
  }
  return Area;
}

std::unique_ptr<TBitmap> MarkedBitmap(const TBitmap& Capture, const QImage& Composite,
                                      const TRect& Crop, const std::vector<TRect>& Changed) {
  auto out = std::make_unique<TBitmap>();
  const TRect whole{0, 0, Capture.Width(), Capture.Height()};
  const TDeviceFormat layout = Capture.PixelLayout();
  if (Crop == whole && (Changed.empty() || IsRgb32(layout))) {
    // The capture's own pixels, shared until the first changed row gives the copy its own.
    out->ImportFrom(&Capture);
    for (const TRect& changed : Changed) {
      const TRect r = Intersection(changed, whole);
      if (r.IsEmpty()) continue;
      const auto width = static_cast<std::size_t>(r.Width());
      for (int y = r.Top; y < r.Bottom; ++y) {
        const auto* source =
            reinterpret_cast<const std::uint32_t*>(Composite.constScanLine(y)) + r.Left;
        std::uint8_t* row = out->ScanLine(y).data() + std::size_t(r.Left) * 4;
        for (std::size_t x = 0; x < width; ++x) {
          const std::uint32_t pixel = source[x] & 0x00FFFFFFU;
          std::memcpy(row + x * 4, &pixel, 4);
        }
      }
    }
    return out;
  }
  const TPixelFormat format = Capture.PixelFormat();
  if (format != pfDevice) out->SetPixelFormat(IsRgb32(layout) ? format : pf32bit);
  out->SetSize(Composite.width(), Composite.height());
  if (IsRgb32(layout) && out->PixelLayout() == layout) {
    CopyImageRows(Composite, *out);
    return out;
  }
  // Any other layout: through 32 bits, then the capture's own conversion.
  out->SetPixelFormat(pf32bit);
  CopyImageRows(Composite, *out);
  if (Capture.HasPalette()) out->SetPalette(Capture.Palette());
  if (format != pfCustom) out->SetPixelFormat(format);
  return out;
}

}  // namespace snapdeck
