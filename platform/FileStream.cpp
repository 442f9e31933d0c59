// File streams on POSIX descriptors, with the safe replacement of fmCreate: a temporary in the
// target's folder, renamed over the target only once every byte is written (and, where it
// replaces a file, synced).

#include "platform/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <random>
#include <vector>

#include "platform/Exception.h"
#include "platform/Messages.h"

namespace snapdeck {
namespace {

// A file-size limit must show as a failed write, not end the process.
void IgnoreFileSizeSignal() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

std::string DirName(const std::string& Path) {
  const auto slash = Path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return Path.substr(0, slash);
}

std::string BaseName(const std::string& Path) {
  const auto slash = Path.find_last_of('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// Follows symbolic links from Path to the file that a plain create would write (which need not
// exist yet). Returns false when the chain is too long or cannot be read.
bool ResolveLinks(std::string Path, std::string& Out) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(Path.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      Out = Path;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      Out = Path;
      return true;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(Path.c_str(), link.data(), link.size());
    if (n <= 0 || std::size_t(n) >= link.size()) return false;
    link.resize(std::size_t(n));
    Path = link.front() == '/' ? link : DirName(Path).append("/").append(link);
  }
  return false;
}

// A name in Folder that no other save uses: the target's name, the process and a counter and
// random bits.
std::string TemporaryName(const std::string& Folder, const std::string& Base) {
  static std::atomic<unsigned> counter{0};
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char tail[64];
  std::snprintf(tail, sizeof tail, ".%d.%u.%08llx.tmp", int(::getpid()), counter++,
                static_cast<unsigned long long>(random() & 0xFFFFFFFFull));
  // Keep the whole name within NAME_MAX.
  std::string name = Folder == "/" ? std::string() : Folder;
  name += "/.";
  name.append(Base, 0, 120);
  name += tail;
  return name;
}

std::int64_t WriteAll(int Fd, const std::uint8_t* Data, std::int64_t Count, bool& Failed) {
  std::int64_t done = 0;
  while (done < Count) {
    const auto chunk = std::size_t(std::min<std::int64_t>(Count - done, std::int64_t(1) << 30));
    const ssize_t n = ::write(Fd, Data + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Failed = true;
      break;
    }
    done += n;
  }
  return done;
}

}  // namespace

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode)
    : fileName_(FileName), mode_(Mode) {
  IgnoreFileSizeSignal();
  if (Mode != fmCreate) {
    const int flags = Mode == fmOpenRead ? O_RDONLY : Mode == fmOpenWrite ? O_WRONLY : O_RDWR;
    fd_ = ::open(FileName.c_str(), flags | O_CLOEXEC);
    struct stat st {};
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode))) {
      ::close(fd_);
      fd_ = -1;
    }
    if (fd_ < 0) throw EFOpenError(FormatText(kFOpenError, {FileName}));
    return;
  }

  const auto refuse = [&] { throw EFCreateError(FormatText(kFCreateError, {FileName})); };
  if (FileName.empty() || !ResolveLinks(FileName, targetPath_)) refuse();
  struct stat st {};
  const bool exists = ::stat(targetPath_.c_str(), &st) == 0;
  if (exists && (!S_ISREG(st.st_mode) || ::access(targetPath_.c_str(), W_OK) != 0)) refuse();
  if (!exists && errno != ENOENT) refuse();

  const std::string folder = DirName(targetPath_);
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    tempPath_ = TemporaryName(folder, BaseName(targetPath_));
    fd_ = ::open(tempPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    tempPath_.clear();
    refuse();
  }
  if (exists) {
    // The new file replaces the old one in all but content: same mode, same owner where allowed.
    (void)::fchmod(fd_, st.st_mode & 07777);
    (void)::fchown(fd_, st.st_uid, st.st_gid);
  }
}

TFileStream::~TFileStream() {
  if (mode_ == fmCreate) {
    Discard();
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
}

void TFileStream::Discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
}

std::int64_t TFileStream::Read(void* Buffer, std::int64_t Count) {
  if (fd_ < 0 || mode_ == fmOpenWrite) throw Exception(kInvalidStreamOperation);
  std::int64_t done = 0;
  auto* out = static_cast<std::uint8_t*>(Buffer);
  while (done < Count) {
    const auto chunk = std::size_t(std::min<std::int64_t>(Count - done, std::int64_t(1) << 30));
    const ssize_t n = ::read(fd_, out + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Write(const void* Buffer, std::int64_t Count) {
  if (fd_ < 0 || mode_ == fmOpenRead) throw Exception(kInvalidStreamOperation);
  if (Count <= 0) return 0;
  return WriteAll(fd_, static_cast<const std::uint8_t*>(Buffer), Count, failed_);
}

void TFileStream::WriteBuffers(std::span<const std::span<const std::uint8_t>> Parts) {
  if (fd_ < 0 || mode_ == fmOpenRead) throw Exception(kInvalidStreamOperation);
  std::vector<iovec> pending;
  pending.reserve(std::min<std::size_t>(Parts.size(), IOV_MAX));
  std::size_t next = 0;
  while (next < Parts.size() || !pending.empty()) {
    while (pending.size() < IOV_MAX && next < Parts.size()) {
      const auto& part = Parts[next++];
      if (!part.empty()) pending.push_back({const_cast<std::uint8_t*>(part.data()), part.size()});
    }
    if (pending.empty()) break;
    const ssize_t n = ::writev(fd_, pending.data(), int(pending.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      throw EWriteError(kWriteError);
    }
    // Drops what went out, the last part perhaps only in part.
    auto left = std::size_t(n);
    std::size_t done = 0;
    while (done < pending.size() && left >= pending[done].iov_len) left -= pending[done++].iov_len;
    pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(done));
    if (left > 0) {
      pending.front().iov_base = static_cast<std::uint8_t*>(pending.front().iov_base) + left;
      pending.front().iov_len -= left;
    }
  }
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  if (fd_ < 0) throw Exception(kInvalidStreamOperation);
  const int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  const off_t pos = ::lseek(fd_, off_t(Offset), whence);
  if (pos < 0) throw EStreamError(kInvalidStreamOperation);
  return pos;
}

void TFileStream::SetSize(std::int64_t NewSize) {
  if (fd_ < 0 || mode_ == fmOpenRead) throw Exception(kInvalidStreamOperation);
  if (NewSize < 0 || ::ftruncate(fd_, off_t(NewSize)) != 0) {
    failed_ = true;
    throw EWriteError(kWriteError);
  }
}

void TFileStream::Commit() {
  if (fd_ < 0) return;
  if (mode_ != fmCreate) {
    const bool ok = mode_ == fmOpenRead || (!failed_ && ::fsync(fd_) == 0);
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!ok || (!closed && mode_ != fmOpenRead)) throw EWriteError(kWriteError);
    return;
  }
  // The data reaches the disk before the rename only where the rename replaces a file: a crash
  // must never leave a truncated file in place of a good one. A new name holds no data that a
  // crash could lose, so it is written, closed and renamed without a sync. Whether the target
  // exists is asked now, not at the start, since that is what the rename will replace.
  struct stat st {};
  const bool replacing = ::stat(targetPath_.c_str(), &st) == 0;
  // A write that failed earlier, even one whose short count nobody checked, fails the save.
  bool ok = !failed_ && (!replacing || ::fsync(fd_) == 0);
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  if (ok) ok = ::rename(tempPath_.c_str(), targetPath_.c_str()) == 0;
  if (!ok) {
    Discard();
    throw EWriteError(kWriteError);
  }
  tempPath_.clear();
  if (!replacing) return;
  // Make the replacement itself durable; a folder that cannot be synced changes nothing for the
  // file.
  const int dir = ::open(DirName(targetPath_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
}

void WriteFileSafely(const std::string& FileName, const std::function<void(TStream&)>& Write) {
  TFileStream stream(FileName, fmCreate);
  Write(stream);
  stream.Commit();
}

}  // namespace snapdeck
