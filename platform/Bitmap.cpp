// The bitmap: size, format and handle kind, rows, palette, transparency, and sharing of the
// pixels between assigned bitmaps (copy on the first change).

#include "platform/Bitmap.h"

#include <algorithm>
#include <cstring>

#include "platform/BitmapImage.h"
#include "platform/BmpFormat.h"
#include "platform/Exception.h"
#include "platform/Messages.h"

namespace snapdeck {

TBitmap::TBitmap() : image_(std::make_shared<TBitmapImage>()) {
  image_->Layout = ScreenDevice().Format();
}

TBitmap::~TBitmap() = default;

void TBitmap::ImportFrom(const TPersistent* Source) {
  if (Source == nullptr) {
    image_ = std::make_shared<TBitmapImage>();
    image_->Layout = ScreenDevice().Format();
    transparentColor_ = clNone;
    TGraphic::SetTransparent(false);
    Changed(*this);
    return;
  }
  if (const auto* other = dynamic_cast<const TBitmap*>(Source)) {
    if (other == this) return;
    image_ = other->image_;
    transparentColor_ = other->transparentColor_;
    TGraphic::SetTransparent(other->Transparent());
    Changed(*this);
    return;
  }
  TGraphic::ImportFrom(Source);
}

TBitmapImage& TBitmap::Unshare() {
  if (image_.use_count() > 1) image_ = std::make_shared<TBitmapImage>(*image_);
  return *image_;
}

bool TBitmap::Empty() const {
  return image_->Width == 0 || image_->Height == 0;
}
int TBitmap::Width() const {
  return image_->Width;
}
int TBitmap::Height() const {
  return image_->Height;
}

void TBitmap::SetWidth(int Value) {
  SetSize(Value, image_->Height);
}
void TBitmap::SetHeight(int Value) {
  SetSize(image_->Width, Value);
}

void TBitmap::SetSize(int NewWidth, int NewHeight) {
  if (NewWidth < 0 || NewHeight < 0)
    throw EInvalidGraphic(
        FormatText(kInvalidBitmapSize, {std::to_string(NewWidth), std::to_string(NewHeight)}));
  // A device-dependent bitmap is made anew in the screen's current format, even when only its
  // size stays; a device-independent one keeps its own.
  const bool ddb = image_->HandleType == bmDDB;
  const TDeviceFormat device = ScreenDevice().Format();
  if (NewWidth == image_->Width && NewHeight == image_->Height &&
      (!ddb || image_->Layout == device))
    return;
  Resize(NewWidth, NewHeight);
  Changed(*this);
}

void TBitmap::Resize(int NewWidth, int NewHeight) {
  const TBitmapImage* source = image_.get();
  TDeviceFormat layout = source->Layout;
  TBitmapImage converted;
  if (source->HandleType == bmDDB) {
    // A device-dependent bitmap follows the screen's current format; what it held so far is
    // converted first when that format changed.
    layout = ScreenDevice().Format();
    if (!(source->Layout == layout) && !Empty()) {
      converted = ConvertImage(*source, pfDevice, ScreenDevice());
      source = &converted;
    }
  }

  TBitmapImage fresh;
  fresh.Format = source->Format;
  fresh.HandleType = source->HandleType;
  fresh.Palette = source->Palette;
  AllocatePixels(fresh, NewWidth, NewHeight, layout);
  // The area both sizes share keeps its pixels.
  if (source->Layout == layout) {
    const int w = std::min(NewWidth, source->Width);
    const int h = std::min(NewHeight, source->Height);
    const std::size_t bits = std::size_t(std::max(w, 0)) * std::size_t(layout.BitsPerPixel);
    const std::size_t fullBytes = bits / 8;
    const int restBits = int(bits % 8);
    for (int y = 0; y < h && w > 0; ++y) {
      std::memcpy(fresh.Row(y), source->Row(y), fullBytes);
      if (restBits != 0)
        fresh.Row(y)[fullBytes] = std::uint8_t(source->Row(y)[fullBytes] & (0xFF00 >> restBits));
    }
  }
  image_ = std::make_shared<TBitmapImage>(std::move(fresh));
}

TPixelFormat TBitmap::PixelFormat() const {
  return image_->HandleType == bmDDB ? pfDevice : image_->Format;
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == pfCustom || Value > pfCustom) throw EInvalidGraphic(kInvalidPixelFormat);
  if (Value == PixelFormat()) return;
  if (Empty()) {
    TBitmapImage& img = Unshare();
    img.Format = Value;
    img.HandleType = Value == pfDevice ? bmDDB : bmDIB;
    img.Layout = Value == pfDevice ? ScreenDevice().Format() : LayoutOfFormat(Value);
    const TDeviceFormat l = img.Layout;
    AllocatePixels(img, img.Width, img.Height, l);
  } else if (Value == pf24bit && image_.use_count() == 1 && ConvertTo24InPlace(*image_)) {
    // 32-bit pixels that no other bitmap shares became 24-bit ones in their own bytes (in
    // memory made elsewhere too: the bitmap writes there while it holds the memory alone).
  } else {
    image_ = std::make_shared<TBitmapImage>(ConvertImage(*image_, Value, ScreenDevice()));
  }
  Changed(*this);
}

TBitmap24Packer::TBitmap24Packer(TBitmap& Bitmap) : bitmap_(Bitmap) {
  // The cases in which SetPixelFormat(pf24bit) converts in place.
  inPlace_ = !Bitmap.Empty() && Bitmap.PixelFormat() != pf24bit && Bitmap.image_.use_count() == 1 &&
             CanConvertTo24InPlace(*Bitmap.image_);
}

int TBitmap24Packer::Height() const {
  return bitmap_.image_->Height;
}

std::size_t TBitmap24Packer::Stride() const {
  return Stride24(*bitmap_.image_);
}

const std::uint8_t* TBitmap24Packer::Row(int Y) const {
  return bitmap_.image_->Pixels.data() + std::size_t(Y) * Stride();
}

void TBitmap24Packer::PackTo(int Rows) {
  const int end = std::min(Rows, Height());
  if (end <= packed_) return;
  PackRowsTo24InPlace(*bitmap_.image_, packed_, end);
  packed_ = end;
}

void TBitmap24Packer::Finish() {
  PackTo(Height());
  EndConvertTo24InPlace(*bitmap_.image_);
  bitmap_.Changed(bitmap_);
}

TBitmapHandleType TBitmap::HandleType() const {
  return image_->HandleType;
}

void TBitmap::SetHandleType(TBitmapHandleType Value) {
  if (Value == image_->HandleType) return;
  if (Value == bmDDB) {
    SetPixelFormat(pfDevice);
    return;
  }
  // The same pixels, now device-independent in the format that stores them unchanged.
  TBitmapImage& img = Unshare();
  img.HandleType = bmDIB;
  img.Format = FormatOfLayout(img.Layout);
  Changed(*this);
}

int TBitmap::BitsPerPixel() const {
  return image_->Layout.BitsPerPixel;
}
TDeviceFormat TBitmap::PixelLayout() const {
  return image_->Layout;
}
std::size_t TBitmap::RowStride() const {
  return std::size_t(
      snapdeck::RowStride(std::uint64_t(image_->Width), unsigned(image_->Layout.BitsPerPixel)));
}

std::span<std::uint8_t> TBitmap::ScanLine(int Row) {
  if (Row < 0 || Row >= image_->Height || image_->Width == 0)
    throw EInvalidGraphicOperation(kScanLineRange);
  TBitmapImage& img = Unshare();
  return {img.Row(Row), img.Stride};
}

std::span<const std::uint8_t> TBitmap::ScanLine(int Row) const {
  if (Row < 0 || Row >= image_->Height || image_->Width == 0)
    throw EInvalidGraphicOperation(kScanLineRange);
  return {image_->Row(Row), image_->Stride};
}

void TBitmap::SetPixelMemory(std::shared_ptr<TPixelMemory> Memory) {
  const TBitmapImage& old = *image_;
  const std::size_t bytes = old.Stride * std::size_t(old.Height);
  if (!Memory || Memory->Size() < bytes) throw EInvalidGraphicOperation(kPixelMemoryTooSmall);
  auto moved = std::make_shared<TBitmapImage>();
  moved->Width = old.Width;
  moved->Height = old.Height;
  moved->Format = old.Format;
  moved->HandleType = old.HandleType;
  moved->Layout = old.Layout;
  moved->Stride = old.Stride;
  moved->Palette = old.Palette;
  moved->Pixels = TPixelBuffer(std::move(Memory), bytes);
  image_ = std::move(moved);
  Changed(*this);
}

TPixelMemory* TBitmap::ExclusivePixelMemory() {
  return image_.use_count() == 1 ? image_->Pixels.Memory() : nullptr;
}

TColor TBitmap::Pixel(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= image_->Width || Y >= image_->Height) return clNone;
  TBitmapImage one;
  one.Layout = image_->Layout;
  one.Width = image_->Width;
  one.Height = 1;
  one.Stride = image_->Stride;
  // Decoding one row is enough; copy only that row.
  one.Pixels = TPixelBuffer(image_->Stride, false);
  std::memcpy(one.Pixels.data(), image_->Row(Y), image_->Stride);
  std::vector<std::uint8_t> bgr(std::size_t(one.Width) * 3);
  DecodeRowBGR(one, EffectiveColorTable(*image_), 0, bgr.data());
  const std::uint8_t* p = bgr.data() + std::size_t(X) * 3;
  return RGB(p[2], p[1], p[0]);
}

TPalette TBitmap::Palette() const {
  return image_->Palette;
}

void TBitmap::SetPalette(const TPalette& Value) {
  Unshare().Palette = Value;
  Changed(*this);
}

TPalette TBitmap::ReleasePalette() {
  TPalette p = std::move(Unshare().Palette);
  image_->Palette = TPalette();
  return p;
}

bool TBitmap::Transparent() const {
  return TGraphic::Transparent();
}
void TBitmap::SetTransparent(bool Value) {
  TGraphic::SetTransparent(Value);
}

TColor TBitmap::TransparentColor() const {
  if (transparentColor_ != clNone) return transparentColor_;
  if (Empty()) return clNone;
  return Pixel(0, image_->Height - 1);
}

void TBitmap::SetTransparentColor(TColor Value) {
  transparentColor_ = Value;
  Changed(*this);
}

std::unique_ptr<TBitmap> TBitmap::MaskBitmap() const {
  auto mask = std::make_unique<TBitmap>();
  mask->SetPixelFormat(pf1bit);
  mask->SetPalette(FixedColorTable(1));
  if (Empty()) return mask;
  mask->SetSize(Width(), Height());
  const TColor key = TransparentColor();
  const std::uint8_t kb = GetBValue(key), kg = GetGValue(key), kr = GetRValue(key);
  const TPalette table = EffectiveColorTable(*image_);
  std::vector<std::uint8_t> bgr(std::size_t(Width()) * 3);
  for (int y = 0; y < Height(); ++y) {
    DecodeRowBGR(*image_, table, y, bgr.data());
    auto row = mask->ScanLine(y);
    for (int x = 0; x < Width(); ++x) {
      const std::uint8_t* p = bgr.data() + std::size_t(x) * 3;
      if (p[0] == kb && p[1] == kg && p[2] == kr)
        row[std::size_t(x) >> 3] |= std::uint8_t(0x80 >> (x & 7));
    }
  }
  return mask;
}

void TBitmap::LoadFromStream(TStream& Stream) {
  image_ = std::make_shared<TBitmapImage>(ReadBmp(Stream));
  Changed(*this);
}

void TBitmap::SaveToStream(TStream& Stream) {
  WriteBmp(*image_, Stream);
}

}  // namespace snapdeck
