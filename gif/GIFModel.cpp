// The GIF object model: the image with its settings and logical screen, the header item, the
// frames with their bounds and index buffers, the extension blocks, warnings, progress and the
// registration of the GIF graphic class with the platform.

#include <algorithm>
#include <cstdio>
#include <new>

#include "GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Picture.h"
#include "platform/ScreenDevice.h"
#include "platform/Stream.h"

namespace snapdeck {

// Colour maps ---------------------------------------------------------------------------------

void TGIFGlobalColorMap::ReportWarning(const std::string& Message) {
  OwnerHeader->ReportWarning(Message);
}

void TGIFGlobalColorMap::CountUsage(std::array<std::uint64_t, MaxColors>& Counts) const {
  // The global table serves every frame that has no table of its own.
  TGIFImage* image = OwnerHeader->OwnerImage;
  if (image == nullptr) return;
  for (auto& frame : image->Frames.Entries) {
    if (frame->LocalMap.EntryCount > 0) continue;
    for (std::uint8_t index : frame->IndexBuffer)
      if (index < EntryCount) ++Counts[index];
  }
}

void TGIFGlobalColorMap::RemapPixels(const std::array<std::uint8_t, MaxColors>& NewIndex) {
  TGIFImage* image = OwnerHeader->OwnerImage;
  if (image == nullptr) return;
  for (auto& frame : image->Frames.Entries) {
    if (frame->LocalMap.EntryCount > 0) continue;
    for (std::uint8_t& index : frame->IndexBuffer) index = NewIndex[index];
  }
}

void TGIFLocalColorMap::ReportWarning(const std::string& Message) {
  OwnerFrame->ReportWarning(Message);
}

void TGIFLocalColorMap::CountUsage(std::array<std::uint64_t, MaxColors>& Counts) const {
  for (std::uint8_t index : OwnerFrame->IndexBuffer)
    if (index < EntryCount) ++Counts[index];
}

void TGIFLocalColorMap::RemapPixels(const std::array<std::uint8_t, MaxColors>& NewIndex) {
  for (std::uint8_t& index : OwnerFrame->IndexBuffer) index = NewIndex[index];
}

// Items and lists -----------------------------------------------------------------------------

void TGIFItem::ReportWarning(const std::string& Message) {
  if (OwnerImage != nullptr) OwnerImage->ReportWarning(*this, Message);
}

template <class T>
void TGIFList<T>::ReportWarning(const std::string& Message) {
  if (OwnerImage != nullptr) OwnerImage->ReportWarning(*this, Message);
}

template class TGIFList<TGIFSubImage>;
template class TGIFList<TGIFExtension>;

// Header --------------------------------------------------------------------------------------

TGIFHeader::TGIFHeader(TGIFImage* Owner) : TGIFItem(Owner), GlobalMap(*this) {
  ResetHeader();
}

void TGIFHeader::ImportFrom(const TPersistent* Source) {
  if (Source == this) return;
  if (const auto* other = dynamic_cast<const TGIFHeader*>(Source)) {
    GlobalMap.ImportFrom(&other->GlobalMap);
    ScreenDescriptor = other->ScreenDescriptor;
    return;
  }
  if (const auto* map = dynamic_cast<const TGIFColorMap*>(Source)) {
    ResetHeader();
    GlobalMap.ImportFrom(map);
    return;
  }
  TGIFItem::ImportFrom(Source);
}

TGIFRevision TGIFHeader::ItemRevision() const {
  return GlobalMap.UsageSorted || ScreenDescriptor.AspectByte != 0 ? rev89a : rev87a;
}

void TGIFHeader::ResetHeader() {
  GlobalMap.ClearColors();
  ScreenDescriptor = TGIFScreenDescriptor{};
}

// Frame ---------------------------------------------------------------------------------------

TGIFSubImage::TGIFSubImage(TGIFImage* Owner)
    : TGIFItem(Owner), LocalMap(*this), Extensions(Owner) {}

TGIFSubImage::~TGIFSubImage() {
  // The extensions go first: the control block points into them.
  Extensions.Clear();
}

bool TGIFSubImage::IsFrameEmpty() const {
  if (Descriptor.FrameWidth == 0 || Descriptor.FrameHeight == 0) return true;
  return IndexSource == nullptr && (IndexBuffer.empty() || IndexBufferSize == 0);
}

void TGIFSubImage::AllocateIndices(bool Zeroed) {
  ReleaseIndices();
  const std::size_t size = static_cast<std::size_t>(Descriptor.FrameWidth) * Descriptor.FrameHeight;
  if (size == 0) return;
  try {
    if (Zeroed)
      IndexBuffer.assign(size, 0);
    else
      IndexBuffer.reserve(size);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(kSIndexBufferTooLarge);
  }
  IndexBufferSize = size;
}

void TGIFSubImage::ReleaseIndices() {
  IndexBuffer.clear();
  IndexBuffer.shrink_to_fit();
  IndexBufferSize = 0;
}

void TGIFSubImage::SetFrameBounds(std::uint16_t Left, std::uint16_t Top, std::uint16_t Width,
                                  std::uint16_t Height) {
  PlaceFrame(Left, Top, Width, Height, true);
}

void TGIFSubImage::PlaceFrame(std::uint16_t Left, std::uint16_t Top, std::uint16_t Width,
                              std::uint16_t Height, bool NewIndices) {
  const bool resized = Width != Descriptor.FrameWidth || Height != Descriptor.FrameHeight;
  Descriptor.FrameLeft = Left;
  Descriptor.FrameTop = Top;
  Descriptor.FrameWidth = Width;
  Descriptor.FrameHeight = Height;
  if (resized) {
    FrameBitmap.reset();
    ReleaseIndices();
    if (NewIndices) AllocateIndices();
  }
  if (OwnerImage == nullptr) return;
  bool warned = false;
  const int right = Left + Width;
  const int bottom = Top + Height;
  // The logical screen grows to hold the frame; a screen that already had a size warns.
  if (OwnerImage->LogicalWidth() < right) {
    if (OwnerImage->LogicalWidth() > 0) {
      ReportWarning(kSImageWidthTooSmall);
      warned = true;
    }
    OwnerImage->SetLogicalWidth(static_cast<std::uint16_t>(std::min(right, 0xFFFF)));
  }
  if (OwnerImage->LogicalHeight() < bottom) {
    if (OwnerImage->LogicalHeight() > 0) {
      ReportWarning(kSImageHeightTooSmall);
      warned = true;
    }
    OwnerImage->SetLogicalHeight(static_cast<std::uint16_t>(std::min(bottom, 0xFFFF)));
  }
  if (warned) ReportWarning(kSImageExceedsScreen);
}

void TGIFSubImage::SetFrameLeft(std::uint16_t v) {
  SetFrameBounds(v, Descriptor.FrameTop, Descriptor.FrameWidth, Descriptor.FrameHeight);
}
void TGIFSubImage::SetFrameTop(std::uint16_t v) {
  SetFrameBounds(Descriptor.FrameLeft, v, Descriptor.FrameWidth, Descriptor.FrameHeight);
}
void TGIFSubImage::SetFrameWidth(std::uint16_t v) {
  SetFrameBounds(Descriptor.FrameLeft, Descriptor.FrameTop, v, Descriptor.FrameHeight);
}
void TGIFSubImage::SetFrameHeight(std::uint16_t v) {
  SetFrameBounds(Descriptor.FrameLeft, Descriptor.FrameTop, Descriptor.FrameWidth, v);
}

void TGIFSubImage::ResetFrame() {
  Extensions.Clear();
  LocalMap.ClearColors();
  ReleaseIndices();
  SetFrameHeight(0);
  SetFrameWidth(0);
  IsTransparent = false;
  ControlBlock = nullptr;
  FrameBitmap.reset();
}

std::uint8_t* TGIFSubImage::IndexRow(int y) {
  if (y < 0 || y >= Descriptor.FrameHeight) throw GIFException(kSInvalidPixelCoordinates);
  if (IndexBuffer.empty()) AllocateIndices();
  if (IndexBufferSize == 0) throw GIFException(kSImageEmpty);
  return IndexBuffer.data() + static_cast<std::size_t>(y) * Descriptor.FrameWidth;
}

TGIFColorMap& TGIFSubImage::ActiveMap() {
  if (LocalMap.EntryCount > 0) return LocalMap;
  if (OwnerImage != nullptr && OwnerImage->HeaderBlock->GlobalMap.EntryCount > 0)
    return OwnerImage->HeaderBlock->GlobalMap;
  return LocalMap;
}

TGIFRevision TGIFSubImage::ItemRevision() const {
  // Every extension needs 89a.
  return LocalMap.UsageSorted || Extensions.Count() > 0 ? rev89a : rev87a;
}

// Extensions ----------------------------------------------------------------------------------

TGIFExtension::TGIFExtension(TGIFSubImage& Frame)
    : TGIFItem(Frame.OwnerImage), OwnerFrame(&Frame) {}

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage& Frame)
    : TGIFExtension(Frame) {
  if (Frame.ControlBlock == nullptr) Frame.ControlBlock = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  if (OwnerFrame->ControlBlock == this) OwnerFrame->ControlBlock = nullptr;
}

void TGIFGraphicControlExtension::MarkTransparent(bool On) {
  if (On)
    ControlRecord.ControlFlags |= 0x01;
  else
    ControlRecord.ControlFlags &= static_cast<std::uint8_t>(~0x01);
  OwnerFrame->IsTransparent = On;
}

void TGIFGraphicControlExtension::SetTransparencyIndex(int Index) {
  const int count = OwnerFrame->ActiveMap().EntryCount;
  if (count > 0 && (Index < 0 || Index >= count)) {
    ReportWarning(kSInvalidColorIndex);
    Index = 0;
  }
  ControlRecord.TransparencyIndex = static_cast<std::uint8_t>(Index);
}

std::unique_ptr<TGIFExtension> TGIFGraphicControlExtension::CloneFor(TGIFSubImage& Frame) const {
  auto copy = std::make_unique<TGIFGraphicControlExtension>(Frame);
  copy->ControlRecord = ControlRecord;
  // Read back from a file, the block size and terminator are what the writer puts there.
  copy->ControlRecord.BlockSize = 4;
  copy->ControlRecord.Terminator = 0;
  return copy;
}

std::unique_ptr<TGIFExtension> TGIFCommentExtension::CloneFor(TGIFSubImage& Frame) const {
  auto copy = std::make_unique<TGIFCommentExtension>(Frame);
  copy->Text = Text;
  return copy;
}

std::unique_ptr<TGIFExtension> TGIFTextExtension::CloneFor(TGIFSubImage& Frame) const {
  auto copy = std::make_unique<TGIFTextExtension>(Frame);
  copy->GridLeft = GridLeft;
  copy->GridTop = GridTop;
  copy->GridWidth = GridWidth;
  copy->GridHeight = GridHeight;
  copy->CellWidth = CellWidth;
  copy->CellHeight = CellHeight;
  copy->ForegroundIndex = ForegroundIndex;
  copy->BackgroundIndex = BackgroundIndex;
  copy->Text = Text;
  return copy;
}

std::unique_ptr<TGIFExtension> TGIFApplicationExtension::CloneFor(TGIFSubImage& Frame) const {
  auto copy = std::make_unique<TGIFApplicationExtension>(Frame);
  copy->Identifier = Identifier;
  copy->Authentication = Authentication;
  copy->Data = Data;
  return copy;
}

// Image ---------------------------------------------------------------------------------------

TGIFImage::TGIFImage() : Frames(this), HeaderBlock(std::make_unique<TGIFHeader>(this)) {
  ResetImage();
}

TGIFImage::~TGIFImage() {
  ResetImage();
}

void TGIFImage::ResetImage() {
  Frames.Clear();
  HeaderBlock->GlobalMap.ClearColors();
  HeaderBlock->ScreenDescriptor.ScreenW = 0;
  HeaderBlock->ScreenDescriptor.ScreenH = 0;
  HeaderBlock->UpdateFlags();
}

int TGIFImage::AppendFrame(std::unique_ptr<TGIFSubImage> Frame) {
  if (Frame == nullptr || Frame->OwnerImage != this) throw GIFException(kSUnsupportedObject);
  const int index = Frames.Add(std::move(Frame));
  Changed(*this);
  return index;
}

int TGIFImage::AppendFrame(const TPersistent& Item) {
  if (dynamic_cast<const TGraphic*>(&Item) == nullptr) throw GIFException(kSUnsupportedObject);
  auto frame = std::make_unique<TGIFSubImage>(this);
  frame->ImportFrom(&Item);
  return AppendFrame(std::move(frame));
}

void TGIFImage::SetLogicalWidth(std::uint16_t Value) {
  for (auto& frame : Frames.Entries) {
    if (frame->Descriptor.FrameLeft + frame->Descriptor.FrameWidth > Value)
      throw GIFException(kSImageWidthTooSmall);
  }
  if (Value == HeaderBlock->ScreenDescriptor.ScreenW) return;
  HeaderBlock->ScreenDescriptor.ScreenW = Value;
  Changed(*this);
}

void TGIFImage::SetLogicalHeight(std::uint16_t Value) {
  for (auto& frame : Frames.Entries) {
    if (frame->Descriptor.FrameTop + frame->Descriptor.FrameHeight > Value)
      throw GIFException(kSImageHeightTooSmall);
  }
  if (Value == HeaderBlock->ScreenDescriptor.ScreenH) return;
  HeaderBlock->ScreenDescriptor.ScreenH = Value;
  Changed(*this);
}

void TGIFImage::SetWidth(int Value) {
  SetLogicalWidth(static_cast<std::uint16_t>(std::clamp(Value, 0, 0xFFFF)));
}

void TGIFImage::SetHeight(int Value) {
  SetLogicalHeight(static_cast<std::uint16_t>(std::clamp(Value, 0, 0xFFFF)));
}

int TGIFImage::MaxPixelBits() const {
  int bits = HeaderBlock->GlobalMap.TableBits();
  for (auto& frame : Frames.Entries) bits = std::max(bits, frame->LocalMap.TableBits());
  return bits;
}

int TGIFImage::MaxResolution() const {
  return MaxPixelBits() - 1;
}

TGIFRevision TGIFImage::RequiredRevision() const {
  TGIFRevision revision = revNone;
  for (auto& frame : Frames.Entries) {
    revision = std::max(revision, frame->ItemRevision());
    if (revision == rev89a) break;
  }
  return revision;
}

void TGIFImage::ReportWarning(TObject& Sender, const std::string& Message) {
  if (WarningSink) WarningSink(Sender, 1, Message);
}

void TGIFImage::ReportProgress(TObject& Sender, TProgressStage Stage, std::int64_t Done,
                               std::int64_t Total, const std::string& Message) {
  // Percentages are Done x 100 / Total rounded to the nearest integer.
  const std::int64_t percent = Total > 0 ? (Done * 100 + Total / 2) / Total : 0;
  Progress(Sender, Stage, static_cast<std::uint8_t>(std::clamp<std::int64_t>(percent, 0, 100)),
           false, TRect{}, Message);
}

void TGIFImage::ExportTo(TPersistent& Dest) const {
  // Rendering into a bitmap belongs to drawing, which this program never does.
  TGraphic::ExportTo(Dest);
}

void TGIFImage::LoadFromStream(TStream& /*Stream*/) {
  throw GIFException(kSReadingNotSupported);
}

// Registration --------------------------------------------------------------------------------

namespace {

int registrations = 0;
unsigned clipboardFormat = 0;

// The unit's start and end: register once, unregister when the program ends.
struct TGIFUnit {
  TGIFUnit() { RegisterGIFImage(); }
  ~TGIFUnit() {
    if (registrations > 0) TPicture::UnregisterFileFormat(kGIFExtension);
  }
};
const TGIFUnit unit;

}  // namespace

void RegisterGIFImage() {
  if (registrations++ > 0) return;
  TPicture::RegisterFileFormat(kGIFExtension, kGIFDescription, "TGIFImage", [] {
    return std::unique_ptr<TGraphic>(std::make_unique<TGIFImage>());
  });
  clipboardFormat = TPicture::RegisterClipboardFormat(kGIFClipboardFormat);
}

// Asked of the screen device in use at each call: the registration runs during static
// initialisation, before the program has installed the device of its display.
bool GIFPaletteDisplay() {
  return ScreenDevice().Format().BitsPerPixel <= 8;
}

unsigned GIFClipboardFormat() {
  return clipboardFormat;
}

}  // namespace snapdeck
