// The clipboard's formats of a capture and the block that carries them to the clipboard's
// holder through a descriptor.

#include "app/capture/ClipboardHandOver.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>

#include "platform/Stream.h"
#include "save/PNGWriter.h"

namespace snapdeck {

namespace {

constexpr std::string_view kFirstLine = "snapdeck-clipboard 1\n";
constexpr std::size_t kMaxFormats = 16;
constexpr std::size_t kMaxMimeType = 255;

// The line that starts at At (without its line end), moving At past it; none without a line end
// within Limit characters.
std::optional<std::string_view> Line(std::span<const std::uint8_t> Block, std::size_t& At,
                                     std::size_t Limit) {
  const std::string_view text(reinterpret_cast<const char*>(Block.data()), Block.size());
  const std::size_t end = text.find('\n', At);
  if (end == std::string_view::npos || end - At > Limit) return std::nullopt;
  const std::string_view line = text.substr(At, end - At);
  At = end + 1;
  return line;
}

bool IsMimeType(std::string_view Text) {
  if (Text.empty()) return false;
  for (const char c : Text)
    if (c <= ' ' || c > '~') return false;
  return true;
}

}  // namespace

std::vector<TClipboardFormat> CaptureFormats(TBitmap& Capture) {
  TMemoryStream bmp;
  Capture.SaveToStream(bmp);
  std::vector<TClipboardFormat> formats;
  formats.push_back({"image/png", EncodePNG(Capture)});
  formats.push_back({"image/bmp", bmp.TakeBytes()});
  return formats;
}

std::string FileUri(const std::string& Path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : Path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                       byte == '~' || byte == '/';
    if (plain) {
      uri += c;
    } else {
      uri += {'%', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return uri;
}

std::vector<TClipboardFormat> PathFormats(const std::string& Path) {
  const std::string uriList = FileUri(Path) + "\r\n";
  const std::vector<std::uint8_t> text(Path.begin(), Path.end());
  return {
      {"text/uri-list", {uriList.begin(), uriList.end()}},
      {"text/plain;charset=utf-8", text},
      {"text/plain", text},
      {"UTF8_STRING", text},
  };
}

std::vector<std::uint8_t> PackClipboardFormats(const std::vector<TClipboardFormat>& Formats) {
  std::vector<std::uint8_t> block(kFirstLine.begin(), kFirstLine.end());
  for (const TClipboardFormat& format : Formats) {
    const std::string head = format.MimeType + '\n' + std::to_string(format.Bytes.size()) + '\n';
    block.insert(block.end(), head.begin(), head.end());
    block.insert(block.end(), format.Bytes.begin(), format.Bytes.end());
  }
  return block;
}

std::optional<std::vector<TClipboardFormat>> UnpackClipboardFormats(
    std::span<const std::uint8_t> Block) {
  std::size_t at = 0;
  const auto first = Line(Block, at, kFirstLine.size());
  if (!first || *first != kFirstLine.substr(0, kFirstLine.size() - 1)) return std::nullopt;
  std::vector<TClipboardFormat> formats;
  while (at < Block.size()) {
    if (formats.size() == kMaxFormats) return std::nullopt;
    const auto mime = Line(Block, at, kMaxMimeType);
    if (!mime || !IsMimeType(*mime)) return std::nullopt;
    const auto size = Line(Block, at, 20);
    std::size_t count = 0;
    if (!size || size->empty() ||
        std::from_chars(size->data(), size->data() + size->size(), count).ptr !=
            size->data() + size->size() ||
        count > Block.size() - at)
      return std::nullopt;
    formats.push_back(
        {std::string(*mime),
         {Block.begin() + std::ptrdiff_t(at), Block.begin() + std::ptrdiff_t(at + count)}});
    at += count;
  }
  if (formats.empty()) return std::nullopt;
  return formats;
}

std::optional<int> DescriptorArgument(const std::string& Text) {
  int fd = -1;
  if (Text.empty() || Text.size() > 9 ||
      std::from_chars(Text.data(), Text.data() + Text.size(), fd).ptr != Text.data() + Text.size())
    return std::nullopt;
  if (fd < 3 || ::fcntl(fd, F_GETFD) < 0) return std::nullopt;
  return fd;
}

std::optional<std::vector<std::uint8_t>> ReadToEnd(int Fd, std::size_t Limit) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(Fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    if (bytes.size() + std::size_t(n) > Limit) return std::nullopt;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

int DescriptorHolding(std::span<const std::uint8_t> Bytes) {
  const int fd = ::memfd_create("snapdeck-clipboard", MFD_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t done = 0;
  while (done < Bytes.size()) {
    const ssize_t n = ::write(fd, Bytes.data() + done, Bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    done += std::size_t(n);
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace snapdeck
