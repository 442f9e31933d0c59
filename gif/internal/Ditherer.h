#pragma once
// Pixel mappings: the plain engine maps each pixel through its lookup; the error-diffusion
// ditherers carry each pixel's rounding error to its neighbours with their kernels, mirrored on
// rows scanned right to left. Rows alternate direction: row 0 left to right, row 1 right to
// left, and so on.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ColorLookup.h"
#include "gif/GIFTypes.h"

namespace snapdeck {

// dkPlainNearest: no error is carried.
class TDitherEngine {
 public:
  TDitherEngine(int LineWidth, TColorLookup& Mapper);
  TDitherEngine(const TDitherEngine&) = delete;
  TDitherEngine& operator=(const TDitherEngine&) = delete;
  virtual ~TDitherEngine() = default;

  // Maps the pixel at NextX and moves NextX by Step.
  virtual std::uint8_t DitherPixel(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t& R2,
                                   std::uint8_t& G2, std::uint8_t& B2);
  // Turns the direction round: the next row starts at its far end.
  virtual void StartNextLine();
  void AdvanceX() { NextX += Step; }

  // Maps one row: DitherPixel for each pixel from NextX while NextX stays within the row. S is
  // the row of blue, green, red bytes, D receives the indices; AboveS and AboveD are the row
  // before and its indices (null for the first row), which the plain engine uses to skip
  // lookups whose answer it already knows.
  virtual void DitherRow(const std::uint8_t* S, std::uint8_t* D, const std::uint8_t* AboveS,
                         const std::uint8_t* AboveD);

  int GetStep() const { return Step; }
  int GetNextX() const { return NextX; }
  int GetLineWidth() const { return LineWidth; }

 protected:
  // The plain loop over one row through the virtual DitherPixel.
  void DitherRowByPixel(const std::uint8_t* S, std::uint8_t* D);

  TColorLookup* Mapper;  // Not owned.
  int Step = 1;
  int NextX = 0;
  int LineWidth;
};

// Rows of accumulated, undivided errors, three 32-bit channels a cell, a few cells wider than
// the image on both sides so that no kernel reaches outside them. Row 0 is the current row.
class TErrorRows {
 public:
  static constexpr int Margin = 3;
  TErrorRows(int LineWidth, int Rows);
  std::int32_t* At(int Row, int X) {
    return &Cells[(static_cast<std::size_t>(Row) * RowCells +
                   static_cast<std::size_t>(X + Margin)) *
                  3];
  }
  // Moves every row up by one and clears the last.
  void Rotate();

 private:
  std::size_t RowCells;
  std::vector<std::int32_t> Cells;
};

// One weight of a kernel: Dx columns ahead in the scan direction, Row rows down.
struct TKernelTap {
  std::int8_t Dx;
  std::int8_t Row;
  std::int16_t Weight;
};

// The shared step of the diffusing kinds: the pixel's component plus its rounded, divided
// error, clamped, is looked up, and the difference to the entry's component is the error that
// SpreadError distributes.
class TErrorDiffusionDitherer : public TDitherEngine {
 public:
  TErrorDiffusionDitherer(int LineWidth, TColorLookup& Mapper, int Rows, int Divisor);
  std::uint8_t DitherPixel(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t& R2,
                           std::uint8_t& G2, std::uint8_t& B2) override;
  void StartNextLine() override;
  void DitherRow(const std::uint8_t* S, std::uint8_t* D, const std::uint8_t* AboveS,
                 const std::uint8_t* AboveD) override;

 protected:
  virtual void SpreadError(int X, const std::int32_t (&Error)[3]) = 0;
  void SpreadWithKernel(int X, const std::int32_t (&Error)[3], std::span<const TKernelTap> Kernel);

  TErrorRows Errors;
  int Divisor;
};

class TFloydSteinbergDitherer : public TErrorDiffusionDitherer {
 public:
  TFloydSteinbergDitherer(int LineWidth, TColorLookup& Mapper);

 protected:
  void SpreadError(int X, const std::int32_t (&Error)[3]) override;
};

// The shared base of the kinds whose kernel is 5 columns by 3 rows.
class T5by3Ditherer : public TErrorDiffusionDitherer {
 public:
  T5by3Ditherer(int LineWidth, TColorLookup& Mapper, int Divisor);
};

class TStuckiDitherer : public T5by3Ditherer {
 public:
  TStuckiDitherer(int LineWidth, TColorLookup& Mapper);

 protected:
  void SpreadError(int X, const std::int32_t (&Error)[3]) override;
};

class TSierraDitherer : public T5by3Ditherer {
 public:
  TSierraDitherer(int LineWidth, TColorLookup& Mapper);

 protected:
  void SpreadError(int X, const std::int32_t (&Error)[3]) override;
};

class TJaJuNiDitherer : public T5by3Ditherer {
 public:
  TJaJuNiDitherer(int LineWidth, TColorLookup& Mapper);

 protected:
  void SpreadError(int X, const std::int32_t (&Error)[3]) override;
};

class TSteveArcheDitherer : public TErrorDiffusionDitherer {
 public:
  TSteveArcheDitherer(int LineWidth, TColorLookup& Mapper);

 protected:
  void SpreadError(int X, const std::int32_t (&Error)[3]) override;
};

class TBurkesDitherer : public TErrorDiffusionDitherer {
 public:
  TBurkesDitherer(int LineWidth, TColorLookup& Mapper);

 protected:
  void SpreadError(int X, const std::int32_t (&Error)[3]) override;
};

// The ditherer a kind names, or null for a value above dkDiffuseBurkes.
std::unique_ptr<TDitherEngine> MakeDitherer(TDitherKind Kind, int LineWidth, TColorLookup& Mapper);

}  // namespace snapdeck
