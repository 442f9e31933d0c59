#pragma once
// The editor's picture: the capture with its marks at a zoom (1:1 at first, one capture pixel a
// device pixel), and the mouse and keys that draw, select, move, resize and remove marks. It
// keeps the picture with every mark drawn and repaints only what a change touched.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/markup/Mark.h"
#include "app/markup/MarkupModel.h"

namespace snapdeck {

class TBitmap;

enum EditorTool : std::uint8_t {
  etSelect,
  etArrow,
  etLine,
  etRectangle,
  etEllipse,
  etPen,
  etHighlighter,
  etText,
  etCounter,
  etBlur,
  etPixelate,
  etCrop,
};

class EditorView : public QWidget {
 public:
  // Shows Capture; the view keeps a copy of it that shares its pixels until either changes.
  EditorView(const TBitmap& Capture, QWidget* Parent);
  ~EditorView() override;

  MarkupModel& Model() { return model_; }
  const MarkupModel& Model() const { return model_; }
  // The kept part of the capture with every mark drawn.
  const QImage& Composite() const { return composite_; }
  // The bitmap for the writers: the capture itself while nothing is drawn and nothing cut off.
  std::unique_ptr<TBitmap> EditedBitmap() const;

  EditorTool Tool() const { return tool_; }
  void SetTool(EditorTool Tool);
  // The style of new marks; a selected mark takes it too (one step).
  const MarkStyle& Style() const { return style_; }
  void SetStyle(const MarkStyle& Style);

  double Zoom() const { return zoom_; }
  void SetZoom(double Zoom);

  // Capture pixel under a point of the widget, and a capture rectangle in the widget.
  TPoint CapturePoint(QPointF WidgetPoint) const;
  QRect WidgetRect(const TRect& Capture) const;

  // Asks for the text of a text mark (the current one when it is edited); none: given up.
  std::function<std::optional<std::string>(const std::string& Current)> AskText;
  // After the selection or the history changed, for the toolbar.
  std::function<void()> OnStateChanged;
  // Once, when the first frame has been painted.
  std::function<void()> OnFirstPaint;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

 private:
  enum DragKind : std::uint8_t { dkNone, dkDraw, dkMove, dkResize, dkCrop };

  void ModelChanged(const TRect& Area);
  void Rebuild();
  // Gives output_ pixels of its own (a save may share them) and points composite_ at them.
  void Writable();
  void PointAtOutput();
  // Draws Area anew (see RenderArea) and keeps the unused bytes of the output at 0.
  TRect Redraw(const TRect& Area, std::optional<std::uint32_t> Skip);
  // Repaints the widget over Area of the capture (with room for handles).
  void UpdateArea(const TRect& Area);
  void SetPreview(const Mark& Preview);
  void BeginChangeOf(const Mark& M, DragKind Kind);
  void EndDrag(bool Commit);
  // Adds a mark of the tool at P (a click of the counter or text tool, or Enter).
  void AddAt(TPoint P, bool FromKeyboard);
  void EditText(const Mark& M);
  std::optional<MarkKind> KindOfTool() const;
  TRect PreviewArea() const;
  double Scale() const;  // widget pixels a capture pixel

  std::unique_ptr<TBitmap> capture_;
  std::function<QImage(const TRect&)> base_;  // the capture's pixels of an area
  // For a capture of 32-bit words, the edited picture is kept in the capture's own layout, and
  // composite_ only points at its pixels: a save hands it over without a copy. Other layouts
  // keep composite_ as a picture of its own.
  bool direct_ = false;
  std::unique_ptr<TBitmap> output_;
  QImage composite_;
  MarkupModel model_;
  TRect shownCrop_;
  EditorTool tool_ = etRectangle;
  MarkStyle style_;
  double zoom_ = 1.0;

  DragKind drag_ = dkNone;
  Mark preview_;
  Mark original_;
  TPoint pressAt_;
  int handle_ = -1;
  bool painted_ = false;
};

// The style of new marks for the rest of the program's run: the editor starts with the last
// one chosen.
MarkStyle& SessionStyle();

}  // namespace snapdeck
