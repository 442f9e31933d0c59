// The one place that talks to libjpeg's compressor. Library errors end in a longjmp back to
// RunCompressor, whose frame holds nothing that needs destroying; the exception is thrown only
// after it has returned, so no exception ever crosses the library's C frames.

#include "save/JPEGCompress.h"

#include <csetjmp>
#include <cstdio>
#include <string>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

namespace snapdeck {

namespace {

struct TErrorManager {
  jpeg_error_mgr Public;  // first, so that the library's pointer is ours too
  std::jmp_buf Jump;
};

// The destination: one buffer from malloc that grows by realloc, which for large blocks moves
// no bytes (the pages are remapped), unlike a fresh buffer and a copy at each growth.
struct TMemoryDestination {
  jpeg_destination_mgr Public;  // first, so that the library's pointer is ours too
  unsigned char* Buffer = nullptr;
  std::size_t Capacity = 0;
  std::size_t Size = 0;  // bytes written, set when the compression finishes
};

constexpr std::size_t kFirstBufferSize = std::size_t{64} * 1024;

void InitDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<TMemoryDestination*>(info->dest);
  dest->Buffer = static_cast<unsigned char*>(std::malloc(kFirstBufferSize));
  if (dest->Buffer == nullptr) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
  dest->Capacity = kFirstBufferSize;
  dest->Public.next_output_byte = dest->Buffer;
  dest->Public.free_in_buffer = dest->Capacity;
}

// Called when the buffer is full: doubles it.
boolean GrowDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<TMemoryDestination*>(info->dest);
  const std::size_t used = dest->Capacity;
  auto* grown = static_cast<unsigned char*>(std::realloc(dest->Buffer, dest->Capacity * 2));
  if (grown == nullptr) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
  dest->Buffer = grown;
  dest->Capacity *= 2;
  dest->Public.next_output_byte = grown + used;
  dest->Public.free_in_buffer = dest->Capacity - used;
  return TRUE;
}

void TermDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<TMemoryDestination*>(info->dest);
  dest->Size = dest->Capacity - dest->Public.free_in_buffer;
}

// All the compression state lives here, outside the frame that calls setjmp.
struct TCompressJob {
  jpeg_compress_struct Info{};
  TErrorManager Errors{};
  TMemoryDestination Destination{};
  bool Created = false;
  const TJPEGSource* Source = nullptr;
};

[[noreturn]] void OnLibraryError(j_common_ptr info) {
  auto* errors = reinterpret_cast<TErrorManager*>(info->err);
  std::longjmp(errors->Jump, 1);
}

// Warnings and trace messages are ignored; nothing goes to stderr.
void OnLibraryMessage(j_common_ptr, int) {}
void OnLibraryOutput(j_common_ptr) {}

// Returns true when the whole image has been compressed into job.Buffer.
bool RunCompressor(TCompressJob& job) {
  job.Info.err = jpeg_std_error(&job.Errors.Public);
  job.Errors.Public.error_exit = OnLibraryError;
  job.Errors.Public.emit_message = OnLibraryMessage;
  job.Errors.Public.output_message = OnLibraryOutput;
  if (setjmp(job.Errors.Jump) != 0) return false;

  jpeg_create_compress(&job.Info);
  job.Created = true;
  job.Destination.Public.init_destination = InitDestination;
  job.Destination.Public.empty_output_buffer = GrowDestination;
  job.Destination.Public.term_destination = TermDestination;
  job.Info.dest = &job.Destination.Public;

  // The parameters go to the library in this order: size and input format, the defaults,
  // the DCT method, then quality 90 with baseline tables forced. Every input colour space
  // here is one that the defaults turn into YCbCr, as they do for JCS_RGB.
  job.Info.image_width = static_cast<JDIMENSION>(job.Source->Width);
  job.Info.image_height = static_cast<JDIMENSION>(job.Source->Height);
  switch (job.Source->Pixels) {
    case jpRGB:
      job.Info.input_components = 3;
      job.Info.in_color_space = JCS_RGB;
      break;
    case jpBGR:
      job.Info.input_components = 3;
      job.Info.in_color_space = JCS_EXT_BGR;
      break;
    case jpBGRX:
      job.Info.input_components = 4;
      job.Info.in_color_space = JCS_EXT_BGRX;
      break;
  }
  jpeg_set_defaults(&job.Info);
  job.Info.dct_method = JDCT_FLOAT;
  jpeg_set_quality(&job.Info, kJPEGQuality, TRUE);

  jpeg_start_compress(&job.Info, TRUE);
  while (job.Info.next_scanline < job.Info.image_height) {
    // The library only reads the row; its interface has no const.
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(
        job.Source->Row(job.Source->Context, static_cast<int>(job.Info.next_scanline)))};
    jpeg_write_scanlines(&job.Info, rows, 1);
  }
  jpeg_finish_compress(&job.Info);
  return true;
}

}  // namespace

TJPEGData CompressJPEG(const TJPEGSource& source) {
  TJPEGData data;
  if (source.Width <= 0 || source.Height <= 0) return data;

  TCompressJob job;
  job.Source = &source;

  const bool done = RunCompressor(job);
  const int code = job.Errors.Public.msg_code;
  if (job.Created) jpeg_destroy_compress(&job.Info);
  data.Bytes.reset(job.Destination.Buffer);
  if (!done) {
    char text[48];
    std::snprintf(text, sizeof text, kJPEGErrorFormat, code);
    throw EJPEG(text);
  }
  data.Size = job.Destination.Size;
  return data;
}

}  // namespace snapdeck
