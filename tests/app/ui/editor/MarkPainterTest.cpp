// Drawing marks: straight strokes of whole widths land on whole pixels, every kind stays within
// the area it reports, a redrawn area matches a drawing from scratch, and the bitmap for the
// writers keeps the capture's layout.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <functional>
#include <random>

#include "app/markup/Mark.h"
#include "app/ui/BitmapView.h"
#include "app/ui/editor/MarkPainter.h"
#include "platform/Bitmap.h"

namespace snapdeck {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kInk = 0xFF103050;

QImage Blank(int Width, int Height, QRgb Colour = kWhite) {
  QImage image(Width, Height, QImage::Format_RGB32);
  image.fill(Colour);
  return image;
}

Mark Make(MarkKind Kind, std::vector<TPoint> Points, int Width = 4, bool Filled = false) {
  Mark m;
  m.Kind = Kind;
  m.Points = std::move(Points);
  m.Style.Color = kInk;
  m.Style.Width = Width;
  m.Style.Filled = Filled;
  return m;
}

struct CrispCase {
  const char* Name;
  Mark M;
  std::function<bool(int X, int Y)> Inked;
};

// A stroke of width W through pixel P covers the pixels P - W/2 .. P + (W-1)/2 across it.
bool Across(int V, int P, int W) {
  return V >= P - W / 2 && V <= P + (W - 1) / 2;
}
bool Frame(int X, int Y, TRect Box, int W) {
  const bool inside = X >= Box.Left && X < Box.Right && Y >= Box.Top && Y < Box.Bottom;
  const bool core =
      X >= Box.Left + W && X < Box.Right - W && Y >= Box.Top + W && Y < Box.Bottom - W;
  return inside && !core;
}

const CrispCase kCrisp[] = {
    {"FrameWidth1", Make(mkRectangle, {{5, 4}, {30, 20}}, 1),
     [](int x, int y) {
       return Frame(x, y, {5, 4, 30, 20}, 1);
     }},
    {"FrameWidth3CornersReversed", Make(mkRectangle, {{30, 20}, {5, 4}}, 3),
     [](int x, int y) {
       return Frame(x, y, {5, 4, 30, 20}, 3);
     }},
    {"FrameWidth4", Make(mkRectangle, {{2, 2}, {38, 28}}, 4),
     [](int x, int y) {
       return Frame(x, y, {2, 2, 38, 28}, 4);
     }},
    {"FilledBox", Make(mkRectangle, {{7, 9}, {19, 12}}, 2, true),
     [](int x, int y) { return x >= 7 && x < 19 && y >= 9 && y < 12; }},
    {"HorizontalLineWidth1", Make(mkLine, {{4, 10}, {30, 10}}, 1),
     [](int x, int y) { return y == 10 && x >= 4 && x <= 30; }},
    {"HorizontalLineWidth3", Make(mkLine, {{4, 10}, {30, 10}}, 3),
     [](int x, int y) { return Across(y, 10, 3) && x >= 3 && x <= 31; }},
    {"VerticalLineWidth4", Make(mkLine, {{20, 25}, {20, 5}}, 4),
     [](int x, int y) { return Across(x, 20, 4) && y >= 5 - 2 && y <= 25 + 1; }},
};

class CrispStroke : public ::testing::TestWithParam<CrispCase> {};

TEST_P(CrispStroke, CoversWholePixelsOnly) {
  const CrispCase& c = GetParam();
  const QImage out = RenderMarks(Blank(40, 30), {c.M}, {0, 0, 40, 30});
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      ASSERT_EQ(out.pixel(x, y), c.Inked(x, y) ? kInk : kWhite) << x << ',' << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Marks, CrispStroke, ::testing::ValuesIn(kCrisp),
                         [](const auto& param) { return std::string(param.param.Name); });

Mark TextMark(TextBacking Backing) {
  Mark m = Make(mkText, {{30, 40}});
  m.Text = "Hello\nthere";
  m.Style.Backing = Backing;
  m.Extent = MeasureMarkText(m.Text, m.Style.FontSize);
  return m;
}

Mark Counter(int Number) {
  Mark m = Make(mkCounter, {{60, 50}});
  m.Number = Number;
  return m;
}

TEST(MarkPainter, EveryKindDrawsWithinTheAreaItCovers) {
  const Mark marks[] = {
      Make(mkArrow, {{20, 70}, {110, 30}}, 5, true),
      Make(mkArrow, {{110, 80}, {20, 30}}, 3, false),
      Make(mkLine, {{10, 10}, {100, 77}}, 6),
      Make(mkEllipse, {{20, 20}, {100, 80}}, 5),
      Make(mkEllipse, {{20, 20}, {100, 80}}, 5, true),
      Make(mkPen, {{15, 15}, {40, 70}, {90, 20}, {100, 75}}, 7),
      Make(mkHighlighter, {{15, 50}, {100, 52}}, 5),
      TextMark(tbOutline),
      TextMark(tbSolid),
      Counter(7),
      Counter(123),
  };
  // A picture of stripes, so that the multiplied marker changes it too.
  QImage base = Blank(140, 110);
  for (int y = 0; y < base.height(); y += 3) {
    for (int x = 0; x < base.width(); ++x) base.setPixel(x, y, 0xFF808080);
  }
  for (const Mark& m : marks) {
    SCOPED_TRACE(testing::Message() << "kind " << int(m.Kind) << " width " << m.Style.Width);
    const TRect covered = CoveredArea(m);
    const QImage out = RenderMarks(base, {m}, {0, 0, 140, 110});
    int changed = 0;
    for (int y = 0; y < base.height(); ++y) {
      for (int x = 0; x < base.width(); ++x) {
        if (out.pixel(x, y) == base.pixel(x, y)) continue;
        ++changed;
        ASSERT_TRUE(x >= covered.Left && x < covered.Right && y >= covered.Top &&
                    y < covered.Bottom)
            << x << ',' << y;
      }
    }
    EXPECT_GT(changed, 20);
  }
}

TEST(MarkPainter, ArrowsAndTextsDrawWhereTheyArePlaced) {
  const QImage base = Blank(140, 110);
  const QImage arrow =
      RenderMarks(base, {Make(mkArrow, {{10, 60}, {120, 60}}, 4, true)}, {0, 0, 140, 110});
  EXPECT_EQ(arrow.pixel(12, 60), kInk);   // the shaft at its start
  EXPECT_EQ(arrow.pixel(117, 60), kInk);  // the head near its tip
  // The head is wider than the shaft; above the shaft before the head there is nothing.
  EXPECT_EQ(arrow.pixel(120 - ArrowHeadLength(4) / 2, 60 - ArrowHeadLength(4) / 5), kInk);
  EXPECT_EQ(arrow.pixel(60, 60 - 5), kWhite);
  EXPECT_EQ(arrow.pixel(125, 60), kWhite);  // nothing beyond the tip

  const Mark solid = TextMark(tbSolid);
  const QImage text = RenderMarks(base, {solid}, {0, 0, 140, 110});
  // The solid box takes the mark's colour around the text, and the letters the contrast.
  EXPECT_EQ(text.pixel(30, 40), kInk);
  int light = 0;
  for (int y = 40; y < 40 + solid.Extent.Y; ++y) {
    for (int x = 30; x < 30 + solid.Extent.X; ++x) light += qRed(text.pixel(x, y)) > 200;
  }
  EXPECT_GT(light, 30);
  EXPECT_EQ(text.pixel(30 + solid.Extent.X + TextPadding(20) + 1, 45), kWhite);
}

// A scene of many marks of every kind, redactions among them, over a picture with detail.
std::vector<Mark> Scene(std::mt19937& Random, int Count) {
  std::vector<Mark> marks;
  std::uniform_int_distribution<int> x(0, 299), y(0, 199), kind(0, 9);
  for (int i = 0; i < Count; ++i) {
    const auto k = static_cast<MarkKind>(kind(Random));
    Mark m = Make(k, {{x(Random), y(Random)}, {x(Random), y(Random)}}, 1 + i % 6, i % 3 == 0);
    if (k == mkPen || k == mkHighlighter) m.Points.push_back({x(Random), y(Random)});
    if (k == mkText) {
      m.Text = "note " + std::to_string(i);
      m.Points.resize(1);
      m.Extent = MeasureMarkText(m.Text, m.Style.FontSize);
    }
    if (k == mkCounter) {
      m.Points.resize(1);
      m.Number = i;
    }
    m.Id = std::uint32_t(i + 1);
    marks.push_back(m);
  }
  return marks;
}

QImage Detailed(int Width, int Height) {
  QImage image(Width, Height, QImage::Format_RGB32);
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x)
      image.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x ^ y) % 256));
  }
  return image;
}

// Qt's antialiasing of an edge can come out a level apart between a small picture and a large
// one (it splits large shapes into bands of rows): a level or two, on a few edge pixels.
void ExpectAlike(const QImage& A, const QImage& B) {
  ASSERT_EQ(A.size(), B.size());
  int apart = 0;
  for (int y = 0; y < A.height(); ++y) {
    for (int x = 0; x < A.width(); ++x) {
      const QRgb a = A.pixel(x, y), b = B.pixel(x, y);
      if (a == b) continue;
      ++apart;
      ASSERT_LE(std::abs(qRed(a) - qRed(b)), 2) << x << ',' << y;
      ASSERT_LE(std::abs(qGreen(a) - qGreen(b)), 2) << x << ',' << y;
      ASSERT_LE(std::abs(qBlue(a) - qBlue(b)), 2) << x << ',' << y;
    }
  }
  EXPECT_LT(apart, A.width() * A.height() / 500);
}

TEST(MarkPainter, ARedrawnAreaMatchesADrawingFromScratch) {
  std::mt19937 random(7);
  const QImage base = Detailed(300, 200);
  for (const TRect crop : {TRect{0, 0, 300, 200}, TRect{40, 30, 260, 170}}) {
    std::vector<Mark> marks = Scene(random, 40);
    QImage composite = RenderMarks(base, marks, crop);
    for (int step = 0; step < 20; ++step) {
      // Move one mark, and redraw where it was and where it is.
      Mark& m = marks[std::size_t(step * 7 % 40)];
      const TRect before = CoveredArea(m);
      m = MovedMark(m, step % 2 == 0 ? 13 : -9, step % 3 == 0 ? 6 : -11);
      RenderArea(composite, base, marks, crop, UnionRect(before, CoveredArea(m)));
      ExpectAlike(composite, RenderMarks(base, marks, crop));
      if (HasFailure()) return;
    }
  }
}

TEST(MarkPainter, ARedactionHidesThePixelsAndTheMarksBelowIt) {
  const Mark under = Make(mkRectangle, {{50, 50}, {90, 70}}, 3);
  Mark blur = Make(mkBlur, {{40, 40}, {120, 100}});
  blur.Id = 2;
  Mark over = Make(mkArrow, {{30, 30}, {100, 90}}, 4, true);
  over.Id = 3;
  QImage other = Detailed(200, 150);
  for (int y = 40; y < 100; ++y) {
    for (int x = 40; x < 120; ++x) other.setPixel(x, y, qRgb(255 - x, y, x * y % 256));
  }
  const QImage a = RenderMarks(Detailed(200, 150), {under, blur, over}, {0, 0, 200, 150});
  const QImage b = RenderMarks(other, {blur, over}, {0, 0, 200, 150});
  EXPECT_EQ(a, b);
}

TEST(MarkPainter, TheWritersGetTheCapturesLayout) {
  const QImage composite = Detailed(30, 20);
  TBitmap capture;  // a capture of the 32-bit test screen
  capture.SetSize(30, 20);
  const TRect whole{0, 0, 30, 20};
  const auto same = MarkedBitmap(capture, composite, whole, {});
  EXPECT_EQ(same->ConstScanLine(0).data(), capture.ConstScanLine(0).data());  // shared

  // Only the changed areas come from the drawn picture; the rest is the capture's.
  const auto marked = MarkedBitmap(capture, composite, whole, {{5, 5, 12, 9}});
  EXPECT_EQ(marked->PixelFormat(), pfDevice);
  EXPECT_EQ(marked->PixelLayout(), capture.PixelLayout());
  EXPECT_EQ(marked->ConstScanLine(6)[4 * 7 + 3], 0);  // the unused byte, as in a capture
  EXPECT_EQ(BitmapToQImage(*marked).pixel(7, 6), composite.pixel(7, 6));
  EXPECT_EQ(marked->Pixel(4, 6), 0U);
  EXPECT_EQ(capture.Pixel(7, 6), 0U);  // the capture itself is left as it was
  // A crop takes the drawn picture of the kept part.
  const QImage part = composite.copy(2, 3, 20, 10);
  const auto cropped = MarkedBitmap(capture, part, {2, 3, 22, 13}, {{5, 5, 12, 9}});
  EXPECT_EQ(BitmapToQImage(*cropped), part);

  TBitmap sixteen;
  sixteen.SetPixelFormat(pf16bit);
  sixteen.SetSize(30, 20);
  const auto narrow = MarkedBitmap(sixteen, composite, whole, {whole});
  EXPECT_EQ(narrow->PixelFormat(), pf16bit);
  EXPECT_EQ(narrow->Width(), 30);
  // 5-6-5 keeps the high bits of each channel.
  EXPECT_EQ(narrow->Pixel(10, 4) & 0xF8, qRed(composite.pixel(10, 4)) & 0xF8U);
}

// The capture's own rows stand for a 32-bit picture of it.
TEST(MarkPainter, TheCapturesAreasReadAsItsPicture) {
  TBitmap capture;
  capture.SetSize(40, 30);
  for (int y = 0; y < 30; ++y) {
    auto row = capture.ScanLine(y);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = std::uint8_t(i * 7 + std::size_t(y));
  }
  const QImage whole = BitmapToQImage(capture);
  EXPECT_EQ(AreasOf(capture)({3, 4, 25, 19}), whole.copy(3, 4, 22, 15));
  TBitmap sixteen;
  sixteen.SetPixelFormat(pf16bit);
  sixteen.SetSize(40, 30);
  EXPECT_EQ(AreasOf(sixteen)({3, 4, 25, 19}), BitmapToQImage(sixteen).copy(3, 4, 22, 15));
}

}  // namespace
}  // namespace snapdeck

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
