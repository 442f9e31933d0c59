// Reading an image for the editor with Qt's readers, and the editor's run for the command line.

#include "app/ui/editor/EditorSession.h"

#include <QEventLoop>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/ui/BitmapView.h"
#include "app/ui/editor/EditorWindow.h"
#include "platform/Bitmap.h"

namespace snapdeck {

namespace {

[[noreturn]] void Refuse(const std::string& File, const std::string& Why) {
  throw std::runtime_error("cannot edit \"" + File + "\": " + Why);
}

bool Readable(const QByteArray& Format) {
  return Format == "png" || Format == "jpeg" || Format == "jpg" || Format == "bmp" ||
         Format == "gif";
}

}  // namespace

std::unique_ptr<TBitmap> ReadImageForEditing(const std::string& File) {
  std::error_code error;
  const auto status = std::filesystem::status(File, error);
  if (error || !std::filesystem::exists(status)) {
    Refuse(File, error ? error.message() : std::strerror(ENOENT));
  }
  if (std::filesystem::is_directory(status)) Refuse(File, "it is a folder");
  if (!std::ifstream(File, std::ios::binary)) Refuse(File, std::strerror(errno));

  QImageReader reader(QString::fromStdString(File));
  reader.setDecideFormatFromContent(true);
  if (!reader.canRead() || !Readable(reader.format())) {
    Refuse(File, "it is no PNG, JPEG, BMP or GIF image");
  }
  // The size from the header, before the pixels are allocated.
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) Refuse(File, "its header gives no size");
  if (size.width() > kMaxEditSide || size.height() > kMaxEditSide ||
      4LL * size.width() * size.height() > kMaxEditBytes) {
    Refuse(File, "its picture of " + std::to_string(size.width()) + " x " +
                     std::to_string(size.height()) + " pixels is too large to edit");
  }
  QImage image = reader.read();
  if (image.isNull()) Refuse(File, "it cannot be read: " + reader.errorString().toStdString());
  if (image.hasAlphaChannel()) {
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, image);
    image = flat;
  }
  return QImageToBitmap(image.convertToFormat(QImage::Format_RGB32));
}

std::unique_ptr<TBitmap> RunEditor(const TBitmap& Capture) {
  EditorWindow window(Capture);
  QEventLoop loop;
  std::unique_ptr<TBitmap> edited;
  window.OnSave = [&](std::unique_ptr<TBitmap> picture) {
    edited = std::move(picture);
    loop.quit();
    return true;
  };
  window.OnCancel = [&] { loop.quit(); };
  window.show();
  window.activateWindow();
  loop.exec();
  return edited;
}

}  // namespace snapdeck
