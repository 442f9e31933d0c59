#pragma once
// What the clipboard offers for a capture, and how a program hands it to the holder that serves
// the clipboard after the program has ended: the formats as bytes (the PNG writer's exact file
// as image/png, the BMP file as image/bmp), packed into one block that goes through an
// inherited descriptor, never through a file of a name anyone could choose.
//
// The block: the line "snapdeck-clipboard 1", then for each format its MIME type on a line,
// its size in decimal on a line, and that many bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

namespace snapdeck {

struct TClipboardFormat {
  std::string MimeType;  // "image/png"
  std::vector<std::uint8_t> Bytes;
};

// The formats of a capture, as Ctrl+C and the holder of --clipboard both offer them:
// image/png (the bytes the PNG writer saves) and image/bmp (the BMP writer's file).
std::vector<TClipboardFormat> CaptureFormats(TBitmap& Capture);

// The formats of a saved file's path, for programs that paste a path rather than pixels (a
// terminal): text/uri-list (the file's URI, as RFC 2483 writes a list of one), and the path
// itself as text/plain;charset=utf-8, text/plain and UTF8_STRING (an X11 toolkit makes the
// last of text/plain, which it would otherwise take from the URI). Path is absolute.
std::vector<TClipboardFormat> PathFormats(const std::string& Path);

// The file: URI of an absolute path, each byte other than the unreserved characters of RFC 3986
// and "/" written as %HH.
std::string FileUri(const std::string& Path);

std::vector<std::uint8_t> PackClipboardFormats(const std::vector<TClipboardFormat>& Formats);
// The formats of a block, or none when it is not one (a wrong first line, a MIME type that is
// empty, longer than 255 characters or holds anything but printable ASCII without spaces, a
// size that runs past the end, bytes after the last format, no format or more than 16).
std::optional<std::vector<TClipboardFormat>> UnpackClipboardFormats(
    std::span<const std::uint8_t> Block);

// The descriptor that an argument names ("3"): decimal digits alone, from 3 up (never a
// standard stream), and open; none otherwise.
std::optional<int> DescriptorArgument(const std::string& Text);

// Everything Fd gives until its end, at most Limit bytes; none on a read error or when there is
// more.
std::optional<std::vector<std::uint8_t>> ReadToEnd(int Fd, std::size_t Limit);

// A descriptor of an unnamed file in memory that holds Bytes, positioned at the start and closed
// on exec (the caller hands it on with dup2); -1 when it cannot be made.
int DescriptorHolding(std::span<const std::uint8_t> Bytes);

}  // namespace snapdeck
