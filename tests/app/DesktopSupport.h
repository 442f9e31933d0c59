#pragma once
// Steps that the desktop tests of the program share: waiting until the screen has come to rest
// and comparing pictures with tests/app/journey_images.py (Pillow).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/XServer.h"

namespace snapdeck::testing {

// Waits until the window manager and the clients have drawn what the last step changed (a
// frame that turned active, the cursor of a focused xterm): three readings of the whole
// screen in a row, 100 ms apart, are the same. False after ten seconds of change.
inline bool WaitForScreenAtRest(const XServer& server) {
  std::string last;
  int same = 0;
  for (int i = 0; i < 100 && same < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string now = server.Run({"sh", "-c", "xwd -root -silent | md5sum"}).Output;
    same = now == last ? same + 1 : 0;
    last = now;
  }
  return same == 2;
}

// Gives the root window a wallpaper of Width x Height pixels whose colour changes along both
// axes (so that a picture taken at the wrong place differs), made in Folder; waits until the
// screen shows it.
inline void SetWallpaper(const XServer& server, const std::string& folder, int width, int height) {
  const std::string picture = folder + "/wallpaper.png";
  const std::string size = std::to_string(height) + "x" + std::to_string(width);
  server.Run({"convert", "-size", size, "gradient:#ff2000-#0030ff", "-rotate", "90", "(", "-size",
              std::to_string(width) + "x" + std::to_string(height), "gradient:#000000-#00c000", ")",
              "-compose", "plus", "-composite", picture});
  // display sets the root window's background and ends; its status says nothing useful.
  server.Run({"display", "-window", "root", picture}, false);
  const std::string corner = "+" + std::to_string(width - 1) + "+" + std::to_string(height - 1);
  const auto shown = server.WaitFor(
      {"sh", "-c", "import -window root -crop 1x1" + corner + " txt:- | grep -qv '#000000'"});
  EXPECT_EQ(shown.ExitCode, 0) << "the wallpaper does not show";
}

// What journey_images.py prints for Args, without the line end.
inline std::string JourneyImages(const XServer& server, const std::vector<std::string>& args) {
  std::vector<std::string> command = {"/usr/bin/python3",
                                      SNAPDECK_SOURCE_DIR "/tests/app/journey_images.py"};
  command.insert(command.end(), args.begin(), args.end());
  auto out = server.Run(command).Output;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace snapdeck::testing
