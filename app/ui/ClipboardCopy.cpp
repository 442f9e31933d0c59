// The clipboard's image formats, written by the save command's own encoders.

#include "app/ui/ClipboardCopy.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/Bitmap.h"
#include "platform/Stream.h"
#include "save/PNGWriter.h"

namespace snapdeck {

bool CopyPictureToClipboard(TPicture& Picture) {
  auto* bitmap = dynamic_cast<TBitmap*>(Picture.Graphic());
  if (bitmap == nullptr || bitmap->Empty()) return false;
  const std::vector<std::uint8_t> png = EncodePNG(*bitmap);
  TMemoryStream bmp;
  bitmap->SaveToStream(bmp);

  auto data = std::make_unique<QMimeData>();
  data->setData(QStringLiteral("image/png"),
                QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size())));
  data->setData(QStringLiteral("image/bmp"),
                QByteArray(reinterpret_cast<const char*>(bmp.Memory().data()),
                           qsizetype(bmp.Memory().size())));
  // The clipboard takes the data over.
  QGuiApplication::clipboard()->setMimeData(data.release(), QClipboard::Clipboard);
  return true;
}

}  // namespace snapdeck
