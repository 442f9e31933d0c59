// Writes the manual page snapdeck-convert(1) from the tool's help table, at build time.

#include "tools/ConvertHelp.h"

int main(int argc, char** argv) {
  using namespace snapdeck;
  return WriteManualMain(argc, argv, ConvertPage(), {}, SNAPDECK_VERSION, SNAPDECK_RELEASE_DATE);
}
