#pragma once
// Captures as the screen grab leaves them: a device-dependent bitmap of the test screen
// device's format, filled from red, green, blue test pixels.

#include <memory>

#include "platform/Bitmap.h"
#include "platform/ScreenDevice.h"
#include "tests/save/TestFiles.h"

namespace snapdeck::test {

// A device-dependent bitmap made on a FakeScreenDevice of Bits per pixel (32, 24, 16, 8).
inline std::unique_ptr<TBitmap> MakeCapture(int bits, const TRgbImage& image) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(image.Width, image.Height);
  for (int y = 0; y < image.Height; ++y) {
    std::uint8_t* row = bitmap->ScanLine(y).data();
    for (int x = 0; x < image.Width; ++x) {
      const std::uint8_t* p = image.Pixel(x, y);
      row[x * 3] = p[2];
      row[x * 3 + 1] = p[1];
      row[x * 3 + 2] = p[0];
    }
  }
  ScopedScreenDevice device(std::make_shared<FakeScreenDevice>(bits));
  bitmap->SetPixelFormat(pfDevice);
  return bitmap;
}

// The pixels of Bitmap as red, green, blue, as the platform converts them to 24 bits.
inline TRgbImage PixelsOf(const TBitmap& bitmap) {
  TBitmap copy;
  copy.Assign(bitmap);
  copy.SetPixelFormat(pf24bit);
  TRgbImage image{copy.Width(), copy.Height(), {}};
  for (int y = 0; y < copy.Height(); ++y) {
    const std::uint8_t* row = copy.ScanLine(y).data();
    for (int x = 0; x < copy.Width(); ++x)
      image.Pixels.insert(image.Pixels.end(), {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]});
  }
  return image;
}

// Decodes a JPEG or BMP file with Pillow into red, green, blue pixels.
inline TRgbImage DecodeWithPillow(const TTempDir& dir, const std::string& file) {
  const std::string raw = dir / "pillow.ppm";
  const std::string script =
      "import sys; from PIL import Image; Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2], "
      "'PPM')";
  if (RunCommand("/usr/bin/python3 -c " + Quote(script) + " " + Quote(file) + " " + Quote(raw)) !=
      0) {
    throw std::runtime_error("Pillow could not decode " + file);
  }
  return ReadPpm(raw);
}

inline TRgbImage DecodeWithDjpeg(const TTempDir& dir, const std::string& file) {
  const std::string raw = dir / "djpeg.ppm";
  if (RunCommand("djpeg -pnm -outfile " + Quote(raw) + " " + Quote(file)) != 0) {
    throw std::runtime_error("djpeg could not decode " + file);
  }
  return ReadPpm(raw);
}

}  // namespace snapdeck::test
