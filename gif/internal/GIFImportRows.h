#pragma once
// The steps of a bitmap's import into a frame, for the import and its tests: the row readers,
// one for each row format of the frame's bitmap, and the mask step that gives a transparent
// source a transparent colour.

namespace snapdeck {

class TBitmap;
class TDIBReader;
class TGIFSubImage;

// Fill the frame's indices and local table from Frame.FrameBitmap, which Reader is open on at 1,
// 4 or 8 bits per pixel (with the bitmap's colour table) or at 24 bits (with a table built from
// the colours met, at most 256).
void ReadRows1(TGIFSubImage& Frame, const TDIBReader& Reader);
void ReadRows4(TGIFSubImage& Frame, const TDIBReader& Reader);
void ReadRows8(TGIFSubImage& Frame, const TDIBReader& Reader);
void ReadRowsRGB(TGIFSubImage& Frame, const TDIBReader& Reader);

// The mask steps: the table is sorted by use, then pixels where the mask is not 0 take a new
// black entry that a graphic control extension marks transparent. A mask narrower or shorter
// than the frame is refused. ApplyMaskHandle reads a copy of the mask (null: nothing);
// ApplyMask switches its mask to 8 bits per pixel.
void ApplyMaskHandle(TGIFSubImage& Frame, const TBitmap* Mask);
void ApplyMask(TGIFSubImage& Frame, TBitmap& Mask);

}  // namespace snapdeck
