// The one place that talks to libjpeg's compressor. Library errors end in a longjmp back to
// RunCompressor, whose frame holds nothing that needs destroying; the exception is thrown only
// after it has returned, so no exception ever crosses the library's C frames.

#include "save/JPEGCompress.h"

#include <csetjmp>
#include <cstdio>
#include <string>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace snapdeck {

namespace {

struct TErrorManager {
  jpeg_error_mgr Public;  // first, so that the library's pointer is ours too
  std::jmp_buf Jump;
};

// All the compression state lives here, outside the frame that calls setjmp.
struct TCompressJob {
  jpeg_compress_struct Info{};
  TErrorManager Errors{};
  bool Created = false;
  unsigned char* Buffer = nullptr;
  unsigned long BufferSize = 0;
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
  jpeg_mem_dest(&job.Info, &job.Buffer, &job.BufferSize);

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
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(job.Source->Row(job.Source->Context, static_cast<int>(job.Info.next_scanline)))};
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
  data.Bytes.reset(job.Buffer);
  if (!done) {
    char text[48];
    std::snprintf(text, sizeof text, kJPEGErrorFormat, code);
    throw EJPEG(text);
  }
  data.Size = job.BufferSize;
  return data;
}

}  // namespace snapdeck
