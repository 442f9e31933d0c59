// The plain pixel mapping and the six error-diffusion ditherers with their published kernels.

#include "Ditherer.h"

#include <algorithm>

namespace snapdeck {

TDitherEngine::TDitherEngine(int LineWidth_, TColorLookup& Mapper_)
    : Mapper(&Mapper_), LineWidth(LineWidth_) {}

std::uint8_t TDitherEngine::DitherPixel(std::uint8_t R, std::uint8_t G, std::uint8_t B,
                                        std::uint8_t& R2, std::uint8_t& G2, std::uint8_t& B2) {
  const std::uint8_t index = Mapper->MapColor(R, G, B, R2, G2, B2);
  AdvanceX();
  return index;
}

void TDitherEngine::StartNextLine() {
  Step = -Step;
  NextX = Step > 0 ? 0 : LineWidth - 1;
}

void TDitherEngine::DitherRowByPixel(const std::uint8_t* S, std::uint8_t* D) {
  std::uint8_t r2, g2, b2;
  while (NextX >= 0 && NextX < LineWidth) {
    const std::ptrdiff_t x = NextX;
    D[x] = DitherPixel(S[3 * x + 2], S[3 * x + 1], S[3 * x], r2, g2, b2);
  }
}

void TDitherEngine::DitherRow(const std::uint8_t* S, std::uint8_t* D, const std::uint8_t* AboveS,
                              const std::uint8_t* AboveD) {
  // A whole row from its start: the lookup maps it in one call, as DitherPixel would pixel by
  // pixel, and NextX ends just outside the row.
  const bool wholeRow = Step > 0 ? NextX == 0 : NextX == LineWidth - 1;
  if (!wholeRow) {
    DitherRowByPixel(S, D);
    return;
  }
  Mapper->MapRow(S, D, LineWidth, Step, AboveS, AboveD);
  NextX = Step > 0 ? LineWidth : -1;
}

TErrorRows::TErrorRows(int LineWidth, int Rows)
    : RowCells(static_cast<std::size_t>(LineWidth) + 2 * std::size_t{Margin}),
      Cells(RowCells * 3 * static_cast<std::size_t>(Rows), 0) {}

void TErrorRows::Rotate() {
  const std::size_t rowSize = RowCells * 3;
  std::rotate(Cells.begin(), Cells.begin() + static_cast<std::ptrdiff_t>(rowSize), Cells.end());
  std::fill(Cells.end() - static_cast<std::ptrdiff_t>(rowSize), Cells.end(), 0);
}

TErrorDiffusionDitherer::TErrorDiffusionDitherer(int LineWidth_, TColorLookup& Mapper_, int Rows,
                                                 int Divisor_)
    : TDitherEngine(LineWidth_, Mapper_), Errors(LineWidth_, Rows), Divisor(Divisor_) {}

std::uint8_t TErrorDiffusionDitherer::DitherPixel(std::uint8_t R, std::uint8_t G, std::uint8_t B,
                                                  std::uint8_t& R2, std::uint8_t& G2,
                                                  std::uint8_t& B2) {
  const int x = NextX;
  const std::int32_t* acc = Errors.At(0, x);
  const int half = Divisor / 2;
  // Integer division truncates toward zero, also for negative errors.
  auto adjust = [&](int component, std::int32_t error) {
    return std::clamp(component + (error + half) / Divisor, 0, 255);
  };
  const int r = adjust(R, acc[0]);
  const int g = adjust(G, acc[1]);
  const int b = adjust(B, acc[2]);
  const std::uint8_t index =
      Mapper->MapColor(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                       static_cast<std::uint8_t>(b), R2, G2, B2);
  const std::int32_t error[3] = {r - R2, g - G2, b - B2};
  SpreadError(x, error);
  AdvanceX();
  return index;
}

void TErrorDiffusionDitherer::StartNextLine() {
  Errors.Rotate();
  TDitherEngine::StartNextLine();
}

void TErrorDiffusionDitherer::DitherRow(const std::uint8_t* S, std::uint8_t* D, const std::uint8_t*,
                                        const std::uint8_t*) {
  DitherRowByPixel(S, D);
}

void TErrorDiffusionDitherer::SpreadWithKernel(int X, const std::int32_t (&Error)[3],
                                               std::span<const TKernelTap> Kernel) {
  for (const TKernelTap& tap : Kernel) {
    std::int32_t* cell = Errors.At(tap.Row, X + Step * tap.Dx);
    cell[0] += Error[0] * tap.Weight;
    cell[1] += Error[1] * tap.Weight;
    cell[2] += Error[2] * tap.Weight;
  }
}

namespace {

// Kernels as (columns ahead in scan direction, rows down, weight).
constexpr TKernelTap FloydSteinbergKernel[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};

constexpr TKernelTap StuckiKernel[] = {{1, 0, 8},  {2, 0, 4},                                    //
                                       {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},  //
                                       {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}};

constexpr TKernelTap SierraKernel[] = {{1, 0, 5},  {2, 0, 3},                                    //
                                       {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2},  //
                                       {-1, 2, 2}, {0, 2, 3},  {1, 2, 2}};

constexpr TKernelTap JarvisKernel[] = {{1, 0, 7},  {2, 0, 5},                                    //
                                       {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},  //
                                       {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1}};

constexpr TKernelTap StevensonArceKernel[] = {{2, 0, 32},                                        //
                                              {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16},  //
                                              {-2, 2, 12}, {0, 2, 26},  {2, 2, 12},              //
                                              {-3, 3, 5},  {-1, 3, 12}, {1, 3, 12}, {3, 3, 5}};

constexpr TKernelTap BurkesKernel[] = {{1, 0, 8},  {2, 0, 4},  //
                                       {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}};

}  // namespace

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int LineWidth_, TColorLookup& Mapper_)
    : TErrorDiffusionDitherer(LineWidth_, Mapper_, 2, 16) {}
void TFloydSteinbergDitherer::SpreadError(int X, const std::int32_t (&Error)[3]) {
  SpreadWithKernel(X, Error, FloydSteinbergKernel);
}

T5by3Ditherer::T5by3Ditherer(int LineWidth_, TColorLookup& Mapper_, int Divisor_)
    : TErrorDiffusionDitherer(LineWidth_, Mapper_, 3, Divisor_) {}

TStuckiDitherer::TStuckiDitherer(int LineWidth_, TColorLookup& Mapper_)
    : T5by3Ditherer(LineWidth_, Mapper_, 42) {}
void TStuckiDitherer::SpreadError(int X, const std::int32_t (&Error)[3]) {
  SpreadWithKernel(X, Error, StuckiKernel);
}

TSierraDitherer::TSierraDitherer(int LineWidth_, TColorLookup& Mapper_)
    : T5by3Ditherer(LineWidth_, Mapper_, 32) {}
void TSierraDitherer::SpreadError(int X, const std::int32_t (&Error)[3]) {
  SpreadWithKernel(X, Error, SierraKernel);
}

TJaJuNiDitherer::TJaJuNiDitherer(int LineWidth_, TColorLookup& Mapper_)
    : T5by3Ditherer(LineWidth_, Mapper_, 48) {}
void TJaJuNiDitherer::SpreadError(int X, const std::int32_t (&Error)[3]) {
  SpreadWithKernel(X, Error, JarvisKernel);
}

TSteveArcheDitherer::TSteveArcheDitherer(int LineWidth_, TColorLookup& Mapper_)
    : TErrorDiffusionDitherer(LineWidth_, Mapper_, 4, 200) {}
void TSteveArcheDitherer::SpreadError(int X, const std::int32_t (&Error)[3]) {
  SpreadWithKernel(X, Error, StevensonArceKernel);
}

TBurkesDitherer::TBurkesDitherer(int LineWidth_, TColorLookup& Mapper_)
    : TErrorDiffusionDitherer(LineWidth_, Mapper_, 2, 32) {}
void TBurkesDitherer::SpreadError(int X, const std::int32_t (&Error)[3]) {
  SpreadWithKernel(X, Error, BurkesKernel);
}

std::unique_ptr<TDitherEngine> MakeDitherer(TDitherKind Kind, int LineWidth, TColorLookup& Mapper) {
  switch (Kind) {
    case dkPlainNearest:
      return std::make_unique<TDitherEngine>(LineWidth, Mapper);
    case dkDiffuseFloyd:
      return std::make_unique<TFloydSteinbergDitherer>(LineWidth, Mapper);
    case dkDiffuseStucki:
      return std::make_unique<TStuckiDitherer>(LineWidth, Mapper);
    case dkDiffuseSierra:
      return std::make_unique<TSierraDitherer>(LineWidth, Mapper);
    case dkDiffuseJarvis:
      return std::make_unique<TJaJuNiDitherer>(LineWidth, Mapper);
    case dkDiffuseStevenson:
      return std::make_unique<TSteveArcheDitherer>(LineWidth, Mapper);
    case dkDiffuseBurkes:
      return std::make_unique<TBurkesDitherer>(LineWidth, Mapper);
  }
  return nullptr;
}

}  // namespace snapdeck
