// The LZW string table: a reset is one fill of the slots.

#include "GIFStringTable.h"

#include <cstring>

namespace snapdeck {

// Every byte of a free slot is 0xFF.
void TStringTable::Reset() {
  std::memset(Slots.data(), 0xFF, Slots.size() * sizeof Slots[0]);
}

}  // namespace snapdeck
