#pragma once
// The row filters of PNG (filter method 0) and the choice of a filter for each row of a true
// colour image. Private to the PNG writer; the tests force each filter through it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace snapdeck {

// Filter types, as the byte that starts each filtered row.
enum TPNGFilter : std::uint8_t {
  ftNone = 0,
  ftSub = 1,
  ftUp = 2,
  ftAverage = 3,
  ftPaeth = 4,
};

// Writes the filtered bytes of Row (Bytes bytes, pixels of BytesPerPixel bytes) into Out.
// Prior is the row above, unfiltered, or nullptr for the first row (taken as zeros).
void FilterRow(TPNGFilter Filter, const std::uint8_t* Row, const std::uint8_t* Prior,
               std::size_t Bytes, int BytesPerPixel, std::uint8_t* Out);

// The sums of the magnitudes of the residues (the filtered bytes taken as signed) of each
// filter over a row of 3-byte pixels, by filter type. Prior as for FilterRow.
void ResidueSums(const std::uint8_t* Row, const std::uint8_t* Prior, std::size_t Bytes,
                 std::uint64_t (&Sums)[5]);

// What the rows a chooser has seen were like: smooth ones (a filter leaves them nearly flat:
// gradients, soft wallpaper), drawn ones (few colours: text, frames, flat areas; they stay
// unfiltered), and the rest, busy ones (photographs).
struct TPNGRowCounts {
  std::size_t Rows = 0;
  std::size_t Smooth = 0;
  std::size_t Drawn = 0;
  std::size_t Busy() const { return Rows - Smooth - Drawn; }
};

// Chooses the filter for one row of red, green, blue pixels (3 bytes each) of a screen
// picture. Keeps a small table between rows, so one chooser serves one image (or one band).
class TPNGFilterChooser {
 public:
  TPNGFilter Choose(const std::uint8_t* Row, const std::uint8_t* Prior, std::size_t Bytes);
  TPNGRowCounts Counts() const;

 private:
  bool FewColours(const std::uint8_t* Row, std::size_t Bytes);

  std::vector<std::uint32_t> slots_;
  std::uint32_t stamp_ = 0;
  std::size_t rows_ = 0;
  std::size_t smooth_ = 0;
  std::size_t drawn_ = 0;
};

}  // namespace snapdeck
