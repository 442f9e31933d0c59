// Writes the manual page snapdeck(1) from the command line's help table, at build time.

#include "app/cli/CommandHelp.h"

int main(int argc, char** argv) {
  using namespace snapdeck;
  return WriteManualMain(argc, argv, CommandLinePage(), CommandLineTerms(haManual),
                         SNAPDECK_VERSION, SNAPDECK_RELEASE_DATE);
}
