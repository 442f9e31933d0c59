// The region selection overlay and the drawing of its dotted rectangle and size label.

#include "app/ui/Unit2.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <cstdlib>

#include "app/capture/Texts.h"
#include "app/ui/Application.h"
#include "app/ui/ImageView.h"
#include "app/ui/Look.h"
#include "desktop/FrozenScreen.h"

namespace snapdeck {

namespace {

constexpr QRgb PenColour = qRgb(0, 0, 0);
constexpr QRgb GapColour = qRgb(255, 255, 255);
// How soon a refused keyboard grab is asked for again.
constexpr int KeyboardRetryMs = 20;

}  // namespace

class TForm2::Host final : public ISelectionHost {
 public:
  explicit Host(TForm2& form) : form_(form) {}

  void RestoreCleanPicture() override {
    form_.Image1->AssignPicture(*form_.Image2);
    form_.Image1->Refresh();
  }
  void DrawSelection(const TSelectionDrawing& drawing) override {
    RestoreCleanPicture();
    // The rectangle and the label are drawn over what the image shows; its picture stays the
    // clean frozen one.
    form_.Image1->SetShownImage(
        DrawSelectionOn(form_.Image2->ShownImage(), drawing, form_.Density()));
  }
  void GrabIntoMainImage(const TRect& rect) override {
    // On a frozen screen the selection comes from the frozen picture itself: a copy of the
    // screen could come before the desktop shows the clean repaint, and would carry the pointer.
    if (!form_.desktop_.LiveScreen) {
      FrozenScreen frozen(form_.Image2->Picture().Bitmap(),
                          form_.frozen_.IsEmpty() ? form_.screen_ : form_.frozen_);
      form_.target_.GrabSelection(rect, &frozen);
    } else {
      form_.target_.GrabSelection(rect, nullptr);
    }
  }
  void ShowMainWindow() override { form_.target_.SelectionEnded(); }
  void HideOverlay() override { form_.hide(); }

 private:
  TForm2& form_;
};

TForm2::TForm2(ISelectionTarget& target, const TBackendCapabilities& desktop)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint),
      target_(target),
      desktop_(desktop) {
  host_ = std::make_unique<Host>(*this);
  selection_ = std::make_unique<RegionSelection>(*host_);
  setWindowTitle(QString::fromUtf8(texts::OverlayCaption.data()));
  setAttribute(Qt::WA_QuitOnClose, false);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, clBtnFace);
  setPalette(palette);
  setAutoFillBackground(true);
  setFont(ControlFont());
  setCursor(Qt::CrossCursor);

  Image1 = new TImage(this);
  Image2 = new TImage(this);
  Image2->setGeometry(16, 8, 105, 105);
  Image2->hide();
  // Each handler catches what it throws at its own entry; the default handler shows it.
  Image1->OnMouseDown = [this](std::int32_t, std::int32_t, QPoint screen) {
    const TPoint at = ExactPosition({screen.x(), screen.y()}, true);
    RunGuarded([&] { Image1MouseDown(at.X - screen_.Left, at.Y - screen_.Top, at); });
  };
  Image1->OnMouseMove = [this](std::int32_t x, std::int32_t y, QPoint) {
    RunGuarded([&] { Image1MouseMove(x, y); });
  };
  Image1->OnMouseUp = [this](std::int32_t, std::int32_t, QPoint screen) {
    const TPoint at = ExactPosition({screen.x(), screen.y()}, false);
    RunGuarded([&] { Image1MouseUp(at.X - screen_.Left, at.Y - screen_.Top, at); });
  };
}

TForm2::~TForm2() = default;

void TForm2::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Image1->setGeometry(rect());
  UpdateScales();
}

double TForm2::Density() const {
  const int pixels =
      Image2->Picture().Width() > 0 ? Image2->Picture().Width() : Image1->Picture().Width();
  if (frozen_.IsEmpty() || pixels <= 0) return 1.0;
  return double(pixels) / frozen_.Width();
}

void TForm2::UpdateScales() {
  // Without a frozen area or a size the image keeps its default: one image pixel a device
  // pixel, as before the overlay knew either.
  if (frozen_.IsEmpty() || screen_.IsEmpty() || width() <= 0) {
    Image1->SetScales(0, 0, {});
    return;
  }
  // The window covers the screen rectangle: so many layout units a point of the window (the
  // device pixel ratio where Qt scales a layout of screen pixels, 1 where the layout's units
  // are Qt's own).
  const qreal units = qreal(screen_.Width()) / width();
  Image1->SetScales(units * Density(), units, QPoint(screen_.Left, screen_.Top));
}

TPoint TForm2::ExactPosition(TPoint FromEvent, bool Press) const {
  if (pointer_ == nullptr || screen_.IsEmpty() || width() <= 0) return FromEvent;
  const qreal units = qreal(screen_.Width()) / width();
  if (units <= 1) return FromEvent;
  const int reach = int(std::ceil(units));
  const auto near = [&](TPoint at) {
    return std::abs(at.X - FromEvent.X) <= reach && std::abs(at.Y - FromEvent.Y) <= reach;
  };
  // Where the window system says the press or release happened; else where the pointer is
  // now, which is there unless it has moved on since.
  if (const auto reported = pointer_->ButtonPosition(Press); reported && near(*reported))
    return *reported;
  const TPoint at = pointer_->CursorPos();
  return near(at) ? at : FromEvent;
}

void TForm2::SetFrozenArea(const TRect& Area) {
  frozen_ = Area;
  UpdateScales();
}

void TForm2::FormShow() {
  // Maximised over the screen it was given (the primary monitor, which need not start at the
  // layout's origin), panels included; over Qt's primary screen before any was given.
  if (!screen_.IsEmpty()) {
    // The rectangle is in the screen's pixels; Qt places windows in its own, which are fewer
    // where it scales (QT_SCALE_FACTOR, Xft.dpi): a screen keeps its pixel position as its
    // place, and what lies on it is scaled down by its ratio from there.
    qreal ratio = 1;
    for (const QScreen* screen : QGuiApplication::screens()) {
      const QRect area = screen->geometry();
      if (area.x() == screen_.Left && area.y() == screen_.Top) ratio = screen->devicePixelRatio();
    }
    setGeometry(screen_.Left, screen_.Top, int(std::ceil(screen_.Width() / ratio)),
                int(std::ceil(screen_.Height() / ratio)));
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    setGeometry(screen->geometry());
  }
}

void TForm2::ShowOverScreen(const TRect& Screen) {
  screen_ = Screen;
  UpdateScales();
  if (!desktop_.PlacesWindows) {
    // A window that cannot be placed asks for the whole output instead, on the screen whose
    // place in the layout is the one given.
    for (QScreen* screen : QGuiApplication::screens()) {
      const QRect area = screen->geometry();
      if (area.x() == Screen.Left && area.y() == Screen.Top) setScreen(screen);
    }
    showFullScreen();
  } else {
    FormShow();
    show();
  }
  raise();
  activateWindow();
  // A window the window manager does not manage gets the keys only through a grab, which the
  // server grants once the window is viewable: take it at the first paint.
  grabKeyboardOnPaint_ = true;
}

void TForm2::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (grabKeyboardOnPaint_) {
    grabKeyboardOnPaint_ = false;
    grabKeyboard();
    TakeKeyboard();
  }
}

void TForm2::TakeKeyboard() {
  // The server refuses the grab while another client holds the keyboard (a desktop's shortcut
  // whose key is still down, a window manager's binding): asked again until it is granted,
  // while the overlay shows and still wants the keys. A desktop that does not place windows
  // gives its full-screen window the keys without a grab.
  if (!desktop_.PlacesWindows || !isVisible() || QWidget::keyboardGrabber() != this) return;
  QWindow* window = windowHandle();
  if (window == nullptr || window->setKeyboardGrabEnabled(true)) return;
  QTimer::singleShot(KeyboardRetryMs, this, [this] { TakeKeyboard(); });
}

void TForm2::Image1MouseDown(std::int32_t X, std::int32_t Y, TPoint cursor) {
  selection_->Image1MouseDown(X, Y, cursor);
}

void TForm2::Image1MouseMove(std::int32_t X, std::int32_t Y) {
  selection_->Image1MouseMove(X, Y);
}

void TForm2::Image1MouseUp(std::int32_t, std::int32_t, TPoint cursor) {
  releaseKeyboard();
  selection_->Image1MouseUp(cursor);
}

void TForm2::DrawRect() {
  selection_->DrawRect();
}

void TForm2::KeepCleanCopy() {
  Image2->AssignPicture(*Image1);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && isVisible()) {
    releaseKeyboard();
    RunGuarded([this] { selection_->Cancel(); });
    return;
  }
  QWidget::keyPressEvent(event);
}

void TForm2::closeEvent(QCloseEvent* event) {
  if (isVisible()) {
    releaseKeyboard();
    RunGuarded([this] { selection_->Cancel(); });
  }
  event->accept();
}

QImage TForm2::DrawSelectionOn(const QImage& clean, const TSelectionDrawing& drawing,
                               double Scale) {
  QImage image = clean.convertToFormat(QImage::Format_RGB32);
  const QRect bounds = image.rect();
  // A unit of the drawing covers the clean copy's pixels from its rounded left edge to that
  // of the next unit, so that blocks meet without gaps at any density.
  const auto edge = [Scale](std::int32_t unit) { return int(std::lround(unit * Scale)); };
  for (const auto& line : drawing.Lines) {
    for (const auto& pixel : DottedLinePixels(line)) {
      const QRect block(QPoint(edge(pixel.At.X), edge(pixel.At.Y)),
                        QPoint(edge(pixel.At.X + 1) - 1, edge(pixel.At.Y + 1) - 1));
      const QRect inside = block.intersected(bounds);
      for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
          image.setPixel(x, y, pixel.Dot ? PenColour : GapColour);
    }
  }
  QPainter painter(&image);
  painter.scale(Scale, Scale);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  QFont font = ControlFont();
  font.setStyleStrategy(QFont::NoAntialias);
  painter.setFont(font);
  const QString label = QString::fromStdString(drawing.Label);
  const QFontMetrics metrics(font);
  const QRect cell(drawing.LabelTopLeft.X, drawing.LabelTopLeft.Y, metrics.horizontalAdvance(label),
                   metrics.height());
  painter.fillRect(cell, clInfoBk);
  painter.setPen(QColor(PenColour));
  painter.drawText(cell.left(), cell.top() + metrics.ascent(), label);
  return image;
}

}  // namespace snapdeck
