// The one table of snapdeck-convert's help.

#include "tools/ConvertHelp.h"

namespace snapdeck {

const THelpPage& ConvertPage() {
  static const THelpPage page{
      .Program = "snapdeck-convert",
      .Summary = "write an image with the encoders of snapdeck, as if it were a capture",
      .Usage = {"INPUT OUTPUT [--depth 32|24|16|8]"},
      .Description =
          {
              "Reads INPUT, a BMP file (1 to 32 bits a pixel, bottom-up or top-down) or a binary "
              "PPM (P6, maxval 255), makes it a capture of a screen of --depth bits a pixel and "
              "writes it to OUTPUT, exactly that name, with the writer of snapdeck's Save "
              "button that OUTPUT's extension picks: .jpg or .jpeg for JPEG (baseline, quality "
              "90, floating-point DCT), .bmp for BMP (uncompressed, at the capture's bits a "
              "pixel), .gif for GIF, .png for PNG (lossless, indexed with the palette at "
              "--depth 8).",
          },
      .Sections =
          {
              {"Options",
               {
                   {"--depth", "32|24|16|8",
                    "the bits a pixel of the screen the capture comes from (default 32); at 8 "
                    "every pixel takes the nearest colour of the 256-colour halftone palette"},
                   {"--help", "", "this text"},
                   {"--version", "", "the program's version"},
               }},
              {"Exit status",
               {
                   {"0", "", "OUTPUT was written"},
                   {"1", "",
                    "any error, with one message on standard error that names the file; "
                    "nothing is written"},
               }},
          },
      .Examples =
          {
              {"Write a PPM picture as the GIF that snapdeck saves of an 8-bit screen:",
               "snapdeck-convert --depth 8 picture.ppm picture.gif"},
          },
      .SeeAlso = {"snapdeck(1)"},
  };
  return page;
}

}  // namespace snapdeck
