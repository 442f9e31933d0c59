// The GIF stream writer: the model writes itself in file order (header, logical screen
// descriptor, global colour table, each frame's extensions, image descriptor, local colour
// table and image data, then the trailer). Every write is strict, so a short write fails the
// save instead of leaving a corrupt file reported as written.

#include <array>
#include <vector>

#include "GIFEncoder.h"
#include "GIFImage.h"
#include "GIFProgress.h"
#include "GIFSubBlockWriter.h"
#include "platform/FileStream.h"
#include "platform/Stream.h"

namespace snapdeck {

namespace {

void PutWord(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}

// Data sub-blocks of at most 255 bytes through the image data's own sub-block writer, then the
// block terminator.
void WriteSubBlocks(TStream& Stream, const std::uint8_t* Data, std::size_t Size) {
  TGIFWriter blocks(Stream);
  blocks.Write(Data, static_cast<std::int64_t>(Size));
  blocks.Close();
  const std::uint8_t terminator = 0;
  Stream.WriteBuffer(&terminator, 1);
}

void WriteSubBlocks(TStream& Stream, const std::string& Text) {
  WriteSubBlocks(Stream, reinterpret_cast<const std::uint8_t*>(Text.data()), Text.size());
}

// Collects small writes into large ones on their way to a file: the image data arrives in
// sub-blocks of 256 bytes. Every write to the file is strict; Flush must run before the file
// is committed.
class TBufferedWriter : public TStream {
 public:
  explicit TBufferedWriter(TStream& Target) : target_(Target) { buffer_.reserve(kSize); }
  std::int64_t Write(const void* Buffer, std::int64_t Count) override {
    const auto* in = static_cast<const std::uint8_t*>(Buffer);
    if (static_cast<std::size_t>(Count) >= kSize) {
      Flush();
      target_.WriteBuffer(in, Count);
      return Count;
    }
    if (buffer_.size() + static_cast<std::size_t>(Count) > kSize) Flush();
    buffer_.insert(buffer_.end(), in, in + Count);
    return Count;
  }
  void Flush() {
    if (buffer_.empty()) return;
    target_.WriteBuffer(buffer_.data(), static_cast<std::int64_t>(buffer_.size()));
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kSize = std::size_t{64} * 1024;
  TStream& target_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace

// Header --------------------------------------------------------------------------------------

void TGIFHeader::UpdateFlags() {
  std::uint8_t flags = 0;
  // Global Color Table Flag and Sort Flag.
  if (GlobalMap.EntryCount > 0) {
    flags |= 0x80;
    if (GlobalMap.UsageSorted) flags |= 0x08;
  }
  const int resolution = OwnerImage != nullptr ? OwnerImage->MaxResolution() : -1;
  const int pixelBits = OwnerImage != nullptr ? OwnerImage->MaxPixelBits() : 0;
  // Color Resolution: the deepest table in the file.
  flags |= static_cast<std::uint8_t>((resolution * 16) & 0x70);
  // Size of Global Color Table: the table written, when there is one; otherwise the deepest
  // table in the file.
  if (GlobalMap.EntryCount > 0)
    flags |= static_cast<std::uint8_t>((GlobalMap.TableBits() - 1) & 0x07);
  else
    flags |= static_cast<std::uint8_t>((pixelBits - 1) & 0x07);
  ScreenDescriptor.ScreenFlags = flags;
}

void TGIFHeader::SaveToStream(TStream& Stream) {
  const TGIFRevision revision = OwnerImage != nullptr ? OwnerImage->RequiredRevision() : revNone;
  if (revision == revNone) throw GIFException(kSUnsupportedGIFVersion);
  // Header: Signature and Version.
  const char* version = revision == rev89a ? "GIF89a" : "GIF87a";
  Stream.WriteBuffer(version, 6);
  UpdateFlags();
  // Logical Screen Descriptor.
  std::array<std::uint8_t, 7> screen{};
  PutWord(&screen[0], ScreenDescriptor.ScreenW);
  PutWord(&screen[2], ScreenDescriptor.ScreenH);
  screen[4] = ScreenDescriptor.ScreenFlags;
  screen[5] = ScreenDescriptor.BackgroundIndex;
  screen[6] = ScreenDescriptor.AspectByte;
  Stream.WriteBuffer(screen);
  if ((ScreenDescriptor.ScreenFlags & 0x80) != 0) GlobalMap.WriteTable(Stream);
}

// Frame ---------------------------------------------------------------------------------------

void TGIFSubImage::UpdateFlags() {
  std::uint8_t& flags = Descriptor.FrameFlags;
  if (LocalMap.EntryCount > 0) {
    // Local Color Table Flag, Sort Flag, Size of Local Color Table; a frame with a table of its
    // own is written non-interlaced.
    flags = 0x80;
    if (LocalMap.UsageSorted) flags |= 0x20;
    flags |= static_cast<std::uint8_t>((LocalMap.TableBits() - 1) & 0x07);
  } else {
    // Interlace Flag and the reserved bits stay.
    flags &= 0x58;
  }
}

void TGIFSubImage::SaveToStream(TStream& Stream) {
  Extensions.WriteAll(Stream);
  if (IsFrameEmpty()) return;
  UpdateFlags();
  // Image Descriptor.
  std::array<std::uint8_t, 10> descriptor{};
  descriptor[0] = Descriptor.Separator;
  PutWord(&descriptor[1], Descriptor.FrameLeft);
  PutWord(&descriptor[3], Descriptor.FrameTop);
  PutWord(&descriptor[5], Descriptor.FrameWidth);
  PutWord(&descriptor[7], Descriptor.FrameHeight);
  descriptor[9] = Descriptor.FrameFlags;
  Stream.WriteBuffer(descriptor);
  LocalMap.WriteTable(Stream);
  WriteImageData(Stream);
}

void TGIFSubImage::WriteImageData(TStream& Stream) {
  unsigned minCodeSize = 0;
  std::uint32_t indexLimit = 0;
  if (LocalMap.EntryCount > 0) {
    minCodeSize = static_cast<unsigned>(LocalMap.TableBits());
    indexLimit = static_cast<std::uint32_t>(LocalMap.EntryCount);
  } else {
    minCodeSize = OwnerImage != nullptr ? static_cast<unsigned>(OwnerImage->MaxPixelBits()) : 0;
    indexLimit = 1u << minCodeSize;
  }
  const TDataCoding coding = OwnerImage != nullptr ? OwnerImage->DataCoding : dcDictionary;
  const std::unique_ptr<TGIFEncoder> encoder = CreateGIFEncoder(coding);
  if (IndexSource != nullptr) {
    encoder->EncodeImageFrom(Stream, minCodeSize, indexLimit, *IndexSource, Descriptor.FrameWidth,
                             Descriptor.FrameHeight);
    return;
  }
  encoder->EncodeImage(Stream, minCodeSize, indexLimit, IndexBuffer, IsInterlaced(),
                       Descriptor.FrameWidth, Descriptor.FrameHeight);
}

void TGIFImageList::WriteAll(TStream& Stream) {
  const int total = Count();
  for (int i = 0; i < total; ++i) {
    (*this)[i].SaveToStream(Stream);
    if (OwnerImage != nullptr)
      OwnerImage->ReportProgress(*this, psRunning, i + 1, total, kSProgressSaving);
  }
}

// Extensions and trailer ----------------------------------------------------------------------

void TGIFExtension::SaveToStream(TStream& Stream) {
  // Extension Introducer and the extension's label.
  const std::array<std::uint8_t, 2> introducer{0x21, BlockLabel()};
  Stream.WriteBuffer(introducer);
}

void TGIFGraphicControlExtension::SaveToStream(TStream& Stream) {
  TGIFExtension::SaveToStream(Stream);
  // Graphic Control Extension: Block Size, Packed Fields, Delay Time, Transparent Color Index,
  // Block Terminator.
  std::array<std::uint8_t, 6> record{};
  record[0] = ControlRecord.BlockSize;
  record[1] = ControlRecord.ControlFlags;
  PutWord(&record[2], ControlRecord.DelayTime);
  record[4] = ControlRecord.TransparencyIndex;
  record[5] = ControlRecord.Terminator;
  Stream.WriteBuffer(record);
}

void TGIFCommentExtension::SaveToStream(TStream& Stream) {
  TGIFExtension::SaveToStream(Stream);
  // Comment Data in sub-blocks.
  WriteSubBlocks(Stream, Text);
}

void TGIFTextExtension::SaveToStream(TStream& Stream) {
  TGIFExtension::SaveToStream(Stream);
  // Plain Text Extension: Block Size 12, the text grid, the character cell, the two colours.
  std::array<std::uint8_t, 13> header{};
  header[0] = 12;
  PutWord(&header[1], GridLeft);
  PutWord(&header[3], GridTop);
  PutWord(&header[5], GridWidth);
  PutWord(&header[7], GridHeight);
  header[9] = CellWidth;
  header[10] = CellHeight;
  header[11] = ForegroundIndex;
  header[12] = BackgroundIndex;
  Stream.WriteBuffer(header);
  WriteSubBlocks(Stream, Text);
}

void TGIFApplicationExtension::SaveToStream(TStream& Stream) {
  TGIFExtension::SaveToStream(Stream);
  // Application Extension: Block Size 11, Application Identifier, Authentication Code.
  std::array<std::uint8_t, 12> header{};
  header[0] = 11;
  std::copy(Identifier.begin(), Identifier.end(), header.begin() + 1);
  std::copy(Authentication.begin(), Authentication.end(), header.begin() + 9);
  Stream.WriteBuffer(header);
  WriteSubBlocks(Stream, Data.data(), Data.size());
}

void TGIFTrailer::SaveToStream(TStream& Stream) {
  // Trailer.
  const std::uint8_t trailer = 0x3B;
  Stream.WriteBuffer(&trailer, 1);
}

// Image ---------------------------------------------------------------------------------------

void TGIFImage::WriteGIFStream(TStream& Stream) {
  RunWithProgress(*this, *this, kSProgressSaving, [&] {
    HeaderBlock->SaveToStream(Stream);
    Frames.WriteAll(Stream);
    TGIFTrailer trailer(this);
    trailer.SaveToStream(Stream);
  });
}

void TGIFImage::WriteGIFFile(const std::string& FileName) {
  // Refused before the file exists, so a failed save leaves no empty file behind.
  if (RequiredRevision() == revNone) throw GIFException(kSUnsupportedGIFVersion);
  WriteFileSafely(FileName, [this](TStream& Stream) {
    TBufferedWriter buffered(Stream);
    WriteGIFStream(buffered);
    buffered.Flush();
  });
}

void TGIFItem::SaveToNamedFile(const std::string& FileName) {
  WriteFileSafely(FileName, [this](TStream& Stream) { SaveToStream(Stream); });
}

}  // namespace snapdeck
