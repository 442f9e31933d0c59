#pragma once
// Files as streams. TFileStream in fmCreate mode writes safely: the bytes go to a new temporary
// file in the target's folder, and only Commit() (all written and closed; synced first where
// it replaces an existing file) moves it over the target. A stream destroyed without Commit()
// removes its temporary, so a failed save leaves the target as it was (an existing file keeps its
// content, no new file appears). The open modes read or write an existing file in place.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Stream.h"

namespace snapdeck {

enum TFileMode : std::uint8_t {
  fmCreate = 0,     // safe replacement of the target, see above
  fmOpenRead = 1,   // an existing file, read only
  fmOpenWrite = 2,  // an existing file, written in place
  fmOpenReadWrite = 3,
};

class TFileStream : public TStream {
 public:
  // fmCreate: raises EFCreateError "Cannot create file <FileName>: <reason>" when the target is
  // a folder, a FIFO, a device or any other non-regular file, when an existing target may not
  // be written, or when the temporary cannot be made (no such folder, no write access,
  // read-only file system); the reason is the system's ("Permission denied") or "not a regular
  // file". A symbolic link is followed; the file it points to is replaced. A link that the
  // kernel's protection of shared folders (fs.protected_symlinks) would not follow, one in a
  // sticky folder that anyone may write whose owner is neither the folder's nor this user, is
  // refused with that reason.
  // The new file gets mode 0666 less the umask, or the owner and mode of the file it replaces;
  // until then the temporary is its maker's alone.
  // The open modes raise EFOpenError "Cannot open file <FileName>".
  // From the first file stream on, SIGXFSZ is ignored, so a file-size limit is a write error,
  // and SIGINT, SIGTERM and SIGHUP, where they have their default action, remove the
  // temporaries of the saves in progress and then end the process as they would have.
  TFileStream(const std::string& FileName, TFileMode Mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::string ClassName() const override { return "TFileStream"; }

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  // The parts go to the file in gathering writes of many parts each.
  void WriteBuffers(std::span<const std::span<const std::uint8_t>> Parts) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(std::int64_t NewSize) override;

  // fmCreate: closes the temporary and renames it over the target. Where a file of that name
  // exists, the temporary is synced before the rename and the folder after it, so that a crash
  // leaves the old file or the new one whole; a new name is not synced. A write that
  // failed before (also one whose short count the caller did not check) or any failure now
  // removes the temporary and raises EWriteError "Stream write error: <FileName>: <reason>"
  // (WriteErrorText); the target is then unchanged. A second call does nothing. In the open modes:
  // syncs and closes the file. After Commit the stream can no longer be read or written.
  void Commit();

  // The name the stream was created with.
  const std::string& FileName() const { return fileName_; }

  // "Stream write error: <FileName>: <the system's reason>", for the first failed write.
  std::string WriteErrorText() const override;

 private:
  void Discard() noexcept;

  std::string fileName_;
  std::string targetPath_;  // fmCreate: the file that Commit replaces (links followed)
  std::string tempPath_;    // fmCreate: the temporary, empty once committed or removed
  int fd_ = -1;
  int signalSlot_ = -1;  // fmCreate: where the signal handler finds the temporary's name
  TFileMode mode_;
  int error_ = 0;  // the error of a failed write or resize: Commit refuses
};

// The one way the writers save a file: creates a TFileStream in fmCreate mode on FileName,
// hands it to Write and commits it when Write returns. When Write raises, nothing of the
// file is kept and the exception goes on.
void WriteFileSafely(const std::string& FileName, const std::function<void(TStream&)>& Write);

}  // namespace snapdeck
