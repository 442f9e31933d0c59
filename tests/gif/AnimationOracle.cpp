// The two decoders of animated files: giflib's DGifSlurp with compositing done here, and
// Pillow through a script of its own.

#include "tests/gif/AnimationOracle.h"

#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "tests/support/TestSupport.h"

namespace snapdeck::test {

namespace {

struct MemoryReader {
  const std::vector<std::uint8_t>* Bytes;
  std::size_t At;
};

int ReadMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  const std::size_t left = reader->Bytes->size() - reader->At;
  const std::size_t n = std::min(left, static_cast<std::size_t>(count));
  std::memcpy(out, reader->Bytes->data() + reader->At, n);
  reader->At += n;
  return static_cast<int>(n);
}

struct CloseGif {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

}  // namespace

TDecodedAnimation DecodeAnimationWithGiflib(const std::vector<std::uint8_t>& File) {
  std::vector<TAnimationFrame> frames;
  TDecodedAnimation result = DecodeAnimationWithGiflib(
      File, [&](const TAnimationFrame& frame) { frames.push_back(frame); });
  result.Frames = std::move(frames);
  return result;
}

TDecodedAnimation DecodeAnimationWithGiflib(
    const std::vector<std::uint8_t>& File,
    const std::function<void(const TAnimationFrame&)>& Frame) {
  TDecodedAnimation result;
  MemoryReader reader{&File, 0};
  int error = 0;
  std::unique_ptr<GifFileType, CloseGif> gif(DGifOpen(&reader, ReadMemory, &error));
  if (!gif) {
    result.Error = GifErrorString(error);
    return result;
  }
  auto fail = [&](const std::string& text) {
    result.Error = text;
    return result;
  };
  result.Width = gif->SWidth;
  result.Height = gif->SHeight;
  const auto width = static_cast<std::size_t>(result.Width);
  std::vector<std::uint32_t> canvas(width * static_cast<std::size_t>(result.Height), 0);
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  int index = 0;
  while (true) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return fail(GifErrorString(gif->Error));
    if (record == TERMINATE_RECORD_TYPE) break;
    if (record == EXTENSION_RECORD_TYPE) {
      int label = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &label, &block) == GIF_ERROR)
        return fail(GifErrorString(gif->Error));
      if (label == GRAPHICS_EXT_FUNC_CODE && block != nullptr)
        DGifExtensionToGCB(block[0], block + 1, &control);
      const bool application = label == APPLICATION_EXT_FUNC_CODE && block != nullptr &&
                               block[0] == 11 && std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0;
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
          return fail(GifErrorString(gif->Error));
        if (application && block != nullptr && block[0] == 3 && block[1] == 1)
          result.LoopCount = block[2] | (block[3] << 8);
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return fail(GifErrorString(gif->Error));
    const GifImageDesc& desc = gif->Image;
    const std::string name = "frame " + std::to_string(index);
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (map == nullptr) return fail(name + " has no colour table");
    if (desc.Left + desc.Width > result.Width || desc.Top + desc.Height > result.Height)
      return fail(name + " leaves the logical screen");
    TAnimationFrame frame;
    frame.Indices.resize(static_cast<std::size_t>(desc.Width) *
                         static_cast<std::size_t>(desc.Height));
    for (int y = 0; y < desc.Height; ++y) {
      if (DGifGetLine(gif.get(), frame.Indices.data() + static_cast<std::ptrdiff_t>(y) * desc.Width,
                      desc.Width) == GIF_ERROR)
        return fail(GifErrorString(gif->Error));
    }
    std::vector<std::uint32_t> saved;
    if (control.DisposalMode == DISPOSE_PREVIOUS) saved = canvas;
    auto at = [&](int x, int y) -> std::uint32_t& {
      return canvas[static_cast<std::size_t>(desc.Top + y) * width +
                    static_cast<std::size_t>(desc.Left + x)];
    };
    for (int y = 0; y < desc.Height; ++y) {
      for (int x = 0; x < desc.Width; ++x) {
        const int i = frame.Indices[static_cast<std::size_t>(y * desc.Width + x)];
        if (i == control.TransparentColor) continue;
        if (i >= map->ColorCount) return fail(name + " has an index beyond its table");
        const GifColorType c = map->Colors[i];
        at(x, y) = (std::uint32_t{c.Red} << 16) | (std::uint32_t{c.Green} << 8) | c.Blue;
      }
    }
    frame.Pixels = canvas;
    frame.DelayMs = control.DelayTime * 10;
    frame.Left = desc.Left;
    frame.Top = desc.Top;
    frame.Width = desc.Width;
    frame.Height = desc.Height;
    frame.LocalTable = desc.ColorMap != nullptr;
    frame.Disposal = control.DisposalMode;
    frame.TransparentIndex = control.TransparentColor;
    Frame(frame);
    if (control.DisposalMode == DISPOSE_PREVIOUS) canvas = saved;
    if (control.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = 0; y < desc.Height; ++y)
        for (int x = 0; x < desc.Width; ++x) at(x, y) = 0;
    }
    // A graphic control extension applies to the one frame that follows it.
    control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    ++index;
  }
  return result;
}

TDecodedAnimation DecodeAnimationWithPillow(const std::string& FileName) {
  TDecodedAnimation result;
  const std::string out = FileName + ".frames";
  const std::string command = "/usr/bin/python3 '" SNAPDECK_SOURCE_DIR
                              "/tests/gif/animation_frames.py' '" +
                              FileName + "' '" + out + "'";
  if (RunCommand(command) != 0) {
    result.Error = "Pillow cannot decode " + FileName;
    return result;
  }
  const std::string bytes = ReadFileText(out);
  std::remove(out.c_str());
  std::size_t at = 0;
  auto line = [&]() {
    std::string text;
    while (at < bytes.size() && bytes[at] != '\n') text += bytes[at++];
    ++at;
    return text;
  };
  int frames = 0;
  if (std::sscanf(line().c_str(), "%d %d %d %d", &result.Width, &result.Height, &frames,
                  &result.LoopCount) != 4) {
    result.Error = "Pillow wrote no header";
    return result;
  }
  const std::size_t size =
      static_cast<std::size_t>(result.Width) * static_cast<std::size_t>(result.Height);
  for (int i = 0; i < frames; ++i) {
    TAnimationFrame frame;
    frame.DelayMs = std::atoi(line().c_str());
    if (bytes.size() < at + 3 * size) {
      result.Error = "Pillow's frames are short";
      return result;
    }
    frame.Pixels.resize(size);
    for (std::size_t p = 0; p < size; ++p, at += 3) {
      frame.Pixels[p] = (std::uint32_t{static_cast<std::uint8_t>(bytes[at])} << 16) |
                        (std::uint32_t{static_cast<std::uint8_t>(bytes[at + 1])} << 8) |
                        static_cast<std::uint8_t>(bytes[at + 2]);
    }
    result.Frames.push_back(std::move(frame));
  }
  return result;
}

}  // namespace snapdeck::test
