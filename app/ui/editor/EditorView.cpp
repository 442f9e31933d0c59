// The editor's picture widget: painting the kept picture and the mark being drawn over it, and
// turning the mouse and the keys into steps of the marks model.

#include "app/ui/editor/EditorView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/ui/BitmapView.h"
#include "app/ui/editor/MarkPainter.h"
#include "platform/Bitmap.h"

namespace snapdeck {

namespace {

// The side of a handle's square, and how near a press must come to a mark, in widget pixels.
constexpr int kHandleSize = 8;
constexpr double kReach = 6;
// The size of a mark that Enter adds in the middle of what is shown.
constexpr int kKeyboardHalfWidth = 60;
constexpr int kKeyboardHalfHeight = 40;

TRect Inflated(const TRect& R, int By) {
  return {R.Left - By, R.Top - By, R.Right + By, R.Bottom + By};
}

bool IsRedaction(MarkKind Kind) {
  return Kind == mkBlur || Kind == mkPixelate;
}

// Whether a drawn mark has a size worth keeping.
bool Meaningful(const Mark& M) {
  switch (M.Kind) {
    case mkArrow:
    case mkLine:
      return M.Points.front() != M.Points.back();
    case mkRectangle:
    case mkEllipse:
    case mkBlur:
    case mkPixelate: {
      const TRect box = ShapeBox(M);
      return box.Width() >= 2 && box.Height() >= 2;
    }
    default:
      return !M.Points.empty();
  }
}

}  // namespace

MarkStyle& SessionStyle() {
  static MarkStyle style;
  return style;
}

EditorView::EditorView(const TBitmap& Capture, QWidget* Parent)
    : QWidget(Parent),
      capture_(std::make_unique<TBitmap>()),
      model_(Capture.Width(), Capture.Height()),
      style_(SessionStyle()) {
  capture_->ImportFrom(&Capture);
  // The capture's own rows are the picture under the marks; no copy of them is kept.
  base_ = AreasOf(*capture_);
  const TDeviceFormat layout = capture_->PixelLayout();
  direct_ = layout.BitsPerPixel == 32 && layout.RedMask == 0x00FF0000 &&
            layout.GreenMask == 0x0000FF00 && layout.BlueMask == 0x000000FF && !layout.HasPalette;
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  model_.OnChange = [this](const TRect& area) { ModelChanged(area); };
  Rebuild();
}

EditorView::~EditorView() = default;

std::unique_ptr<TBitmap> EditorView::EditedBitmap() const {
  if (direct_) {
    auto shared = std::make_unique<TBitmap>();
    shared->ImportFrom(output_.get());
    return shared;
  }
  std::vector<TRect> changed;
  changed.reserve(model_.Marks().size());
  for (const Mark& m : model_.Marks()) changed.push_back(CoveredArea(m));
  return MarkedBitmap(*capture_, composite_, model_.Crop(), changed);
}

void EditorView::SetTool(EditorTool Tool) {
  if (drag_ != dkNone) EndDrag(false);
  tool_ = Tool;
  setCursor(Tool == etSelect ? Qt::ArrowCursor : Qt::CrossCursor);
}

void EditorView::SetStyle(const MarkStyle& Style) {
  style_ = Style;
  SessionStyle() = Style;
  const auto selected = model_.Selected();
  if (!selected) return;
  Mark restyled = *model_.Find(*selected);
  restyled.Style = Style;
  if (restyled.Kind == mkText) restyled.Extent = MeasureMarkText(restyled.Text, Style.FontSize);
  model_.Replace(restyled);
}

double EditorView::Scale() const {
  return zoom_ / devicePixelRatioF();
}

void EditorView::SetZoom(double Zoom) {
  zoom_ = std::clamp(Zoom, 0.125, 8.0);
  setFixedSize(sizeHint());
  update();
}

QSize EditorView::sizeHint() const {
  const TRect& crop = model_.Crop();
  return {static_cast<int>(std::ceil(crop.Width() * Scale())),
          static_cast<int>(std::ceil(crop.Height() * Scale()))};
}

TPoint EditorView::CapturePoint(QPointF WidgetPoint) const {
  const double s = Scale();
  return {static_cast<std::int32_t>(std::floor(WidgetPoint.x() / s)) + model_.Crop().Left,
          static_cast<std::int32_t>(std::floor(WidgetPoint.y() / s)) + model_.Crop().Top};
}

QRect EditorView::WidgetRect(const TRect& Capture) const {
  const double s = Scale();
  const TRect& crop = model_.Crop();
  return QRectF((Capture.Left - crop.Left) * s, (Capture.Top - crop.Top) * s, Capture.Width() * s,
                Capture.Height() * s)
      .toAlignedRect();
}

void EditorView::Rebuild() {
  shownCrop_ = model_.Crop();
  if (!direct_) {
    composite_ = RenderMarks(base_, model_.Marks(), shownCrop_);
  } else if (model_.Marks().empty() && shownCrop_ == model_.Canvas()) {
    // Nothing drawn yet: the capture itself, until the first mark.
    output_ = std::make_unique<TBitmap>();
    output_->ImportFrom(capture_.get());
    PointAtOutput();
  } else {
    std::vector<TRect> changed;
    for (const Mark& m : model_.Marks()) changed.push_back(CoveredArea(m));
    output_ = MarkedBitmap(*capture_, RenderMarks(base_, model_.Marks(), shownCrop_), shownCrop_,
                           changed);
    PointAtOutput();
  }
  setFixedSize(sizeHint());
  update();
}

void EditorView::PointAtOutput() {
  const TBitmap& out = *output_;
  // Read-only until Writable: the pixels may be the capture's.
  composite_ = QImage(out.ConstScanLine(0).data(), out.Width(), out.Height(),
                      static_cast<qsizetype>(out.RowStride()), QImage::Format_RGB32);
}

void EditorView::Writable() {
  if (!direct_) return;
  std::uint8_t* bits = output_->ScanLine(0).data();  // its own pixels from now on
  composite_ = QImage(bits, output_->Width(), output_->Height(),
                      static_cast<qsizetype>(output_->RowStride()), QImage::Format_RGB32);
}

TRect EditorView::Redraw(const TRect& Area, std::optional<std::uint32_t> Skip) {
  Writable();
  const TRect drawn = RenderArea(composite_, base_, model_.Marks(), shownCrop_, Area, Skip);
  if (direct_ && !drawn.IsEmpty()) {
    // A capture's unused byte is 0; Qt's painting leaves 0xFF there.
    const auto width = static_cast<std::size_t>(drawn.Width());
    for (int y = drawn.Top; y < drawn.Bottom; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(composite_.scanLine(y - shownCrop_.Top)) +
                  (drawn.Left - shownCrop_.Left);
      for (std::size_t x = 0; x < width; ++x) row[x] &= 0x00FFFFFFU;
    }
  }
  return drawn;
}

void EditorView::ModelChanged(const TRect& Area) {
  if (model_.Crop() != shownCrop_) {
    Rebuild();
  } else {
    std::optional<std::uint32_t> skip;
    if (drag_ == dkMove || drag_ == dkResize) skip = original_.Id;
    UpdateArea(Redraw(Area, skip));
  }
  // The selection's frame and handles may have moved anywhere.
  update();
  if (OnStateChanged) OnStateChanged();
}

void EditorView::UpdateArea(const TRect& Area) {
  if (Area.IsEmpty()) return;
  const int room = static_cast<int>(std::ceil(kHandleSize / Scale())) + 2;
  update(WidgetRect(Inflated(Area, room)));
}

TRect EditorView::PreviewArea() const {
  if (drag_ == dkCrop || IsRedaction(preview_.Kind)) return Inflated(ShapeBox(preview_), 2);
  return CoveredArea(preview_);
}

void EditorView::SetPreview(const Mark& Preview) {
  const TRect before = PreviewArea();
  preview_ = Preview;
  UpdateArea(UnionRect(before, PreviewArea()));
}

std::optional<MarkKind> EditorView::KindOfTool() const {
  switch (tool_) {
    case etArrow:
      return mkArrow;
    case etLine:
      return mkLine;
    case etRectangle:
      return mkRectangle;
    case etEllipse:
      return mkEllipse;
    case etPen:
      return mkPen;
    case etHighlighter:
      return mkHighlighter;
    case etText:
      return mkText;
    case etCounter:
      return mkCounter;
    case etBlur:
      return mkBlur;
    case etPixelate:
      return mkPixelate;
    case etSelect:
    case etCrop:
      return std::nullopt;
  }
  return std::nullopt;
}

void EditorView::paintEvent(QPaintEvent* Event) {
  QPainter painter(this);
  const double s = Scale();
  const QRect exposed = Event->rect();
  const QRect source =
      QRectF(exposed.x() / s, exposed.y() / s, exposed.width() / s, exposed.height() / s)
          .toAlignedRect() &
      composite_.rect();
  // The exposed part with the top byte of each word set: the window's buffer may take it as
  // alpha (a Wayland compositor does), and the kept picture has 0 there.
  QImage opaque(source.size(), QImage::Format_RGB32);
  const auto width = static_cast<std::size_t>(source.width());
  for (int y = 0; y < source.height(); ++y) {
    const auto* from =
        reinterpret_cast<const std::uint32_t*>(composite_.constScanLine(source.y() + y)) +
        source.x();
    auto* to = reinterpret_cast<std::uint32_t*>(opaque.scanLine(y));
    for (std::size_t x = 0; x < width; ++x) to[x] = from[x] | 0xFF000000U;
  }
  painter.drawImage(QRectF(source.x() * s, source.y() * s, source.width() * s, source.height() * s),
                    opaque);
  if (!painted_) {
    painted_ = true;
    if (OnFirstPaint) OnFirstPaint();
  }

  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(s, s);
  painter.translate(-model_.Crop().Left, -model_.Crop().Top);
  QPen dashed(Qt::black, 0, Qt::DashLine);
  dashed.setCosmetic(true);
  if (drag_ != dkNone) {
    if (drag_ == dkCrop || IsRedaction(preview_.Kind)) {
      const TRect box = ShapeBox(preview_);
      painter.setPen(QPen(Qt::white, 0));
      painter.drawRect(QRectF(box.Left, box.Top, box.Width(), box.Height()));
      painter.setPen(dashed);
      painter.drawRect(QRectF(box.Left, box.Top, box.Width(), box.Height()));
    } else {
      PaintMark(painter, preview_);
    }
  }
  const auto selected = model_.Selected();
  if (!selected || drag_ == dkDraw || drag_ == dkCrop) return;
  const Mark& shown = drag_ == dkNone ? *model_.Find(*selected) : preview_;
  const TRect box = ShapeBox(shown);
  painter.setPen(dashed);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(box.Left, box.Top, box.Width(), box.Height()));
  const double side = kHandleSize / s;
  QPen frame(Qt::black, 0);
  frame.setCosmetic(true);
  painter.setPen(frame);
  painter.setBrush(Qt::white);
  for (const TPoint& h : HandlesOf(shown)) {
    painter.drawRect(QRectF(h.X - side / 2, h.Y - side / 2, side, side));
  }
}

void EditorView::BeginChangeOf(const Mark& M, DragKind Kind) {
  original_ = M;
  preview_ = M;
  drag_ = Kind;
  // The picture without the mark; the mark itself is drawn over it while it changes.
  UpdateArea(Redraw(CoveredArea(M), M.Id));
}

void EditorView::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton || drag_ != dkNone) return;
  setFocus(Qt::MouseFocusReason);
  const TPoint p = CapturePoint(Event->position());
  pressAt_ = p;
  const int reach = static_cast<int>(std::ceil(kReach / Scale()));
  if (const auto selected = model_.Selected()) {
    const Mark& m = *model_.Find(*selected);
    const std::vector<TPoint> handles = HandlesOf(m);
    for (std::size_t i = 0; i < handles.size(); ++i) {
      if (std::abs(handles[i].X - p.X) <= reach && std::abs(handles[i].Y - p.Y) <= reach) {
        handle_ = static_cast<int>(i);
        BeginChangeOf(m, dkResize);
        return;
      }
    }
    if (HitsMark(m, p, reach)) {
      BeginChangeOf(m, dkMove);
      return;
    }
  }
  if (tool_ == etSelect) {
    const auto hit = model_.MarkAt(p, reach);
    model_.Select(hit);
    update();
    if (OnStateChanged) OnStateChanged();
    if (hit) BeginChangeOf(*model_.Find(*hit), dkMove);
    return;
  }
  model_.Select(std::nullopt);
  update();
  if (tool_ == etText || tool_ == etCounter) {
    AddAt(p, false);
    return;
  }
  Mark m;
  m.Style = style_;
  if (tool_ == etCrop) {
    m.Kind = mkRectangle;
    drag_ = dkCrop;
  } else {
    m.Kind = *KindOfTool();
    drag_ = dkDraw;
  }
  m.Points = {p};
  if (m.Kind != mkPen && m.Kind != mkHighlighter) m.Points.push_back(p);
  preview_ = m;
  SetPreview(m);
}

void EditorView::mouseMoveEvent(QMouseEvent* Event) {
  if (drag_ == dkNone) return;
  const TPoint p = CapturePoint(Event->position());
  Mark next = preview_;
  switch (drag_) {
    case dkDraw:
      if (next.Kind == mkPen || next.Kind == mkHighlighter) {
        if (next.Points.back() != p) next.Points.push_back(p);
      } else {
        next.Points.back() = p;
      }
      break;
    case dkCrop:
      next.Points.back() = p;
      break;
    case dkMove:
      next = MovedMark(original_, p.X - pressAt_.X, p.Y - pressAt_.Y);
      break;
    case dkResize:
      next = ResizedMark(original_, handle_, p).value_or(original_);
      break;
    case dkNone:
      return;
  }
  SetPreview(next);
}

void EditorView::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton && drag_ != dkNone) EndDrag(true);
}

void EditorView::EndDrag(bool Commit) {
  const DragKind kind = drag_;
  const TRect area = PreviewArea();
  drag_ = dkNone;
  switch (kind) {
    case dkDraw:
      if (Commit && Meaningful(preview_)) model_.Add(preview_);
      break;
    case dkMove:
    case dkResize:
      // A mark that did not change comes back into the picture as it was.
      if (!Commit || !model_.Replace(preview_)) ModelChanged(CoveredArea(original_));
      break;
    case dkCrop:
      if (Commit) model_.CropTo(ShapeBox(preview_));
      break;
    case dkNone:
      break;
  }
  UpdateArea(area);
}

void EditorView::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton || drag_ != dkNone) return;
  const auto hit = model_.MarkAt(CapturePoint(Event->position()), 2);
  if (hit && model_.Find(*hit)->Kind == mkText) EditText(*model_.Find(*hit));
}

void EditorView::AddAt(TPoint P, bool FromKeyboard) {
  const auto kind = KindOfTool();
  if (!kind) return;
  Mark m;
  m.Kind = *kind;
  m.Style = style_;
  const int w = kKeyboardHalfWidth;
  const int h = kKeyboardHalfHeight;
  switch (*kind) {
    case mkText: {
      const auto text = AskText ? AskText({}) : std::nullopt;
      if (!text || text->empty()) return;
      m.Text = *text;
      m.Points = {FromKeyboard ? TPoint{P.X - w, P.Y - h} : P};
      m.Extent = MeasureMarkText(m.Text, style_.FontSize);
      break;
    }
    case mkCounter:
      m.Points = {P};
      break;
    case mkArrow:
    case mkLine:
      m.Points = {{P.X - w, P.Y + h}, P};
      break;
    case mkPen:
    case mkHighlighter:
      m.Points = {{P.X - w, P.Y}, {P.X + w, P.Y}};
      break;
    default:
      m.Points = {{P.X - w, P.Y - h}, {P.X + w, P.Y + h}};
      break;
  }
  model_.Add(m);
}

void EditorView::EditText(const Mark& M) {
  if (!AskText) return;
  const auto text = AskText(M.Text);
  if (!text || text->empty()) return;
  Mark changed = M;
  changed.Text = *text;
  changed.Extent = MeasureMarkText(changed.Text, changed.Style.FontSize);
  model_.Replace(changed);
}

void EditorView::keyPressEvent(QKeyEvent* Event) {
  const auto selected = model_.Selected();
  const Mark* mark = selected ? model_.Find(*selected) : nullptr;
  const int step = (Event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
  int dx = 0;
  int dy = 0;
  switch (Event->key()) {
    case Qt::Key_Escape:
      if (drag_ == dkNone) return Event->ignore();
      return EndDrag(false);
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      if (mark == nullptr) return Event->ignore();
      model_.Remove(mark->Id);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      if (mark != nullptr && mark->Kind == mkText && tool_ == etSelect) return EditText(*mark);
      if (tool_ == etCrop) {
        if (mark != nullptr) model_.CropTo(ShapeBox(*mark));
        return;
      }
      QRect shown = visibleRegion().boundingRect();
      if (shown.isEmpty()) shown = rect();
      AddAt(
          CapturePoint(QPointF(shown.x() + shown.width() / 2.0, shown.y() + shown.height() / 2.0)),
          true);
      return;
    }
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
      // The next or the previous mark in the list, round.
      const std::vector<Mark>& marks = model_.Marks();
      if (marks.empty()) return;
      const auto n = static_cast<std::ptrdiff_t>(marks.size());
      std::ptrdiff_t at = Event->key() == Qt::Key_PageDown ? -1 : n;
      for (std::ptrdiff_t i = 0; i < n; ++i) {
        if (mark != nullptr && marks[std::size_t(i)].Id == mark->Id) at = i;
      }
      at = (at + (Event->key() == Qt::Key_PageDown ? 1 : n - 1)) % n;
      model_.Select(marks[std::size_t(at)].Id);
      update();
      if (OnStateChanged) OnStateChanged();
      return;
    }
    case Qt::Key_Left:
      dx = -step;
      break;
    case Qt::Key_Right:
      dx = step;
      break;
    case Qt::Key_Up:
      dy = -step;
      break;
    case Qt::Key_Down:
      dy = step;
      break;
    default:
      return QWidget::keyPressEvent(Event);
  }
  if (mark == nullptr || drag_ != dkNone) return Event->ignore();
  if (Event->modifiers() & Qt::ControlModifier) {
    // Ctrl with an arrow resizes: the end of a line, the bottom-right corner of a box.
    const std::vector<TPoint> handles = HandlesOf(*mark);
    if (handles.empty()) return;
    const std::size_t h = handles.size() == 2 ? 1 : 4;
    model_.Resize(mark->Id, static_cast<int>(h), {handles[h].X + dx, handles[h].Y + dy});
    return;
  }
  model_.Move(mark->Id, dx, dy);
}

void EditorView::wheelEvent(QWheelEvent* Event) {
  if (!(Event->modifiers() & Qt::ControlModifier)) return Event->ignore();
  const int turn = Event->angleDelta().y();
  if (turn != 0) SetZoom(zoom_ * (turn > 0 ? 1.25 : 0.8));
  Event->accept();
}

}  // namespace snapdeck
