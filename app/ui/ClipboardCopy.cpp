// The clipboard's image formats, written by the save command's own encoders, as Qt's mime data.

#include "app/ui/ClipboardCopy.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "app/capture/ClipboardHandOver.h"
#include "platform/Bitmap.h"

namespace snapdeck {

void SetClipboardFormats(const std::vector<TClipboardFormat>& Formats) {
  auto data = std::make_unique<QMimeData>();
  for (const TClipboardFormat& format : Formats) {
    data->setData(QString::fromStdString(format.MimeType),
                  QByteArray(reinterpret_cast<const char*>(format.Bytes.data()),
                             qsizetype(format.Bytes.size())));
  }
  // The clipboard takes the data over.
  QGuiApplication::clipboard()->setMimeData(data.release(), QClipboard::Clipboard);
}

bool CopyPictureToClipboard(TPicture& Picture) {
  auto* bitmap = dynamic_cast<TBitmap*>(Picture.Graphic());
  if (bitmap == nullptr || bitmap->Empty()) return false;
  SetClipboardFormats(CaptureFormats(*bitmap));
  return true;
}

}  // namespace snapdeck
