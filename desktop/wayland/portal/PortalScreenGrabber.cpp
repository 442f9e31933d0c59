// The screen through the portal's Screenshot interface: one non-interactive request per grab,
// the returned file read into 0x00RRGGBB words and removed, and placed over the desktop's
// layout at the picture's own density; the registration of the application id and the probe of
// what the portal offers. The file is one that a confused or hostile portal may have named: it
// is read only when it is a regular file of the user's own, and removed only when it was read as
// a picture made for the request.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "desktop/PixelDensity.h"
#include "desktop/wayland/Xrgb32ScreenDevice.h"
#include "desktop/wayland/portal/Portal.h"
#include "desktop/wayland/portal/PortalRequest.h"
#include "desktop/wayland/portal/PortalTexts.h"
#include "platform/Bitmap.h"
#include "platform/Geometry.h"
#include "platform/Messages.h"
#include "platform/ScreenDevice.h"

namespace snapdeck {

namespace {

bool IsRgb32(const TDeviceFormat& Format) {
  return Format.BitsPerPixel == 32 && Format.RedMask == 0x00FF0000 &&
         Format.GreenMask == 0x0000FF00 && Format.BlueMask == 0x000000FF && !Format.HasPalette;
}

// The largest picture read, in MiB: Qt's own default (256) would refuse a screenshot of
// several 4K monitors.
constexpr int kPictureAllocationLimit = 2048;

// A file modified this long before the request began is not one the portal wrote for it.
constexpr qint64 kFileClockSlackSeconds = 2;
// How long the file may take to read, and how large it may be.
constexpr auto kFileReadLimit = std::chrono::seconds(10);
constexpr off_t kFileSizeLimit = off_t(2) << 30;

// The portal's file, read: its bytes, and whether it may be removed once they decode.
struct TPortalFile {
  QByteArray Bytes;
  bool Fresh = false;      // modified no earlier than the request (less the slack)
  bool PlainPath = false;  // its folder is reached through no symbolic link
};

// A descriptor that closes itself.
struct TFd {
  int Fd = -1;
  explicit TFd(int Value) : Fd(Value) {}
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
};

std::string FolderOf(const std::string& Path) {
  const auto slash = Path.find_last_of('/');
  return slash == 0 ? std::string("/") : Path.substr(0, slash);
}

// Reads the file Path (decoded from the reply's URI) without following a link in its last
// part, without blocking on a FIFO or a device, within a time limit; accepts only a regular file
// of the user's own, with no ".." in its path. Why not, in Why.
std::optional<TPortalFile> ReadPortalFile(const std::string& Path, const QDateTime& Asked,
                                          std::string& Why) {
  if (Path.empty() || Path.front() != '/') {
    Why = "not an absolute path";
    return std::nullopt;
  }
  if (("/" + Path + "/").find("/../") != std::string::npos) {
    Why = "a path with \"..\"";
    return std::nullopt;
  }
  const TFd file(::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.Fd < 0) {
    Why = errno == ELOOP ? std::string("a symbolic link") : std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(file.Fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Why = "not a regular file";
    return std::nullopt;
  }
  if (st.st_uid != ::geteuid()) {
    Why = "owned by another user";
    return std::nullopt;
  }
  if (st.st_size > kFileSizeLimit) {
    Why = "larger than 2 GiB";
    return std::nullopt;
  }
  TPortalFile read;
  read.Bytes.reserve(qsizetype(st.st_size));
  const auto deadline = std::chrono::steady_clock::now() + kFileReadLimit;
  char buffer[1 << 16];
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) {
      Why = "it takes too long to read";
      return std::nullopt;
    }
    const ssize_t n = ::read(file.Fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      Why = std::strerror(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    if (read.Bytes.size() + n > kFileSizeLimit) {
      Why = "larger than 2 GiB";
      return std::nullopt;
    }
    read.Bytes.append(buffer, qsizetype(n));
  }
  const qint64 modified = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  read.Fresh = modified >= Asked.addSecs(-kFileClockSlackSeconds).toMSecsSinceEpoch();
  const std::string folder = FolderOf(Path);
  char real[PATH_MAX];
  read.PlainPath = ::realpath(folder.c_str(), real) != nullptr && folder == real;
  return read;
}

// Removes Path when it is still the file Bytes were read from: a regular file of that size,
// reached without a link.
void RemoveReadFile(const std::string& Path, const QByteArray& Bytes) {
  struct stat st {};
  if (::lstat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      st.st_size == off_t(Bytes.size()))
    ::unlink(Path.c_str());
}

bool HasPortalInterface(const QDBusConnection& Bus, const char* Interface,
                        const PortalLimits& Limits) {
  if (!Bus.isConnected()) return false;
  auto get = QDBusMessage::createMethodCall(
      QLatin1String(portal::kService), QLatin1String(portal::kObjectPath),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QLatin1String(Interface) << QStringLiteral("version");
  const QDBusMessage reply = Bus.call(get, QDBus::Block, int(Limits.Reply.count()));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  bool isNumber = false;
  const uint version =
      qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toUInt(&isNumber);
  return isNumber && version >= 1;
}

}  // namespace

bool RegisterWithPortal(const QDBusConnection& Bus, const QString& ApplicationId,
                        const PortalLimits& Limits) {
  if (!Bus.isConnected()) return false;
  auto call = QDBusMessage::createMethodCall(
      QLatin1String(portal::kService), QLatin1String(portal::kObjectPath),
      QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
  call << ApplicationId << QVariantMap();
  return Bus.call(call, QDBus::Block, int(Limits.Reply.count())).type() ==
         QDBusMessage::ReplyMessage;
}

PortalSupport ProbePortal(const QDBusConnection& Bus, const PortalLimits& Limits) {
  PortalSupport support;
  support.Screenshot = HasPortalInterface(Bus, portal::kScreenshotInterface, Limits);
  support.GlobalShortcuts = HasPortalInterface(Bus, portal::kShortcutsInterface, Limits);
  return support;
}

struct PortalScreenGrabber::Shot {
  QImage Picture;  // Format_ARGB32: 0xAARRGGBB words, colours as the file holds them
  std::chrono::steady_clock::time_point Taken;
};

PortalScreenGrabber::PortalScreenGrabber(QDBusConnection Bus, PortalLimits Limits,
                                         std::shared_ptr<const IScreenDevice> Device)
    : bus_(std::move(Bus)), limits_(Limits), device_(std::move(Device)) {
  if (!device_) device_ = std::make_shared<Xrgb32ScreenDevice>();
  if (!IsRgb32(device_->Format())) throw EInvalidGraphic(kInvalidPixelFormat);
}

PortalScreenGrabber::~PortalScreenGrabber() = default;

const IScreenDevice* PortalScreenGrabber::Device() {
  return device_.get();
}

const PortalScreenGrabber::Shot& PortalScreenGrabber::FreshShot() {
  const auto now = std::chrono::steady_clock::now();
  if (held_ && now - held_->Taken < kHeldShotLifetime) return *held_;
  held_.reset();

  const QDateTime asked = QDateTime::currentDateTimeUtc();
  portal::PortalRequest request(bus_, limits_);
  QVariantMap options;
  options.insert(QStringLiteral("interactive"), false);
  const portal::PortalAnswer answer =
      request.Run(QLatin1String(portal::kScreenshotInterface), QStringLiteral("Screenshot"),
                  {QString()}, options);
  if (answer.Result != portal::PortalAnswer::Answered || answer.Code != portal::kResponseSuccess) {
    throw EPortalError(portal::FailureText(answer, portal_texts::ScreenshotRequest,
                                           portal_texts::ScreenshotRefused,
                                           portal_texts::ScreenshotFailed, limits_));
  }
  const QString uri = answer.Results.value(QStringLiteral("uri")).toString();
  const QUrl url(uri);
  if (!url.isLocalFile() || url.toLocalFile().isEmpty())
    throw EPortalError(FormatText(portal_texts::NoLocalFile, {uri.toStdString()}));
  const QString path = url.toLocalFile();
  const std::string name = QFile::encodeName(path).toStdString();

  std::string why;
  const std::optional<TPortalFile> file = ReadPortalFile(name, asked, why);
  if (!file) throw EPortalError(FormatText(portal_texts::RefusedFile, {name, why}));
  auto shot = std::make_unique<Shot>();
  QBuffer bytes;
  bytes.setData(file->Bytes);
  bytes.open(QIODevice::ReadOnly);
  QImageReader reader(&bytes);
  reader.setAllocationLimit(kPictureAllocationLimit);
  const bool read = reader.read(&shot->Picture) && !shot->Picture.isNull();
  if (!read) throw EPortalError(FormatText(portal_texts::UnreadablePicture, {name}));
  // The file is the portal's copy for this one request; once read as a picture it has served.
  // A file older than the request was not made for it, and one in a folder reached through a
  // link may be someone else's: they stay.
  if (file->Fresh && file->PlainPath) RemoveReadFile(name, file->Bytes);
  // 0xAARRGGBB words with the alpha cleared: 0x00RRGGBB, the device's layout, copied as they
  // stand.
  shot->Picture.convertTo(QImage::Format_ARGB32);
  for (int y = 0; y < shot->Picture.height(); ++y) {
    auto* word = reinterpret_cast<QRgb*>(shot->Picture.scanLine(y));
    for (int x = 0; x < shot->Picture.width(); ++x) word[x] &= 0x00FFFFFFu;
  }
  shot->Taken = std::chrono::steady_clock::now();
  held_ = std::move(shot);
  return *held_;
}

std::vector<TMonitor> PortalScreenGrabber::LayoutMonitors() const {
  std::vector<TMonitor> monitors = layout_ ? layout_() : std::vector<TMonitor>();
  const bool marked = std::any_of(monitors.begin(), monitors.end(),
                                  [](const TMonitor& monitor) { return monitor.Primary; });
  if (!marked && !monitors.empty()) monitors.front().Primary = true;
  return monitors;
}

PortalScreenGrabber::TSpanned PortalScreenGrabber::Spanned(const Shot& Picture) const {
  const std::int32_t width = Picture.Picture.width();
  TSpanned spanned{Bounds(0, 0, width, Picture.Picture.height()), 1.0};
  std::vector<TMonitor> monitors = LayoutMonitors();
  if (monitors.empty()) return spanned;
  // The picture covers every monitor and the gaps between them, from the layout's top-left
  // corner on.
  spanned.Area = monitors.front().Rect;
  for (const TMonitor& monitor : monitors) {
    spanned.Area.Left = std::min(spanned.Area.Left, monitor.Rect.Left);
    spanned.Area.Top = std::min(spanned.Area.Top, monitor.Rect.Top);
    spanned.Area.Right = std::max(spanned.Area.Right, monitor.Rect.Right);
    spanned.Area.Bottom = std::max(spanned.Area.Bottom, monitor.Rect.Bottom);
  }
  if (spanned.Area.Width() > 0 && width > 0) spanned.Density = double(width) / spanned.Area.Width();
  return spanned;
}

std::vector<TMonitor> PortalScreenGrabber::Monitors() {
  std::vector<TMonitor> monitors = LayoutMonitors();
  if (!monitors.empty()) return monitors;
  return IScreenGrabber::Monitors();
}

ScreenSize PortalScreenGrabber::PrimaryScreenSize() {
  const std::vector<TMonitor> monitors = LayoutMonitors();
  for (const TMonitor& monitor : monitors)
    if (monitor.Primary) return {monitor.Rect.Width(), monitor.Rect.Height()};
  const Shot& shot = FreshShot();
  return {shot.Picture.width(), shot.Picture.height()};
}

ScreenSize PortalScreenGrabber::PixelSize(std::int32_t, std::int32_t, std::int32_t Width,
                                          std::int32_t Height) {
  if (!layout_) return {Width, Height};
  return ScaledSize(Width, Height, Spanned(FreshShot()).Density);
}

bool PortalScreenGrabber::CopyRect(std::int32_t X, std::int32_t Y, std::int32_t Width,
                                   std::int32_t Height, TBitmap& Target) {
  if (Width <= 0 || Height <= 0 || Target.BitsPerPixel() != 32) return false;
  const std::unique_ptr<Shot> shot = [this] {
    FreshShot();
    return std::move(held_);  // a grab uses a held picture once
  }();
  const TSpanned spanned = Spanned(*shot);
  const ScreenSize size = ScaledSize(Width, Height, spanned.Density);
  if (Target.Width() < size.Width || Target.Height() < size.Height) return false;
  // Black first, then the part that the picture covers.
  for (std::int32_t row = 0; row < size.Height; ++row)
    std::memset(Target.ScanLine(row).data(), 0, std::size_t(size.Width) * 4);
  TPlacedPicture source;
  source.Pixels = shot->Picture.constBits();
  source.Stride = std::ptrdiff_t(shot->Picture.bytesPerLine());
  source.Width = shot->Picture.width();
  source.Height = shot->Picture.height();
  source.Area = spanned.Area;
  // DrawPlaced reads only the rectangle's top-left corner: no right edge that could overflow.
  DrawPlaced(source, TRect{X, Y, X, Y}, spanned.Density, Target);
  return true;
}

}  // namespace snapdeck
