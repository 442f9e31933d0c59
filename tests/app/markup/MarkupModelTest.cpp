// The marks model: sequences of operations against the list of marks they leave, the areas
// each change reports, and the geometry behind selection and handles.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/markup/Mark.h"
#include "app/markup/MarkupModel.h"

namespace snapdeck {
namespace {

Mark Make(MarkKind Kind, std::vector<TPoint> Points) {
  Mark m;
  m.Kind = Kind;
  m.Points = std::move(Points);
  return m;
}

const char* KindName(MarkKind Kind) {
  switch (Kind) {
    case mkArrow:
      return "arrow";
    case mkLine:
      return "line";
    case mkRectangle:
      return "rect";
    case mkEllipse:
      return "ellipse";
    case mkPen:
      return "pen";
    case mkHighlighter:
      return "marker";
    case mkText:
      return "text";
    case mkCounter:
      return "counter";
    case mkBlur:
      return "blur";
    case mkPixelate:
      return "pixelate";
  }
  return "?";
}

// The list as one line: "rect#1 10,10 50,40 | counter#2=1 5,5", the crop after "crop" when
// there is one.
std::string Describe(const MarkupModel& Model) {
  std::ostringstream out;
  for (const Mark& m : Model.Marks()) {
    if (out.tellp() > 0) out << " | ";
    out << KindName(m.Kind) << '#' << m.Id;
    if (m.Kind == mkCounter) out << '=' << m.Number;
    if (!m.Text.empty()) out << " '" << m.Text << "'";
    if (m.Style.Width != MarkStyle{}.Width) out << " w" << m.Style.Width;
    for (const TPoint& p : m.Points) out << ' ' << p.X << ',' << p.Y;
  }
  if (Model.Crop() != Model.Canvas()) {
    const TRect& c = Model.Crop();
    out << " crop " << c.Left << ',' << c.Top << ' ' << c.Right << ',' << c.Bottom;
  }
  return out.str();
}

struct Sequence {
  const char* Name;
  std::function<void(MarkupModel&)> Run;
  const char* Expected;
};

MarkStyle Wide() {
  MarkStyle s;
  s.Width = 9;
  return s;
}

const Sequence kSequences[] = {
    {"AddKeepsOrder",
     [](MarkupModel& m) {
       m.Add(Make(mkRectangle, {{10, 10}, {50, 40}}));
       m.Add(Make(mkArrow, {{0, 0}, {30, 20}}));
     },
     "rect#1 10,10 50,40 | arrow#2 0,0 30,20"},
    {"MoveThenUndoThenRedo",
     [](MarkupModel& m) {
       const auto id = m.Add(Make(mkLine, {{1, 2}, {3, 4}}));
       m.Move(id, 10, -1);
       m.Undo();
       m.Redo();
     },
     "line#1 11,1 13,3"},
    {"ResizeByCornerTurnsTheBoxOver",
     [](MarkupModel& m) {
       const auto id = m.Add(Make(mkRectangle, {{10, 10}, {50, 40}}));
       m.Resize(id, 4, {5, 60});  // the bottom-right handle dragged left past the left edge
     },
     "rect#1 5,10 10,60"},
    {"ResizeByEdgeMovesOneSide",
     [](MarkupModel& m) {
       const auto id = m.Add(Make(mkEllipse, {{50, 40}, {10, 10}}));
       m.Resize(id, 1, {999, 0});  // the top middle: only the top moves
     },
     "ellipse#1 10,0 50,40"},
    {"ResizeMovesAnEndOfALine",
     [](MarkupModel& m) {
       const auto id = m.Add(Make(mkArrow, {{0, 0}, {10, 10}}));
       m.Resize(id, 0, {-5, 7});
     },
     "arrow#1 -5,7 10,10"},
    {"ResizeStretchesAPath",
     [](MarkupModel& m) {
       const auto id = m.Add(Make(mkPen, {{0, 0}, {10, 5}, {20, 10}}));
       m.Resize(id, 4, {41, 21});  // the box 0..20 becomes 0..40
     },
     "pen#1 0,0 20,10 40,20"},
    {"RemovingACounterRenumbersTheLater",
     [](MarkupModel& m) {
       m.Add(Make(mkCounter, {{5, 5}}));
       const auto second = m.Add(Make(mkCounter, {{9, 9}}));
       m.Add(Make(mkRectangle, {{0, 0}, {4, 4}}));
       m.Add(Make(mkCounter, {{20, 20}}));
       m.Remove(second);
     },
     "counter#1=1 5,5 | rect#3 0,0 4,4 | counter#4=2 20,20"},
    {"UndoOfARemovalBringsTheNumberBack",
     [](MarkupModel& m) {
       const auto first = m.Add(Make(mkCounter, {{5, 5}}));
       m.Add(Make(mkCounter, {{9, 9}}));
       m.Remove(first);
       m.Undo();
     },
     "counter#1=1 5,5 | counter#2=2 9,9"},
    {"CropThenUndo",
     [](MarkupModel& m) {
       m.Add(Make(mkRectangle, {{10, 10}, {50, 40}}));
       m.CropTo({5, 5, 60, 60});
       m.CropTo({0, 0, 30, 30});  // within what is kept
       m.Undo();
     },
     "rect#1 10,10 50,40 crop 5,5 60,60"},
    {"CropUndoneTwiceRestoresTheWholeCapture",
     [](MarkupModel& m) {
       m.CropTo({5, 5, 60, 60});
       m.CropTo({0, 0, 30, 30});
       m.Undo();
       m.Undo();
       m.Undo();  // nothing left to undo
     },
     ""},
    {"CropOutsideTheCaptureIsRefused",
     [](MarkupModel& m) {
       m.CropTo({200, 200, 300, 300});
     },
     ""},
    {"RestyleAndTextAreSteps",
     [](MarkupModel& m) {
       const auto line = m.Add(Make(mkLine, {{0, 0}, {1, 1}}));
       const auto text = m.Add(Make(mkText, {{3, 3}}));
       m.Restyle(line, Wide());
       m.SetText(text, "first", {30, 12});
       m.SetText(text, "second", {40, 12});
       m.Undo();
     },
     "line#1 w9 0,0 1,1 | text#2 'first' 3,3"},
    {"ANewStepDropsWhatCouldBeRedone",
     [](MarkupModel& m) {
       const auto id = m.Add(Make(mkLine, {{0, 0}, {1, 1}}));
       m.Move(id, 1, 1);
       m.Undo();
       m.Move(id, 5, 0);
       m.Redo();  // the first move is gone
     },
     "line#1 5,0 6,1"},
    {"UndoEverythingThenRedoEverything",
     [](MarkupModel& m) {
       const auto a = m.Add(Make(mkCounter, {{1, 1}}));
       m.Add(Make(mkCounter, {{2, 2}}));
       m.Remove(a);
       m.CropTo({0, 0, 50, 50});
       while (m.Undo()) {
       }
       while (m.Redo()) {
       }
     },
     "counter#2=1 2,2 crop 0,0 50,50"},
    {"IdsAreNeverReused",
     [](MarkupModel& m) {
       m.Add(Make(mkLine, {{0, 0}, {1, 1}}));
       m.Undo();
       m.Add(Make(mkLine, {{2, 2}, {3, 3}}));
     },
     "line#2 2,2 3,3"},
    {"ChangesOfUnknownMarksDoNothing",
     [](MarkupModel& m) {
       m.Add(Make(mkLine, {{0, 0}, {1, 1}}));
       EXPECT_FALSE(m.Move(7, 1, 1));
       EXPECT_FALSE(m.Remove(7));
       EXPECT_FALSE(m.Resize(1, 5, {0, 0}));  // a line has two handles
       EXPECT_FALSE(m.Move(1, 0, 0));         // no change, no step
       m.Undo();
       EXPECT_FALSE(m.CanUndo());
     },
     ""},
};

class MarkupSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(MarkupSequence, LeavesTheExpectedMarks) {
  MarkupModel model(100, 100);
  GetParam().Run(model);
  EXPECT_EQ(Describe(model), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Operations, MarkupSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST(MarkupModel, SelectionFollowsAddsRemovalsAndUndo) {
  MarkupModel model(100, 100);
  const auto a = model.Add(Make(mkRectangle, {{10, 10}, {20, 20}}));
  EXPECT_EQ(model.Selected(), a);
  const auto b = model.Add(Make(mkRectangle, {{15, 15}, {30, 30}}));
  EXPECT_EQ(model.Selected(), b);
  // The topmost mark is hit where two overlap; nothing is hit far from both.
  EXPECT_EQ(model.MarkAt({17, 17}, 0), b);
  EXPECT_EQ(model.MarkAt({11, 11}, 0), a);
  EXPECT_EQ(model.MarkAt({60, 60}, 3), std::nullopt);
  model.Undo();  // b is gone, and with it the selection
  EXPECT_EQ(model.Selected(), std::nullopt);
  model.Select(b);
  EXPECT_EQ(model.Selected(), std::nullopt);
}

TEST(MarkupModel, ReportsTheAreaBeforeAndAfterEachChange) {
  MarkupModel model(500, 500);
  std::vector<TRect> changes;
  model.OnChange = [&changes](const TRect& r) { changes.push_back(r); };
  const auto box = model.Add(Make(mkBlur, {{10, 10}, {20, 20}}));
  model.Move(box, 100, 0);
  model.CropTo({0, 0, 300, 300});
  const auto first = model.Add(Make(mkCounter, {{200, 200}}));
  model.Add(Make(mkCounter, {{400, 50}}));
  model.Remove(first);
  ASSERT_EQ(changes.size(), 6U);
  EXPECT_EQ(changes[0], (TRect{10, 10, 20, 20}));
  EXPECT_EQ(changes[1], (TRect{10, 10, 120, 20}));  // where it was and where it is
  EXPECT_EQ(changes[2], model.Canvas());
  // The removed badge and the one that became number 1.
  const TRect removed = CoveredArea(Make(mkCounter, {{200, 200}}));
  EXPECT_LE(changes[5].Left, removed.Left);
  EXPECT_GE(changes[5].Right, CoveredArea(Make(mkCounter, {{400, 50}})).Right);
  EXPECT_LE(changes[5].Top, CoveredArea(Make(mkCounter, {{400, 50}})).Top);
}

TEST(MarkGeometry, HitsAndHandles) {
  const Mark line = Make(mkLine, {{0, 0}, {100, 0}});  // width 4
  EXPECT_TRUE(HitsMark(line, {50, 2}, 0));
  EXPECT_FALSE(HitsMark(line, {50, 6}, 0));
  EXPECT_TRUE(HitsMark(line, {50, 6}, 4));
  EXPECT_FALSE(HitsMark(line, {110, 0}, 3));  // beyond the end
  EXPECT_EQ(HandlesOf(line).size(), 2U);
  const Mark box = Make(mkRectangle, {{40, 30}, {10, 10}});
  const std::vector<TPoint> handles = HandlesOf(box);
  ASSERT_EQ(handles.size(), 8U);
  EXPECT_EQ(handles[0], (TPoint{10, 10}));
  EXPECT_EQ(handles[3], (TPoint{40, 20}));
  EXPECT_EQ(handles[6], (TPoint{10, 30}));
  EXPECT_TRUE(HandlesOf(Make(mkCounter, {{5, 5}})).empty());
  // What a mark covers takes in its stroke and its head.
  Mark arrow = Make(mkArrow, {{100, 100}, {200, 100}});
  const TRect covered = CoveredArea(arrow);
  EXPECT_LE(covered.Right, 200 + ArrowHeadLength(4) + 8);
  EXPECT_GE(covered.Top, 100 - ArrowHeadLength(4) - 8);
  EXPECT_LT(covered.Top, 100 - ArrowHeadLength(4) / 2);
}

}  // namespace
}  // namespace snapdeck
