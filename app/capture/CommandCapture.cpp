// The command-line captures: from the request to the written file.

#include "app/capture/CommandCapture.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/capture/CaptureFileName.h"
#include "desktop/CursorDrawing.h"
#include "desktop/ScreenShot.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/RowsReady.h"
#include "save/PNGWriter.h"
#include "save/SaveTypes.h"

namespace snapdeck {

namespace {

std::string RectText(const TRect& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Width()) +
         "x" + std::to_string(r.Height());
}

struct TFailure {
  std::string Text;
};

TRect WindowRectangle(IWindowQuery& windows) {
  const WindowId window = windows.ForegroundWindow();
  if (window == 0) throw TFailure{windows.NoForegroundReason()};
  const auto rect = windows.WindowRect(window);
  if (!rect) throw TFailure{"the foreground window went away before it could be captured"};
  if (rect->IsEmpty()) throw TFailure{"the foreground window has no size"};
  return *rect;
}

TRect MonitorRectangle(IScreenGrabber& screen, const std::string& which) {
  if (which == "all") return screen.WholeScreen();
  const std::vector<TMonitor> monitors = screen.Monitors();
  std::string names;
  for (const TMonitor& monitor : monitors)
    names += (names.empty() ? "" : ", ") + (monitor.Name.empty() ? "(unnamed)" : monitor.Name);
  const bool number =
      std::all_of(which.begin(), which.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
  if (number) {
    const std::size_t index = which.size() > 6 ? monitors.size() : std::stoul(which);
    if (index < monitors.size()) return monitors[index].Rect;
    throw TFailure{"there is no monitor " + which + " (the screen has " +
                   std::to_string(monitors.size()) + ", numbered from 0: " + names + ")"};
  }
  for (const TMonitor& monitor : monitors)
    if (monitor.Name == which) return monitor.Rect;
  throw TFailure{"there is no monitor named \"" + which + "\" (the monitors are " + names + ")"};
}

TRect RequestedRectangle(const TCaptureRequest& request, const TCommandBackend& backend) {
  IScreenGrabber& screen = *backend.Screen;
  switch (request.Kind) {
    case ckDesktop:
      return PrimaryMonitor(screen).Rect;
    case ckWindow: {
      // A window wholly off every monitor (moved out of the layout) is refused as a region
      // there is: its capture would be all black.
      const TRect window = WindowRectangle(*backend.Windows);
      const std::vector<TMonitor> monitors = screen.Monitors();
      const bool shown = std::any_of(monitors.begin(), monitors.end(), [&](const TMonitor& m) {
        return ClipBounds(window.Left, window.Top, window.Width(), window.Height(), m.Rect)
            .has_value();
      });
      if (!shown) {
        throw TFailure{"the foreground window " + RectText(window) +
                       " lies on no monitor of the screen " + RectText(screen.WholeScreen())};
      }
      // A window partly off the screen gives the part on it, as other capture tools do, not
      // black where there is no screen (the main window's "Active Window" keeps its own rule).
      const TRect whole = screen.WholeScreen();
      return ClipBounds(window.Left, window.Top, window.Width(), window.Height(), whole)
          .value_or(window);
    }
    case ckRegion: {
      const TRect whole = screen.WholeScreen();
      if (!ContainsRect(whole, request.Region)) {
        throw TFailure{"the rectangle " + RectText(request.Region) +
                       " does not lie within the screen " + RectText(whole)};
      }
      return request.Region;
    }
    case ckScreen:
      return MonitorRectangle(screen, request.Screen);
    case ckSelect:
      break;
  }
  throw TFailure{"no rectangle for this command"};
}

// Grabs Rect into Bitmap while another thread makes the PNG file of the rows that have
// arrived, so that the encoding goes on during the transfer. Gives the file's bytes, or nullopt
// where the grab did not give every row: the bitmap is then as ScreenShot left it.
std::optional<std::vector<std::uint8_t>> GrabIntoPNG(IScreenGrabber& screen, const TRect& rect,
                                                     TBitmap& bitmap) {
  TRowsReady ready;
  std::optional<std::vector<std::uint8_t>> png;
  std::exception_ptr failure;
  std::thread encoder([&] {
    try {
      png = EncodePNGAsRowsArrive(bitmap, ready);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  {
    // The encoder is let go and waited for also when the grab throws.
    struct TJoin {
      TRowsReady& Ready;
      std::thread& Encoder;
      ~TJoin() {
        Ready.Close();
        Encoder.join();
      }
    } join{ready, encoder};
    ScreenShot(screen, rect.Left, rect.Top, rect.Width(), rect.Height(), bitmap, &ready);
  }
  if (failure) std::rethrow_exception(failure);
  return png;
}

std::tm LocalTime(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  return local;
}

}  // namespace

bool ICommandHost::Edit(TPicture&) {
  throw std::logic_error("the editor needs the window program");
}

TRect CommandRectangle(const TCaptureRequest& Request, const TCommandBackend& Backend) {
  try {
    return RequestedRectangle(Request, Backend);
  } catch (const TFailure& failure) {
    throw Exception(failure.Text);
  }
}

TCaptureOutcome RunCapture(const TCaptureRequest& Request, const TCommandBackend& Backend,
                           ICommandHost& Host, const TCaptureNaming& Naming) {
  try {
    const bool toStandardOutput = Request.File == "-";
    const bool unnamed = Request.File.empty();
    const bool expanded = Request.File.find('%') != std::string::npos;
    // The name is checked now, before any wait, and made again for the time of the grab.
    const std::string file =
        expanded ? ExpandFileName(Request.File, LocalTime(Naming.Clock())) : Request.File;
    const std::optional<TSaveType> type =
        toStandardOutput || unnamed ? std::optional<TSaveType>(stPNG) : SaveTypeOfFileName(file);
    if (!type) {
      throw TFailure{"cannot tell the type of \"" + file +
                     "\" from its extension: use .png, .jpg, .jpeg, .bmp or .gif"};
    }
    const std::filesystem::path pictures =
        unnamed ? PicturesFolder(Naming.Environment) : std::filesystem::path();
    // The screen may go away at any step (the display server ended): before the wait, after
    // it and after the grab, which then holds no pixels of it.
    const auto checkReadable = [&Backend] {
      if (Backend.Screen->Device() == nullptr) throw TFailure{Backend.Screen->UnreadableReason()};
    };
    checkReadable();
    if (Request.DelayMs > 0) Host.Wait(Request.DelayMs);
    checkReadable();
    TPicture picture;
    std::optional<TCursorImage> cursor;
    if (Request.Pointer && Backend.Pointer != nullptr) cursor = Backend.Pointer->CursorImage();
    TPoint origin;
    std::optional<std::vector<std::uint8_t>> png;
    if (Request.Kind == ckSelect) {
      const auto selected = Host.SelectInto(PrimaryMonitor(*Backend.Screen), picture);
      if (!selected) return {kExitCancelled, {}, {}};
      origin = selected->TopLeft();
    } else {
      const TRect rect = RequestedRectangle(Request, Backend);
      // A PNG that nothing draws on or edits is made while the rows arrive.
      if (*type == stPNG && !cursor && !Request.Edit) {
        png = GrabIntoPNG(*Backend.Screen, rect, picture.Bitmap());
      } else {
        ScreenShot(*Backend.Screen, rect.Left, rect.Top, rect.Width(), rect.Height(),
                   picture.Bitmap());
      }
      origin = rect.TopLeft();
    }
    checkReadable();
    if (cursor) DrawCursor(picture.Bitmap(), origin, *cursor);
    if (Request.Edit && !Host.Edit(picture)) return {kExitCancelled, {}, {}};
    TCaptureOutcome written{kExitWritten, {}, {}};
    std::string target;
    if (unnamed) {
      target = ReserveCaptureName(pictures, LocalTime(Naming.Clock())).string();
      written.Path = target;
    } else if (!toStandardOutput) {
      target = expanded ? ExpandFileName(Request.File, LocalTime(Naming.Clock())) : file;
      if (expanded) written.Path = target;
    }
    try {
      // The clipboard first: when it cannot be set, no file is left (or an existing one stays
      // as it was), and a file that cannot be written leaves none either.
      if (Request.Clipboard) {
        Host.CopyToClipboard(picture,
                             target.empty()
                                 ? std::string()
                                 : std::filesystem::absolute(target).lexically_normal().string());
      }
      if (toStandardOutput) {
        Host.WriteStandardOutput(png ? *png : EncodePNG(picture.Bitmap()));
      } else if (png) {
        WriteFileSafely(target, [&png](TStream& out) {
          out.WriteBuffer(png->data(), static_cast<std::int64_t>(png->size()));
        });
      } else {
        WritePicture(*type, picture, target);
      }
    } catch (...) {
      // A name that the program reserved is given back.
      if (unnamed) ::unlink(target.c_str());
      throw;
    }
    return written;
  } catch (const TFailure& failure) {
    return {kExitFailed, failure.Text, {}};
  } catch (const std::exception& e) {
    return {kExitFailed, e.what(), {}};
  }
}

}  // namespace snapdeck
