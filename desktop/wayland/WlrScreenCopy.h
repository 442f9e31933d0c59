#pragma once
// A connection of our own to the Wayland compositor for reading the screen: the outputs with
// their places in the layout, and copies of an output's pixels through the wlroots screen copy
// (zwlr_screencopy_manager_v1) into shared-memory buffers (wl_shm). The copies come out as
// rows of 0x00RRGGBB words, the layout of the 32-bit X11 grab.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_shm;
struct wl_output;
struct zwlr_screencopy_manager_v1;
struct zwlr_screencopy_frame_v1;

namespace snapdeck {

// An output as the compositor announces it. X and Y are its place in the layout (the
// compositor's global space, xdg-output's logical pixels), Width and Height its size there
// (the current mode, turned by the output's transform, divided by its scale, which may be a
// fraction). PixelWidth and PixelHeight are the current mode turned by the transform: the
// size of its copy as the user sees it.
struct WaylandOutput {
  std::uint32_t Global = 0;
  std::string Name;
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t PixelWidth = 0;
  std::int32_t PixelHeight = 0;
  // wl_output's integer scale (a fractional one rounded up) and transform (0 to 7).
  std::int32_t Scale = 1;
  std::int32_t Transform = 0;
  bool Done = false;

  // The output's pixels a unit of the layout, across.
  double Density() const { return Width > 0 && PixelWidth > 0 ? double(PixelWidth) / Width : 1.0; }
};

// One copied output: Width x Height pixels, row after row without padding.
struct WaylandFrame {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::vector<std::uint32_t> Pixels;
};

// Whether the environment names a socket that libwayland can look for (WAYLAND_DISPLAY as a
// path, or the runtime folder that holds the socket of that name or of the default one).
bool WaylandDisplayNamed();

// Whether a Wayland compositor answers on WAYLAND_DISPLAY; connects and disconnects again.
bool CanOpenWaylandDisplay();

// What the screen grabber needs of the screen copy. The command line loads its implementation
// from a module of its own (ScreenCopyModule.h), so that a process that does not speak to a
// Wayland compositor never loads its client library; the window program links it.
class IWaylandScreenCopy {
 public:
  virtual ~IWaylandScreenCopy() = default;

  // Whether the compositor offers the screen copy and shared memory.
  virtual bool CanCopy() const = 0;

  // The outputs in the order the compositor announced them, after reading what changed since
  // the last call (outputs come and go). Only outputs with a size are listed.
  virtual std::vector<WaylandOutput> Outputs() = 0;

  // Copies the output with the global name Global, as its buffer holds it (not yet turned by
  // the output's transform): nullopt when the compositor fails the copy,
  // the output is gone, the buffer format is not one of 32 bits, or no answer comes within
  // Limit. The pointer is drawn when Cursor is set.
  virtual std::optional<WaylandFrame> Copy(
      std::uint32_t Global, bool Cursor = false,
      std::chrono::milliseconds Limit = std::chrono::seconds(10)) = 0;

  // The same for the part of the output from X, Y (its own layout units, from its top left
  // corner) of Width x Height units: the compositor copies those pixels alone. Only for an
  // output of the normal transform and a whole number of pixels a unit, where that part's
  // pixels are plain to tell.
  virtual std::optional<WaylandFrame> CopyRegion(
      std::uint32_t Global, bool Cursor, std::int32_t X, std::int32_t Y, std::int32_t Width,
      std::int32_t Height, std::chrono::milliseconds Limit = std::chrono::seconds(10)) = 0;

  // Whether the connection still works.
  virtual bool Connected() const = 0;
  // The connection's socket.
  virtual int Descriptor() const = 0;
};

class WlrScreenCopy : public IWaylandScreenCopy {
 public:
  // Connects to the compositor that WAYLAND_DISPLAY names (or Display, when given) and reads
  // its globals. nullptr when no compositor answers; Why then says so.
  static std::unique_ptr<WlrScreenCopy> Connect(std::string* Why = nullptr,
                                                const char* Display = nullptr);
  ~WlrScreenCopy() override;
  WlrScreenCopy(const WlrScreenCopy&) = delete;
  WlrScreenCopy& operator=(const WlrScreenCopy&) = delete;

  bool CanCopy() const override;
  std::vector<WaylandOutput> Outputs() override;
  std::optional<WaylandFrame> Copy(
      std::uint32_t Global, bool Cursor = false,
      std::chrono::milliseconds Limit = std::chrono::seconds(10)) override;
  std::optional<WaylandFrame> CopyRegion(
      std::uint32_t Global, bool Cursor, std::int32_t X, std::int32_t Y, std::int32_t Width,
      std::int32_t Height, std::chrono::milliseconds Limit = std::chrono::seconds(10)) override;
  bool Connected() const override;
  int Descriptor() const override;

  struct Registry;

 private:
  explicit WlrScreenCopy(wl_display* Display);
  // Reads and handles events until Done() holds, the connection breaks or Limit passes;
  // returns Done().
  template <typename Predicate>
  bool DispatchUntil(Predicate Done, std::chrono::milliseconds Limit);
  bool Roundtrip();
  // Reads the frame that a capture request made into shared memory, and destroys it.
  std::optional<WaylandFrame> ReadFrame(zwlr_screencopy_frame_v1* Frame,
                                        std::chrono::milliseconds Limit);

  wl_display* display_;
  std::unique_ptr<Registry> registry_;
};

}  // namespace snapdeck
