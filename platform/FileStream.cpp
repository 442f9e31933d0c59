// File streams on POSIX descriptors, with the safe replacement of fmCreate: a temporary in the
// target's folder, renamed over the target only once every byte is written (and, where it
// replaces a file, synced), and removed by SIGINT, SIGTERM and SIGHUP before they end the
// process.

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
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "platform/Exception.h"
#include "platform/Messages.h"

namespace snapdeck {
namespace {

// The temporaries of the saves in progress, for the signal handler to remove: each slot holds
// the name of one (owned by its stream) or null.
constexpr std::size_t kTemporarySlots = 64;
std::atomic<const char*> gTemporaries[kTemporarySlots];
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes every temporary in progress and ends the process by Signal, as if it had never been
// caught. Only async-signal-safe calls.
extern "C" void RemoveTemporariesAndDie(int Signal) {
  for (auto& slot : gTemporaries) {
    if (const char* name = slot.exchange(nullptr)) ::unlink(name);
  }
  ::signal(Signal, SIG_DFL);
  ::raise(Signal);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, Signal);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// From the first file stream on: a file-size limit shows as a failed write instead of ending
// the process, and an interrupt or a termination removes the temporaries before it ends the
// process (where the signal still has its default action; one that is ignored or handled by the
// program stays so).
void InstallSignalHandling() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::signal(SIGXFSZ, SIG_IGN);
    for (const int signal : kCleanedSignals) {
      struct sigaction old {};
      if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
          (old.sa_flags & SA_SIGINFO) != 0)
        continue;
      struct sigaction action {};
      action.sa_handler = RemoveTemporariesAndDie;
      sigemptyset(&action.sa_mask);
      for (const int other : kCleanedSignals) sigaddset(&action.sa_mask, other);
      ::sigaction(signal, &action, nullptr);
    }
  });
}

// Puts Name (which must stay valid until it is forgotten) among the temporaries the signals
// remove; returns its slot, or -1 when all are taken (the temporary then stays on a signal).
int RememberTemporary(const char* Name) {
  for (std::size_t i = 0; i < kTemporarySlots; ++i) {
    const char* none = nullptr;
    if (gTemporaries[i].compare_exchange_strong(none, Name)) return int(i);
  }
  return -1;
}
void ForgetTemporary(int& Slot) {
  if (Slot >= 0) gTemporaries[std::size_t(Slot)].store(nullptr);
  Slot = -1;
}

// The system's reason for the last failure, as it follows a fixed text: ": No such file or
// directory".
std::string Reason(int Error) {
  return Error == 0 ? std::string() : std::string(": ") + std::strerror(Error);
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

// Whether the kernel's rule for links in shared folders (fs.protected_symlinks) lets this
// process follow Link, whose lstat is LinkStat: in a sticky folder that anyone may write, only a
// link of the folder's owner or of the user who follows it.
bool MayFollow(const std::string& Link, const struct stat& LinkStat) {
  struct stat folder {};
  if (::stat(DirName(Link).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || LinkStat.st_uid == folder.st_uid || LinkStat.st_uid == ::geteuid();
}

// Follows symbolic links from Path to the file that a plain create would write (which need not
// exist yet). Returns the empty text, or why not: the system's reason when a link cannot be
// read or the chain is too long, ours for a link that the kernel's rule would not follow.
std::string ResolveLinks(std::string Path, std::string& Out) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(Path.c_str(), &st) != 0) {
      if (errno != ENOENT) return Reason(errno);
      Out = Path;
      return {};
    }
    if (!S_ISLNK(st.st_mode)) {
      Out = Path;
      return {};
    }
    if (!MayFollow(Path, st))
      return ": the symbolic link " + Path +
             " belongs to another user, in a sticky folder that anyone may write";
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(Path.c_str(), link.data(), link.size());
    if (n <= 0 || std::size_t(n) >= link.size()) return Reason(n < 0 ? errno : ENAMETOOLONG);
    link.resize(std::size_t(n));
    Path = link.front() == '/' ? link : DirName(Path).append("/").append(link);
  }
  return Reason(ELOOP);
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

// Writes what it can; a failure sets Error to the system's error (ENOSPC for a write that
// stored nothing without one).
std::int64_t WriteAll(int Fd, const std::uint8_t* Data, std::int64_t Count, int& Error) {
  std::int64_t done = 0;
  while (done < Count) {
    const auto chunk = std::size_t(std::min<std::int64_t>(Count - done, std::int64_t(1) << 30));
    const ssize_t n = ::write(Fd, Data + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += n;
  }
  return done;
}

}  // namespace

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode)
    : fileName_(FileName), mode_(Mode) {
  InstallSignalHandling();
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

  const auto refuse = [&](const std::string& Why) {
    throw EFCreateError(FormatText(kFCreateError, {FileName}) + Why);
  };
  if (FileName.empty()) refuse(Reason(ENOENT));
  if (const std::string why = ResolveLinks(FileName, targetPath_); !why.empty()) refuse(why);
  struct stat st {};
  const bool exists = ::stat(targetPath_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) refuse(Reason(errno));
  if (exists && S_ISDIR(st.st_mode)) refuse(Reason(EISDIR));
  if (exists && !S_ISREG(st.st_mode)) refuse(": not a regular file");
  if (exists && ::access(targetPath_.c_str(), W_OK) != 0) refuse(Reason(errno));

  // The temporary starts readable and writable by its maker alone, so that nobody can open it
  // who could not open the file it replaces (or, for a new name, the file it becomes); it gets
  // the old file's owner and mode before any byte is written.
  const mode_t createMode = exists ? S_IRUSR | S_IWUSR : 0666;
  const std::string folder = DirName(targetPath_);
  int error = 0;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    tempPath_ = TemporaryName(folder, BaseName(targetPath_));
    ForgetTemporary(signalSlot_);
    signalSlot_ = RememberTemporary(tempPath_.c_str());
    fd_ = ::open(tempPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    error = errno;
    if (fd_ < 0 && error != EEXIST) break;
  }
  if (fd_ < 0) {
    ForgetTemporary(signalSlot_);
    tempPath_.clear();
    refuse(Reason(error));
  }
  if (exists) {
    // The new file replaces the old one in all but content: same owner where allowed, then the
    // same mode (a change of owner would clear the set-id bits).
    (void)::fchown(fd_, st.st_uid, st.st_gid);
    (void)::fchmod(fd_, st.st_mode & 07777);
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
  ForgetTemporary(signalSlot_);
  tempPath_.clear();
}

std::string TFileStream::WriteErrorText() const {
  return std::string(kWriteError) + ": " + fileName_ + Reason(error_ != 0 ? error_ : EIO);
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
  return WriteAll(fd_, static_cast<const std::uint8_t*>(Buffer), Count, error_);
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
      error_ = n < 0 ? errno : ENOSPC;
      throw EWriteError(WriteErrorText());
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
    error_ = NewSize < 0 ? EINVAL : errno;
    throw EWriteError(WriteErrorText());
  }
}

void TFileStream::Commit() {
  if (fd_ < 0) return;
  // The first failure is the one to report.
  const auto failed = [this] {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    return false;
  };
  if (mode_ != fmCreate) {
    const bool ok = mode_ == fmOpenRead || (error_ == 0 && (::fsync(fd_) == 0 || failed()));
    const bool closed = ::close(fd_) == 0 || failed();
    fd_ = -1;
    if (!ok || (!closed && mode_ != fmOpenRead)) throw EWriteError(WriteErrorText());
    return;
  }
  // The data reaches the disk before the rename only where the rename replaces a file: a crash
  // must never leave a truncated file in place of a good one. A new name holds no data that a
  // crash could lose, so it is written, closed and renamed without a sync. Whether the target
  // exists is asked now, not at the start, since that is what the rename will replace.
  struct stat st {};
  const bool replacing = ::stat(targetPath_.c_str(), &st) == 0;
  // A write that failed earlier, even one whose short count nobody checked, fails the save.
  bool ok = error_ == 0 && (!replacing || ::fsync(fd_) == 0 || failed());
  ok = (::close(fd_) == 0 || failed()) && ok;
  fd_ = -1;
  if (ok) ok = ::rename(tempPath_.c_str(), targetPath_.c_str()) == 0 || failed();
  if (!ok) {
    Discard();
    throw EWriteError(WriteErrorText());
  }
  // Gone by its name now: a signal from here on has nothing to remove.
  ForgetTemporary(signalSlot_);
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
