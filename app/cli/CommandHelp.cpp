// The one table of the command line's help. A command or an option that the parser learns
// gets its row here, and so reaches --help, the manual page and the shell completions (which
// read --help) at once.

#include "app/cli/CommandHelp.h"

#include <array>
#include <string_view>
#include <utility>

namespace snapdeck {

namespace {

using TTerm = std::pair<std::string_view, std::string_view>;

// What the words of the help mean on each desktop.
constexpr std::array kX11Terms = {
    TTerm{"pixels", "root-window pixels"},
    TTerm{"monitor-number", "as xrandr --listmonitors counts"},
    TTerm{"monitor-name", "RandR name"},
};
constexpr std::array kWaylandTerms = {
    TTerm{"pixels",
          "the logical pixels of the outputs' layout (xdg-output's, as grim -g takes "
          "them); the picture has the outputs' own pixels, twice as many each way "
          "at scale 2"},
    TTerm{"monitor-number", "in the order the compositor lists its outputs"},
    TTerm{"monitor-name", "output name"},
};
constexpr std::array kManualTerms = {
    TTerm{"pixels",
          "the pixels of the screen (on Wayland, the logical pixels of the outputs' "
          "layout, as grim -g takes them; the picture has the outputs' own pixels, "
          "twice as many each way at scale 2)"},
    TTerm{"monitor-number", "as xrandr --listmonitors counts on X11"},
    TTerm{"monitor-name", "name (RandR's on X11, the output's on Wayland)"},
};

}  // namespace

const THelpPage& CommandLinePage() {
  static const THelpPage page{
      .Program = "snapdeck",
      .Summary = "capture the screen, a window or a region into a PNG, JPEG, BMP or GIF file",
      .Usage = {"", "[OPTIONS] COMMAND [ARGUMENT] [FILE]"},
      .Description =
          {
              "Without arguments snapdeck shows its window: \"Desktop\" captures the primary "
              "monitor, \"Active Window\" and \"Free Selection\" wait for the capture hot key "
              "(Ctrl+G by default). With a COMMAND it captures without showing a window, for "
              "scripts and desktop shortcuts.",
              "FILE's extension chooses the type (.png, .jpg or .jpeg, .bmp, .gif, in any letter "
              "case), and the bytes are those that the Save button writes; FILE - writes PNG to "
              "standard output. Without FILE the capture goes to "
              "Snapdeck_YYYY-MM-DD_HH-MM-SS.png in the pictures folder (XDG_PICTURES_DIR of "
              "user-dirs.dirs, else ~/Pictures, made if missing), with _2, _3 added to a name "
              "that is taken, and its path is printed on standard output. Sequences of "
              "strftime in FILE (such as %Y-%m-%d) are replaced by the date and time of the "
              "capture, %% by a percent sign, and the path written is printed.",
          },
      .Sections =
          {
              {"Commands",
               {
                   {"desktop", "", "the primary monitor, as \"Desktop\" does"},
                   {"window", "",
                    "the foreground window with its frame, as \"Active Window\" does"},
                   {"select", "",
                    "freezes the whole primary monitor and lets you drag out a rectangle; "
                    "Escape gives up"},
                   {"region", "X,Y,WxH", "the W by H rectangle at X,Y of the screen, in {pixels}"},
                   {"screen", "N|NAME|all",
                    "one monitor, by its number (0 first, {monitor-number}) or its "
                    "{monitor-name}; all: the whole screen"},
                   {"edit", "FILE",
                    "opens a PNG, JPEG, BMP or GIF image in the editor: Ctrl+S writes the "
                    "marked-up picture back to FILE, as its extension says; Escape or closing "
                    "the window leaves FILE as it was"},
                   {"record", "COMMAND [ARGUMENT] FILE",
                    "records what the capture COMMAND (desktop, window, select, region or "
                    "screen) names into FILE, an animated GIF (.gif), until --duration has "
                    "passed or it is stopped: Ctrl+C, SIGTERM, snapdeck record --stop, the "
                    "notification's Stop, or the hot key Ctrl+G where the desktop gives "
                    "programs keys; the summary goes to standard error"},
               }},
              {"Options",
               {
                   {"--delay", "SECONDS", "wait this long first (such as 3 or 0.5)"},
                   {"--pointer", "", "draw the mouse pointer into the capture"},
                   {"--clipboard", "",
                    "also put the capture on the clipboard: the picture (image/png, image/bmp) "
                    "for programs that paste pixels, and the file's path (text/uri-list, "
                    "UTF8_STRING) for those that paste text, such as a terminal; a holder "
                    "process keeps it there after the command has ended, until another program "
                    "takes the clipboard"},
                   {"--edit", "",
                    "mark the capture up in the editor first: Ctrl+S there writes FILE, "
                    "Escape gives up"},
                   {"--duration", "SECONDS",
                    "record: stop after this long (at most 3600, one hour)"},
                   {"--fps", "N",
                    "record: frames a second, 10 to 50 (30 without it); a GIF's delays are whole "
                    "hundredths of a second, so 30 gives frames 3 or 4 hundredths apart, 25 "
                    "gives 4"},
                   {"--stop", "",
                    "record --stop ends the recording that runs and waits until its file is "
                    "complete"},
                   {"--backend", "x11|wayland",
                    "talk to this desktop, whatever the session is (as SNAPDECK_BACKEND does)"},
                   {"--help", "", "this text"},
                   {"--version", "", "the program's version"},
               }},
              {"Exit status",
               {
                   {"0", "", "the capture or the recording was written"},
                   {"1", "",
                    "any failure: no display, bad arguments, no foreground window, a rectangle "
                    "not on the screen, a file that cannot be written; with one message on "
                    "standard error, and no file (an existing FILE stays as it was); a "
                    "recording whose screen can no longer be read ends with the frames so far "
                    "written"},
                   {"2", "", "select or the editor was given up with Escape"},
               }},
              {"Environment",
               {
                   {"WAYLAND_DISPLAY", "",
                    "when set (or XDG_SESSION_TYPE is wayland), snapdeck talks to the Wayland "
                    "compositor, even where DISPLAY names an XWayland server too"},
                   {"DISPLAY", "", "the X server, in a session that is not Wayland's"},
                   {"SNAPDECK_BACKEND", "",
                    "x11 or wayland: forces the desktop, as --backend does"},
                   {"HOME", "", "the home folder, where ~/Pictures and ~/.config are"},
                   {"XDG_CONFIG_HOME", "",
                    "the folder of user-dirs.dirs when it is set to an absolute path"},
               },
               false},
              {"Files",
               {
                   {"~/.config/user-dirs.dirs", "",
                    "its XDG_PICTURES_DIR (\"$HOME/...\" or an absolute path) names the folder "
                    "of captures without a FILE"},
               },
               false},
          },
      .Examples =
          {
              {"Capture the primary monitor into the pictures folder and print the file's "
               "path:",
               "snapdeck desktop"},
              {"Wait three seconds, then capture the window in front with the pointer:",
               "snapdeck --delay 3 --pointer window window.png"},
              {"Capture a rectangle into a JPEG file named by the date and time:",
               "snapdeck region 0,0,640x480 '%Y%m%d-%H%M%S.jpg'"},
              {"Drag out a rectangle, save it and put it on the clipboard:",
               "snapdeck --clipboard select part.png"},
              {"Drag out a rectangle and mark it up before it is saved:",
               "snapdeck --edit select part.png"},
              {"Record the window in front for ten seconds at 25 frames a second:",
               "snapdeck record --duration 10 --fps 25 window clip.gif"},
          },
      .SeeAlso = {"snapdeck-convert(1)", "xrandr(1)", "strftime(3)", "xdg-user-dir(1)"},
  };
  return page;
}

THelpTerms CommandLineTerms(THelpAudience Audience) {
  switch (Audience) {
    case haX11:
      return kX11Terms;
    case haWayland:
      return kWaylandTerms;
    case haManual:
      break;
  }
  return kManualTerms;
}

std::string CommandLineHelp(THelpAudience Audience) {
  return FormatHelp(CommandLinePage(), CommandLineTerms(Audience));
}

}  // namespace snapdeck
