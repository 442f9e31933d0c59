// The screen grab of the main window and the overlay. The pixels come from the screen in its
// own format: straight into a device-dependent bitmap, or through a device-dependent copy that
// is converted when the bitmap has a device-independent format of its own.

#include "desktop/ScreenShot.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/ScreenDevice.h"

namespace snapdeck {

namespace {

// At most this many entries of the system palette are read.
constexpr std::size_t kMaxPaletteEntries = 256;

// Grabs into a device-dependent bitmap of the screen's format and converts it into Bitmap's
// own format.
bool CopyThroughDeviceBitmap(IScreenGrabber& Screen, std::int32_t X, std::int32_t Y,
                             std::int32_t Width, std::int32_t Height, TBitmap& Bitmap) {
  const TPixelFormat target = Bitmap.PixelFormat();
  if (target == pfCustom) return false;
  TBitmap grab;
  grab.SetSize(Bitmap.Width(), Bitmap.Height());
  if (Bitmap.HasPalette()) grab.SetPalette(Bitmap.Palette());
  if (!Screen.CopyRect(X, Y, Width, Height, grab)) return false;
  grab.SetPixelFormat(target);
  for (std::int32_t row = 0; row < grab.Height(); ++row) {
    const auto from = grab.ConstScanLine(row);
    const auto to = Bitmap.ScanLine(row);
    std::memcpy(to.data(), from.data(), std::min(from.size(), to.size()));
  }
  return true;
}

// Copies straight into Bitmap, the grabber telling Ready of each band of rows meanwhile.
bool CopyTellingRows(IScreenGrabber& Screen, std::int32_t X, std::int32_t Y, std::int32_t Width,
                     std::int32_t Height, TBitmap& Bitmap, TRowsReady* Ready) {
  struct TReporting {
    IScreenGrabber& Screen;
    ~TReporting() { Screen.ReportRowsTo(nullptr); }
  } reporting{Screen};
  Screen.ReportRowsTo(Ready);
  return Screen.CopyRect(X, Y, Width, Height, Bitmap);
}

}  // namespace

void ScreenShot(IScreenGrabber& Screen, std::int32_t X, std::int32_t Y, std::int32_t Width,
                std::int32_t Height, TBitmap& Bitmap, TRowsReady* Ready) {
  if (Width <= 0 || Height <= 0) return;
  const ScreenSize pixels = Screen.PixelSize(X, Y, Width, Height);
  if (pixels.Width <= 0 || pixels.Height <= 0) return;
  Bitmap.SetWidth(pixels.Width);
  Bitmap.SetHeight(pixels.Height);

  const IScreenDevice* device = Screen.Device();
  if (device == nullptr) return;

  if ((device->RasterCaps() & RC_PALETTE) != 0) {
    std::vector<TPaletteEntry> entries = device->SystemPaletteEntries();
    if (entries.size() > kMaxPaletteEntries) entries.resize(kMaxPaletteEntries);
    if (!entries.empty()) Bitmap.SetPalette(TPalette(std::move(entries)));
  }

  // The grabber writes pixels in its device's format into device-dependent bitmaps, which are
  // made in the installed device's format: the two must agree.
  const TDeviceFormat format = device->Format();
  if (ScreenDevice().Format() != format) throw EInvalidGraphicOperation(kGrabDeviceNotInstalled);
  const bool copied = Bitmap.HandleType() == bmDDB && Bitmap.PixelLayout() == format
                          ? CopyTellingRows(Screen, X, Y, Width, Height, Bitmap, Ready)
                          : CopyThroughDeviceBitmap(Screen, X, Y, Width, Height, Bitmap);
  if (copied && Ready != nullptr) Ready->Publish(Bitmap.Height());
}

}  // namespace snapdeck
