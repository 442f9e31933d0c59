#pragma once
// The GIF encoder's model, private to the library (its users read gif/GIF.h): the in-memory
// model of a GIF file (image, header item, frames, colour tables, extension blocks, trailer), the
// import of a platform bitmap into it and the writer of its bytes. The model is a strict
// ownership tree: the image owns its header and frames, a frame owns its table, its extensions,
// its indices and its bitmap.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gif/GIFTexts.h"
#include "gif/GIFTypes.h"
#include "platform/Color.h"
#include "platform/Graphic.h"
#include "platform/Palette.h"

namespace snapdeck {

class TBitmap;
class TPicture;
class TStream;
class TGIFImage;
class TGIFHeader;
class TGIFSubImage;
class TGIFGraphicControlExtension;

// The file extension and description under which TGIFImage is registered, and the name of its
// clipboard format.
inline constexpr const char* kGIFExtension = "GIF";
inline constexpr const char* kGIFDescription = "GIF Image";
inline constexpr const char* kGIFClipboardFormat = "GIF Image";

// The largest width or height a frame or the logical screen can have.
inline constexpr std::uint32_t kGIFMaxDimension = 65535;

// The version an item needs in the file.
enum TGIFRevision : std::uint8_t {
  revNone = 0,
  rev87a = 1,
  rev89a = 2,
};

// A colour in the encoder: 0x00BBGGRR, red in the low byte.
using TGIFColor = TColor;

// Receives the model's soft problems. Every warning of the model and of the import has
// severity 1.
using TGIFWarningEvent =
    std::function<void(TObject& Sender, int Severity, const std::string& Message)>;

// A colour table: (red, green, blue) triplets, grown in steps of 16 and then 32 entries.
class TGIFColorMap : public TPersistent {
 public:
  static constexpr int MaxColors = 256;

  TGIFColorMap() = default;
  TGIFColorMap(const TGIFColorMap&) = delete;
  TGIFColorMap& operator=(const TGIFColorMap&) = delete;
  ~TGIFColorMap() override = default;

  std::string ClassName() const override { return "TGIFColorMap"; }
  // Copies another map's entries, count and sort flag.
  void ImportFrom(const TPersistent* Source) override;

  virtual void ReportWarning(const std::string& Message) = 0;
  // Counts for each entry the pixels that use it; Counts has MaxColors slots.
  virtual void CountUsage(std::array<std::uint64_t, MaxColors>& Counts) const = 0;
  // Renumbers the pixels that use this table: pixel value i becomes NewIndex[i].
  virtual void RemapPixels(const std::array<std::uint8_t, MaxColors>& NewIndex) = 0;
  // Sorts the entries by use, most used first, drops unused entries and renumbers the pixels.
  // Equally used entries keep their table order. Marks a table of more than one entry sorted.
  virtual void SortByUsage();

  void ClearColors();
  void Reserve(int n);
  int AppendColor(TGIFColor Color);
  int FindColor(TGIFColor Color) const;
  int AppendIfMissing(TGIFColor Color);
  void FillFromPalette(const TPalette& Palette);
  // A DIB colour table: n quads of blue, green, red and a reserved byte.
  void FillFromColorTable(const std::uint8_t* Quads, int n);
  // The colour table a bitmap declares, every entry in order, at most 256.
  void FillFromDIB(const TBitmap& Bitmap);
  void RemoveColor(int Index);
  TGIFColor ColorAt(int Index);
  int TableBits() const { return BitsForColors(EntryCount); }
  static int BitsForColors(int n);
  // Writes the table with its padding to 2^TableBits entries; nothing when it is empty.
  void WriteTable(TStream& Stream) const;

  // Swaps the first and third byte of every entry (rows of blue, green, red become red, green,
  // blue triplets).
  void SwapRedBlue();

  std::vector<std::uint8_t> Triplets;  // Allocated x 3 bytes
  int EntryCount = 0;
  int Allocated = 0;
  bool UsageSorted = false;
};

// The file's global colour table.
class TGIFGlobalColorMap : public TGIFColorMap {
 public:
  explicit TGIFGlobalColorMap(TGIFHeader& Owner) : OwnerHeader(&Owner) {}
  std::string ClassName() const override { return "TGIFGlobalColorMap"; }
  void ReportWarning(const std::string& Message) override;
  void CountUsage(std::array<std::uint64_t, MaxColors>& Counts) const override;
  void RemapPixels(const std::array<std::uint8_t, MaxColors>& NewIndex) override;

  TGIFHeader* OwnerHeader;  // not owned
};

// A frame's local colour table.
class TGIFLocalColorMap : public TGIFColorMap {
 public:
  explicit TGIFLocalColorMap(TGIFSubImage& Owner) : OwnerFrame(&Owner) {}
  std::string ClassName() const override { return "TGIFLocalColorMap"; }
  void ReportWarning(const std::string& Message) override;
  void CountUsage(std::array<std::uint64_t, MaxColors>& Counts) const override;
  void RemapPixels(const std::array<std::uint8_t, MaxColors>& NewIndex) override;

  TGIFSubImage* OwnerFrame;  // not owned
};

// An element of the file that writes itself.
class TGIFItem : public TPersistent {
 public:
  explicit TGIFItem(TGIFImage* Owner) : OwnerImage(Owner) {}
  TGIFItem(const TGIFItem&) = delete;
  TGIFItem& operator=(const TGIFItem&) = delete;
  ~TGIFItem() override = default;

  virtual TGIFRevision ItemRevision() const { return rev87a; }
  // Forwards to the owning image with this item as sender.
  virtual void ReportWarning(const std::string& Message);
  virtual void SaveToStream(TStream& Stream) = 0;
  // Writes this item alone to a new file, through the platform's safe file writing.
  void SaveToNamedFile(const std::string& FileName);

  TGIFImage* OwnerImage;  // not owned
};

// An ordered list that owns its items; clearing destroys them front to back.
template <class T>
class TGIFList : public TPersistent {
 public:
  explicit TGIFList(TGIFImage* Owner) : OwnerImage(Owner) {}
  TGIFList(const TGIFList&) = delete;
  TGIFList& operator=(const TGIFList&) = delete;
  ~TGIFList() override { Clear(); }

  int Count() const { return static_cast<int>(Entries.size()); }
  T& operator[](int i) const { return *Entries.at(static_cast<std::size_t>(i)); }
  // Adds an item at the end and returns its index.
  int Add(std::unique_ptr<T> Item) {
    Entries.push_back(std::move(Item));
    return Count() - 1;
  }
  // Takes an item out of the list and hands it back; null when it is not in the list.
  std::unique_ptr<T> Extract(const T* Item) {
    for (auto it = Entries.begin(); it != Entries.end(); ++it) {
      if (it->get() == Item) {
        std::unique_ptr<T> out = std::move(*it);
        Entries.erase(it);
        return out;
      }
    }
    return nullptr;
  }
  // Destroys an item of the list; it leaves the list first.
  void Delete(const T* Item) { Extract(Item).reset(); }
  void Clear() {
    while (!Entries.empty()) Delete(Entries.front().get());
  }
  virtual void ReportWarning(const std::string& Message);
  virtual void WriteAll(TStream& Stream) {
    for (auto& item : Entries) item->SaveToStream(Stream);
  }

  std::vector<std::unique_ptr<T>> Entries;
  TGIFImage* OwnerImage;  // not owned
};

// The frames of an image in file order.
class TGIFImageList : public TGIFList<TGIFSubImage> {
 public:
  using TGIFList::TGIFList;
  std::string ClassName() const override { return "TGIFImageList"; }
  // Writes every frame and reports progress after each.
  void WriteAll(TStream& Stream) override;
};

class TGIFExtension;

// The extension blocks of a frame, written ahead of its image descriptor.
class TGIFExtensionList : public TGIFList<TGIFExtension> {
 public:
  using TGIFList::TGIFList;
  std::string ClassName() const override { return "TGIFExtensionList"; }
};

// The 7-byte logical screen descriptor.
struct TGIFScreenDescriptor {
  std::uint16_t ScreenW = 0;
  std::uint16_t ScreenH = 0;
  std::uint8_t ScreenFlags = 0;
  std::uint8_t BackgroundIndex = 0;
  std::uint8_t AspectByte = 0;
};

// The header item: signature, version, logical screen and global colour table.
class TGIFHeader : public TGIFItem {
 public:
  explicit TGIFHeader(TGIFImage* Owner);
  std::string ClassName() const override { return "TGIFHeader"; }
  // Another header: its table and the whole descriptor. A colour map: ResetHeader, then the
  // table.
  void ImportFrom(const TPersistent* Source) override;
  TGIFRevision ItemRevision() const override;
  void SaveToStream(TStream& Stream) override;
  void ResetHeader();
  void UpdateFlags();

  TGIFScreenDescriptor ScreenDescriptor;
  TGIFGlobalColorMap GlobalMap;
};

// The 10-byte image descriptor of a frame.
struct TGIFImageDescriptor {
  std::uint8_t Separator = 0x2C;
  std::uint16_t FrameLeft = 0;
  std::uint16_t FrameTop = 0;
  std::uint16_t FrameWidth = 0;
  std::uint16_t FrameHeight = 0;
  std::uint8_t FrameFlags = 0;
};

// One frame: its descriptor, local table, one colour index per pixel and its extensions.
class TGIFSubImage : public TGIFItem {
 public:
  explicit TGIFSubImage(TGIFImage* Owner);
  ~TGIFSubImage() override;
  std::string ClassName() const override { return "TGIFSubImage"; }

  // The import of a frame (another frame, a bitmap, another graphic, a picture).
  void ImportFrom(const TPersistent* Source) override;
  // The import of a platform bitmap: the path of every capture. The bitmap may be switched to
  // 24 bits per pixel by the colour reduction.
  void ImportBitmap(TBitmap& Source);
  TGIFRevision ItemRevision() const override;
  void SaveToStream(TStream& Stream) override;
  void UpdateFlags();
  // Writes the frame's image data section (minimum code size, sub-blocks, terminator).
  void WriteImageData(TStream& Stream);

  // Back to an empty frame: no extensions, table, indices or size; the position stays.
  void ResetFrame();
  // No index buffer, a buffer of size 0, or a width or height of 0.
  bool IsFrameEmpty() const;
  // A new buffer of FrameWidth x FrameHeight zeros (none when that is 0); EOutOfMemory when it
  // cannot be had. Without Zeroed the buffer is left empty with room for them all, and the
  // caller appends every row.
  void AllocateIndices(bool Zeroed = true);
  void ReleaseIndices();
  // Stores the bounds; a new size drops the bitmap and gives a new buffer of zeros. The image's
  // logical screen grows to hold the frame, with warnings when it had a size already.
  void SetFrameBounds(std::uint16_t Left, std::uint16_t Top, std::uint16_t Width,
                      std::uint16_t Height);
  // SetFrameBounds; with NewIndices false a new size leaves the frame without an index buffer.
  void PlaceFrame(std::uint16_t Left, std::uint16_t Top, std::uint16_t Width, std::uint16_t Height,
                  bool NewIndices);
  void SetFrameLeft(std::uint16_t v);
  void SetFrameTop(std::uint16_t v);
  void SetFrameWidth(std::uint16_t v);
  void SetFrameHeight(std::uint16_t v);
  // Row y of the indices (the buffer is allocated when absent). Raises "Invalid pixel
  // coordinates" for a row outside the frame and "Image is empty" when the buffer has no bytes.
  std::uint8_t* IndexRow(int y);
  // The local table when it has entries, else the global one when it has, else the local one.
  TGIFColorMap& ActiveMap();
  bool IsInterlaced() const { return (Descriptor.FrameFlags & 0x40) != 0; }

  std::unique_ptr<TBitmap> FrameBitmap;
  std::vector<std::uint8_t> IndexBuffer;
  // Where set, the writer takes the frame's indices from here instead of IndexBuffer, a piece
  // at a time in pixel order (the frame is written non-interlaced), so that they can be made
  // while the ones before are encoded: a save sets it for its one write. Not owned.
  const std::function<std::span<const std::uint8_t>()>* IndexSource = nullptr;
  std::size_t IndexBufferSize = 0;
  TGIFLocalColorMap LocalMap;
  TGIFImageDescriptor Descriptor;
  TGIFExtensionList Extensions;
  bool IsTransparent = false;
  TGIFGraphicControlExtension* ControlBlock = nullptr;  // not owned: one of Extensions

 private:
  void ImportFrame(const TGIFSubImage& Source);
  void ImportGraphic(const TGraphic& Source);
};

// An extension block: 0x21, its label, then its own bytes.
class TGIFExtension : public TGIFItem {
 public:
  explicit TGIFExtension(TGIFSubImage& Frame);
  ~TGIFExtension() override = default;
  TGIFRevision ItemRevision() const override { return rev89a; }
  virtual std::uint8_t BlockLabel() const = 0;
  // Writes 0x21 and the label; descendants add their bytes.
  void SaveToStream(TStream& Stream) override;
  // A copy of this block for another frame, equal to what writing and reading it back gives.
  virtual std::unique_ptr<TGIFExtension> CloneFor(TGIFSubImage& Frame) const = 0;

  TGIFSubImage* OwnerFrame;  // not owned
};

// The 6-byte record of a graphic control extension after its label.
struct TGIFControlRecord {
  std::uint8_t BlockSize = 4;
  std::uint8_t ControlFlags = 0;
  std::uint16_t DelayTime = 0;
  std::uint8_t TransparencyIndex = 0;
  std::uint8_t Terminator = 0;
};

// Graphic control extension (label 0xF9); the import creates one for a transparent source.
class TGIFGraphicControlExtension : public TGIFExtension {
 public:
  // Becomes the frame's ControlBlock when the frame has none.
  explicit TGIFGraphicControlExtension(TGIFSubImage& Frame);
  ~TGIFGraphicControlExtension() override;
  std::string ClassName() const override { return "TGIFGraphicControlExtension"; }
  std::uint8_t BlockLabel() const override { return 0xF9; }
  void SaveToStream(TStream& Stream) override;
  std::unique_ptr<TGIFExtension> CloneFor(TGIFSubImage& Frame) const override;
  void MarkTransparent(bool On);
  void SetTransparencyIndex(int Index);

  TGIFControlRecord ControlRecord;
};

// Comment extension (label 0xFE): text in data sub-blocks.
class TGIFCommentExtension : public TGIFExtension {
 public:
  using TGIFExtension::TGIFExtension;
  std::string ClassName() const override { return "TGIFCommentExtension"; }
  std::uint8_t BlockLabel() const override { return 0xFE; }
  void SaveToStream(TStream& Stream) override;
  std::unique_ptr<TGIFExtension> CloneFor(TGIFSubImage& Frame) const override;

  std::string Text;
};

// Plain text extension (label 0x01): a 12-byte grid header, then text in sub-blocks.
class TGIFTextExtension : public TGIFExtension {
 public:
  using TGIFExtension::TGIFExtension;
  std::string ClassName() const override { return "TGIFTextExtension"; }
  std::uint8_t BlockLabel() const override { return 0x01; }
  void SaveToStream(TStream& Stream) override;
  std::unique_ptr<TGIFExtension> CloneFor(TGIFSubImage& Frame) const override;

  std::uint16_t GridLeft = 0;
  std::uint16_t GridTop = 0;
  std::uint16_t GridWidth = 0;
  std::uint16_t GridHeight = 0;
  std::uint8_t CellWidth = 0;
  std::uint8_t CellHeight = 0;
  std::uint8_t ForegroundIndex = 0;
  std::uint8_t BackgroundIndex = 0;
  std::string Text;
};

// Application extension (label 0xFF): 8 bytes of identifier, 3 of authentication code, then
// the application's data in sub-blocks.
class TGIFApplicationExtension : public TGIFExtension {
 public:
  using TGIFExtension::TGIFExtension;
  std::string ClassName() const override { return "TGIFApplicationExtension"; }
  std::uint8_t BlockLabel() const override { return 0xFF; }
  void SaveToStream(TStream& Stream) override;
  std::unique_ptr<TGIFExtension> CloneFor(TGIFSubImage& Frame) const override;

  std::array<std::uint8_t, 8> Identifier{};
  std::array<std::uint8_t, 3> Authentication{};
  std::vector<std::uint8_t> Data;
};

// The byte that ends the file; it exists only during one write.
class TGIFTrailer : public TGIFItem {
 public:
  using TGIFItem::TGIFItem;
  std::string ClassName() const override { return "TGIFTrailer"; }
  void SaveToStream(TStream& Stream) override;
};

// A GIF image: the header item and the frames, with the settings of the encoder.
class TGIFImage : public TGraphic {
 public:
  static constexpr std::uint16_t DefaultDrawFlags = 0x060F;
  static constexpr std::uint8_t DefaultPainterPriority = 3;
  static constexpr std::int32_t DefaultAnimationPace = 100;

  TGIFImage();
  ~TGIFImage() override;
  std::string ClassName() const override { return "TGIFImage"; }

  // The import: replaces the content by the given graphic (none, a bitmap, another GIF image).
  void ImportFrom(const TPersistent* Source) override;
  // Into a platform bitmap: not built here; everything else is the platform's copy error.
  void ExportTo(TPersistent& Dest) const override;
  bool Empty() const override { return Frames.Count() == 0; }
  int Width() const override { return LogicalWidth(); }
  int Height() const override { return LogicalHeight(); }
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;
  void SaveToStream(TStream& Stream) override { WriteGIFStream(Stream); }
  void SaveToFile(const std::string& FileName) override { WriteGIFFile(FileName); }
  // Only the same object is equal.
  bool Equals(const TGraphic& Other) const { return &Other == this; }
  // Reading GIF files is not part of this encoder: raises GIFException.
  void LoadFromStream(TStream& Stream) override;

  void ResetImage();
  // A graphic becomes a new frame by import (on failure the frame is destroyed and the failure
  // goes on); anything else raises "Object type not supported for operation". Returns the
  // frame's index.
  int AppendFrame(const TPersistent& Item);
  // A frame of this image is added itself.
  int AppendFrame(std::unique_ptr<TGIFSubImage> Frame);
  int LogicalWidth() const { return HeaderBlock->ScreenDescriptor.ScreenW; }
  int LogicalHeight() const { return HeaderBlock->ScreenDescriptor.ScreenH; }
  void SetLogicalWidth(std::uint16_t Value);
  void SetLogicalHeight(std::uint16_t Value);
  int MaxPixelBits() const;
  int MaxResolution() const;
  TGIFRevision RequiredRevision() const;
  // Writes the whole file to a stream from its current position.
  void WriteGIFStream(TStream& Stream);
  // Writes the file through the platform's safe file writing: on failure no file is left and an
  // existing one keeps its content. An image without frames is refused before any file exists.
  void WriteGIFFile(const std::string& FileName);
  void ReportWarning(TObject& Sender, const std::string& Message);
  // Reports progress through the platform graphic's event with a rounded percentage.
  void ReportProgress(TObject& Sender, TProgressStage Stage, std::int64_t Done, std::int64_t Total,
                      const std::string& Message);

  TGIFImageList Frames;
  std::unique_ptr<TGIFHeader> HeaderBlock;
  TPaletteMethod PaletteMethod = pmWebCube;
  std::int32_t PaletteBits = 8;
  TDitherKind DitherKind = dkPlainNearest;
  TDataCoding DataCoding = dcDictionary;
  TGIFWarningEvent WarningSink;
  // Settings of drawing and animation, which this encoder does not do: they keep their defaults
  // and travel with a copy of the image.
  std::uint16_t DrawFlags = DefaultDrawFlags;
  std::uint8_t PainterPriority = DefaultPainterPriority;
  std::int32_t AnimationPace = DefaultAnimationPace;
  TColor BackdropColor = clNone;

 private:
  void ImportImage(const TGIFImage& Source);
  void ImportOther(const TPersistent& Source);
};

// Registers TGIFImage with the platform's graphic registry for "GIF" ("GIF Image"). The GIF
// unit does this once at start; a second call does nothing.
void RegisterGIFImage();
// True when the screen device in use has pixels of 8 bits or fewer, a palette display.
bool GIFPaletteDisplay();
// The clipboard format registered as "GIF Image".
unsigned GIFClipboardFormat();

}  // namespace snapdeck
