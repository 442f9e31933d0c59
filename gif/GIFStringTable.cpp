// The LZW string table: a reset is one fill of the slots.

#include "gif/GIFStringTable.h"

#include <algorithm>

namespace snapdeck {

void TStringTable::Reset() { std::fill(Slots.begin(), Slots.end(), kFree); }

}  // namespace snapdeck
