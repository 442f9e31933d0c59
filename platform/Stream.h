#pragma once
// Byte streams: TStream is the base with the plain operations (Read, Write, Seek: they move
// what they can and return the count) and the strict ones (ReadBuffer, WriteBuffer: a short
// transfer raises EReadError "Stream read error" / EWriteError "Stream write error").
// TMemoryStream keeps its bytes in memory. The file stream is in FileStream.h.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/Object.h"

namespace snapdeck {

enum TSeekOrigin : std::uint8_t {
  soBeginning = 0,
  soCurrent = 1,
  soEnd = 2,
};

class TStream : public TObject {
 public:
  std::string ClassName() const override { return "TStream"; }

  // The plain operations. The base versions refuse: they raise Exception
  // "Invalid stream operation", so a stream that cannot read or seek just leaves them.
  // Read returns the bytes read (0 at the end), Write the bytes stored (a short count on a
  // failure), Seek the new position.
  virtual std::int64_t Read(void* Buffer, std::int64_t Count);
  virtual std::int64_t Write(const void* Buffer, std::int64_t Count);
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin);

  // Strict transfers: anything short of Count bytes raises EReadError / EWriteError (with
  // WriteErrorText).
  void ReadBuffer(void* Buffer, std::int64_t Count);
  void WriteBuffer(const void* Buffer, std::int64_t Count);
  void WriteBuffer(std::span<const std::uint8_t> Bytes) {
    WriteBuffer(Bytes.data(), std::int64_t(Bytes.size()));
  }
  // WriteBuffer of each part in turn. A file stream hands many parts to the system at once,
  // which spares the caller a copy of scattered rows into one block.
  virtual void WriteBuffers(std::span<const std::span<const std::uint8_t>> Parts);

  // The text of a write error: "Stream write error"; a file stream adds its file and why.
  virtual std::string WriteErrorText() const;

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t Pos) { Seek(Pos, soBeginning); }
  // The size, found by seeking to the end and back.
  virtual std::int64_t Size();
  virtual void SetSize(std::int64_t NewSize);

  // Copies Count bytes from Source's position (Count 0: all of Source from its start) with
  // the strict operations; returns the bytes copied.
  std::int64_t CopyFrom(TStream& Source, std::int64_t Count);
};

class TMemoryStream : public TStream {
 public:
  std::string ClassName() const override { return "TMemoryStream"; }

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  // Grows the memory as needed; bytes between the old end and a position seeked past it are
  // zero. Memory that cannot be had raises EOutOfMemory (kMemoryStreamError).
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  // Any position from 0 on is allowed, also past the end; one before the start raises
  // EStreamError "Invalid stream operation" and leaves the position where it was.
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override { return std::int64_t(bytes_.size()); }
  void SetSize(std::int64_t NewSize) override;

  void Clear();
  // The bytes; valid until the next write or resize.
  std::span<const std::uint8_t> Memory() const { return bytes_; }
  std::span<std::uint8_t> Memory() { return bytes_; }
  // Moves the bytes out and leaves the stream empty.
  std::vector<std::uint8_t> TakeBytes();

  // Replaces the content by all of Stream (from its start) / by the named file's bytes.
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const std::string& FileName);
  // Writes the whole content to Stream / to the named file (with safe writing).
  void SaveToStream(TStream& Stream) const;
  void SaveToFile(const std::string& FileName) const;

 private:
  std::vector<std::uint8_t> bytes_;
  std::int64_t position_ = 0;
};

}  // namespace snapdeck
