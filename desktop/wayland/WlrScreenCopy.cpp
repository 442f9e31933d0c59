// The wlroots screen copy over a connection of its own: the registry's globals, the outputs'
// geometry, and one copy of an output into a memfd-backed wl_shm buffer, waited for with
// poll so that a silent compositor cannot hang the program.

#include "desktop/wayland/WlrScreenCopy.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "desktop/wayland/wlr-screencopy-unstable-v1-client-protocol.h"
#include "desktop/wayland/xdg-output-unstable-v1-client-protocol.h"

namespace snapdeck {

namespace {

// wl_shm formats whose pixels are 32-bit little-endian words: blue, green, red and an unused
// or alpha byte (the layout we keep), or red, green, blue and that byte.
constexpr std::uint32_t kArgb8888 = 0;
constexpr std::uint32_t kXrgb8888 = 1;
constexpr std::uint32_t kAbgr8888 = 0x34324241;
constexpr std::uint32_t kXbgr8888 = 0x34324258;

bool IsBlueFirst(std::uint32_t Format) {
  return Format == kArgb8888 || Format == kXrgb8888;
}
bool IsRedFirst(std::uint32_t Format) {
  return Format == kAbgr8888 || Format == kXbgr8888;
}

struct OutputState {
  WaylandOutput Info;
  wl_output* Proxy = nullptr;
  // The output's place in the layout: wl_output reports no position (wlroots gives 0, 0), so
  // the xdg-output extension tells it, in the layout's own units.
  zxdg_output_v1* Xdg = nullptr;
  bool HasLogical = false;
  std::int32_t LogicalX = 0;
  std::int32_t LogicalY = 0;
  std::int32_t LogicalWidth = 0;
  std::int32_t LogicalHeight = 0;
  std::int32_t ModeWidth = 0;
  std::int32_t ModeHeight = 0;
  std::int32_t Transform = 0;
  // What arrives between two done events applies at the second.
  std::int32_t PendingX = 0;
  std::int32_t PendingY = 0;
  std::int32_t PendingScale = 1;
  std::string PendingName;
};

void UpdateSize(OutputState& Output) {
  // Transforms 1, 3, 5 and 7 turn the output by 90 or 270 degrees.
  const bool turned = (Output.Transform & 1) != 0;
  Output.Info.Transform = Output.Transform;
  Output.Info.PixelWidth = turned ? Output.ModeHeight : Output.ModeWidth;
  Output.Info.PixelHeight = turned ? Output.ModeWidth : Output.ModeHeight;
  if (Output.HasLogical) {
    Output.Info.X = Output.LogicalX;
    Output.Info.Y = Output.LogicalY;
    Output.Info.Width = Output.LogicalWidth;
    Output.Info.Height = Output.LogicalHeight;
    return;
  }
  const std::int32_t scale = std::max(Output.Info.Scale, 1);
  Output.Info.Width = (turned ? Output.ModeHeight : Output.ModeWidth) / scale;
  Output.Info.Height = (turned ? Output.ModeWidth : Output.ModeHeight) / scale;
}

void OnGeometry(void* Data, wl_output*, std::int32_t X, std::int32_t Y, std::int32_t, std::int32_t,
                std::int32_t, const char*, const char*, std::int32_t Transform) {
  auto& output = *static_cast<OutputState*>(Data);
  output.PendingX = X;
  output.PendingY = Y;
  output.Transform = Transform;
}
void OnMode(void* Data, wl_output*, std::uint32_t Flags, std::int32_t Width, std::int32_t Height,
            std::int32_t) {
  if ((Flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  auto& output = *static_cast<OutputState*>(Data);
  output.ModeWidth = Width;
  output.ModeHeight = Height;
}
void OnDone(void* Data, wl_output*) {
  auto& output = *static_cast<OutputState*>(Data);
  output.Info.X = output.PendingX;
  output.Info.Y = output.PendingY;
  output.Info.Scale = output.PendingScale;
  if (!output.PendingName.empty()) output.Info.Name = output.PendingName;
  UpdateSize(output);
  output.Info.Done = true;
}
void OnScale(void* Data, wl_output*, std::int32_t Factor) {
  static_cast<OutputState*>(Data)->PendingScale = Factor;
}
void OnName(void* Data, wl_output*, const char* Name) {
  static_cast<OutputState*>(Data)->PendingName = Name != nullptr ? Name : "";
}
void OnDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {.geometry = OnGeometry,
                                            .mode = OnMode,
                                            .done = OnDone,
                                            .scale = OnScale,
                                            .name = OnName,
                                            .description = OnDescription};

// xdg-output's values are taken as they come; the next wl_output.done (or xdg-output's own
// done, before its version 3) applies them.
void OnLogicalPosition(void* Data, zxdg_output_v1*, std::int32_t X, std::int32_t Y) {
  auto& output = *static_cast<OutputState*>(Data);
  output.LogicalX = X;
  output.LogicalY = Y;
}
void OnLogicalSize(void* Data, zxdg_output_v1*, std::int32_t Width, std::int32_t Height) {
  auto& output = *static_cast<OutputState*>(Data);
  output.LogicalWidth = Width;
  output.LogicalHeight = Height;
  output.HasLogical = true;
}
void OnXdgDone(void* Data, zxdg_output_v1*) {
  UpdateSize(*static_cast<OutputState*>(Data));
}
// Before wl_output's version 4 (weston 10, older wlroots) xdg-output alone names the output;
// wl_output's own name, where it comes, wins at its done.
void OnXdgName(void* Data, zxdg_output_v1*, const char* Name) {
  auto& output = *static_cast<OutputState*>(Data);
  if (output.PendingName.empty() && Name != nullptr) output.Info.Name = Name;
}
void OnXdgDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {.logical_position = OnLogicalPosition,
                                                    .logical_size = OnLogicalSize,
                                                    .done = OnXdgDone,
                                                    .name = OnXdgName,
                                                    .description = OnXdgDescription};

// What the compositor said about one frame.
struct FrameState {
  std::uint32_t Format = 0;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::uint32_t Stride = 0;
  bool HasShmBuffer = false;
  bool BuffersDone = false;
  bool YInvert = false;
  bool Ready = false;
  bool Failed = false;
};

void OnFrameBuffer(void* Data, zwlr_screencopy_frame_v1*, std::uint32_t Format, std::uint32_t Width,
                   std::uint32_t Height, std::uint32_t Stride) {
  auto& frame = *static_cast<FrameState*>(Data);
  // Of several formats take the first of 32 bits that we can read.
  if (frame.HasShmBuffer && (IsBlueFirst(frame.Format) || IsRedFirst(frame.Format))) return;
  frame.Format = Format;
  frame.Width = Width;
  frame.Height = Height;
  frame.Stride = Stride;
  frame.HasShmBuffer = true;
}
void OnFrameFlags(void* Data, zwlr_screencopy_frame_v1*, std::uint32_t Flags) {
  static_cast<FrameState*>(Data)->YInvert = (Flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void OnFrameReady(void* Data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                  std::uint32_t) {
  static_cast<FrameState*>(Data)->Ready = true;
}
void OnFrameFailed(void* Data, zwlr_screencopy_frame_v1*) {
  static_cast<FrameState*>(Data)->Failed = true;
}
void OnFrameDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
                   std::uint32_t) {}
void OnFrameDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
void OnFrameBufferDone(void* Data, zwlr_screencopy_frame_v1*) {
  static_cast<FrameState*>(Data)->BuffersDone = true;
}

const zwlr_screencopy_frame_v1_listener kFrameListener = {.buffer = OnFrameBuffer,
                                                          .flags = OnFrameFlags,
                                                          .ready = OnFrameReady,
                                                          .failed = OnFrameFailed,
                                                          .damage = OnFrameDamage,
                                                          .linux_dmabuf = OnFrameDmabuf,
                                                          .buffer_done = OnFrameBufferDone};

// A shared-memory buffer of the frame's size, unmapped and destroyed with the object.
class ShmBuffer {
 public:
  ShmBuffer(wl_shm* Shm, const FrameState& Frame) {
    size_ = std::size_t(Frame.Stride) * Frame.Height;
    if (size_ == 0) return;
    const int fd = ::memfd_create("snapdeck-screencopy", MFD_CLOEXEC);
    if (fd < 0) return;
    if (::ftruncate(fd, off_t(size_)) != 0) {
      ::close(fd);
      return;
    }
    void* data = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
      ::close(fd);
      return;
    }
    data_ = static_cast<const std::uint8_t*>(data);
    wl_shm_pool* pool = wl_shm_create_pool(Shm, fd, std::int32_t(size_));
    buffer_ =
        wl_shm_pool_create_buffer(pool, 0, std::int32_t(Frame.Width), std::int32_t(Frame.Height),
                                  std::int32_t(Frame.Stride), Frame.Format);
    wl_shm_pool_destroy(pool);
    ::close(fd);
  }
  ~ShmBuffer() {
    if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  }
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  wl_buffer* Buffer() const { return buffer_; }
  const std::uint8_t* Data() const { return data_; }

 private:
  std::size_t size_ = 0;
  const std::uint8_t* data_ = nullptr;
  wl_buffer* buffer_ = nullptr;
};

}  // namespace

struct WlrScreenCopy::Registry {
  wl_registry* Proxy = nullptr;
  wl_shm* Shm = nullptr;
  zwlr_screencopy_manager_v1* Manager = nullptr;
  std::uint32_t ManagerVersion = 0;
  zxdg_output_manager_v1* XdgManager = nullptr;
  // By global name, which grows with each announcement: the map keeps their order.
  std::map<std::uint32_t, std::unique_ptr<OutputState>> Outputs;

  ~Registry() {
    for (auto& [name, output] : Outputs) ReleaseOutput(*output);
    if (XdgManager != nullptr) zxdg_output_manager_v1_destroy(XdgManager);
    if (Manager != nullptr) zwlr_screencopy_manager_v1_destroy(Manager);
    if (Shm != nullptr) wl_shm_destroy(Shm);
    if (Proxy != nullptr) wl_registry_destroy(Proxy);
  }

  // Asks for the place in the layout of every output that has no xdg-output yet.
  void WatchLayout() {
    if (XdgManager == nullptr) return;
    for (auto& [name, output] : Outputs) {
      if (output->Xdg != nullptr || output->Proxy == nullptr) continue;
      output->Xdg = zxdg_output_manager_v1_get_xdg_output(XdgManager, output->Proxy);
      zxdg_output_v1_add_listener(output->Xdg, &kXdgOutputListener, output.get());
    }
  }

  static void ReleaseOutput(OutputState& Output) {
    if (Output.Xdg != nullptr) zxdg_output_v1_destroy(Output.Xdg);
    Output.Xdg = nullptr;
    if (Output.Proxy == nullptr) return;
    if (wl_output_get_version(Output.Proxy) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
      wl_output_release(Output.Proxy);
    else
      wl_output_destroy(Output.Proxy);
    Output.Proxy = nullptr;
  }

  static void OnGlobal(void* Data, wl_registry* Proxy, std::uint32_t Name, const char* Interface,
                       std::uint32_t Version) {
    auto& self = *static_cast<Registry*>(Data);
    if (std::strcmp(Interface, wl_shm_interface.name) == 0 && self.Shm == nullptr) {
      self.Shm = static_cast<wl_shm*>(wl_registry_bind(Proxy, Name, &wl_shm_interface, 1));
    } else if (std::strcmp(Interface, zwlr_screencopy_manager_v1_interface.name) == 0 &&
               self.Manager == nullptr) {
      self.ManagerVersion = std::min<std::uint32_t>(Version, 3);
      self.Manager = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
          Proxy, Name, &zwlr_screencopy_manager_v1_interface, self.ManagerVersion));
    } else if (std::strcmp(Interface, zxdg_output_manager_v1_interface.name) == 0 &&
               self.XdgManager == nullptr) {
      self.XdgManager = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
          Proxy, Name, &zxdg_output_manager_v1_interface, std::min<std::uint32_t>(Version, 3)));
      self.WatchLayout();
    } else if (std::strcmp(Interface, wl_output_interface.name) == 0) {
      auto output = std::make_unique<OutputState>();
      output->Info.Global = Name;
      output->Proxy = static_cast<wl_output*>(
          wl_registry_bind(Proxy, Name, &wl_output_interface, std::min<std::uint32_t>(Version, 4)));
      wl_output_add_listener(output->Proxy, &kOutputListener, output.get());
      self.Outputs[Name] = std::move(output);
      self.WatchLayout();
    }
  }
  static void OnGlobalRemove(void* Data, wl_registry*, std::uint32_t Name) {
    auto& self = *static_cast<Registry*>(Data);
    const auto found = self.Outputs.find(Name);
    if (found == self.Outputs.end()) return;
    ReleaseOutput(*found->second);
    self.Outputs.erase(found);
  }
};

namespace {
const wl_registry_listener kRegistryListener = {
    .global = WlrScreenCopy::Registry::OnGlobal,
    .global_remove = WlrScreenCopy::Registry::OnGlobalRemove};
}  // namespace

bool WaylandDisplayNamed() {
  // A relative socket name lies in XDG_RUNTIME_DIR; without it libwayland would only print
  // an error of its own.
  const char* name = std::getenv("WAYLAND_DISPLAY");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return (name != nullptr && name[0] == '/') || (runtime != nullptr && runtime[0] != '\0');
}

bool CanOpenWaylandDisplay() {
  if (!WaylandDisplayNamed()) return false;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return false;
  wl_display_disconnect(display);
  return true;
}

std::unique_ptr<WlrScreenCopy> WlrScreenCopy::Connect(std::string* Why, const char* Display) {
  wl_display* display = wl_display_connect(Display);
  if (display == nullptr) {
    if (Why != nullptr)
      *Why = std::string("cannot connect to the Wayland compositor: ") + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<WlrScreenCopy> copy(new WlrScreenCopy(display));
  copy->registry_->Proxy = wl_display_get_registry(display);
  wl_registry_add_listener(copy->registry_->Proxy, &kRegistryListener, copy->registry_.get());
  // The first round trip brings the globals, the second the outputs' first description.
  if (!copy->Roundtrip() || !copy->Roundtrip()) {
    if (Why != nullptr) *Why = "the Wayland compositor broke the connection";
    return nullptr;
  }
  return copy;
}

WlrScreenCopy::WlrScreenCopy(wl_display* Display)
    : display_(Display), registry_(std::make_unique<Registry>()) {}

WlrScreenCopy::~WlrScreenCopy() {
  registry_.reset();
  wl_display_disconnect(display_);
}

bool WlrScreenCopy::CanCopy() const {
  return registry_->Manager != nullptr && registry_->Shm != nullptr;
}

bool WlrScreenCopy::Connected() const {
  return wl_display_get_error(display_) == 0;
}

int WlrScreenCopy::Descriptor() const {
  return wl_display_get_fd(display_);
}

bool WlrScreenCopy::Roundtrip() {
  return wl_display_roundtrip(display_) >= 0;
}

template <typename Predicate>
bool WlrScreenCopy::DispatchUntil(Predicate Done, std::chrono::milliseconds Limit) {
  const auto deadline = std::chrono::steady_clock::now() + Limit;
  while (true) {
    if (wl_display_dispatch_pending(display_) < 0) return false;
    if (Done()) return true;
    // Events already queued: handle them first.
    if (wl_display_prepare_read(display_) != 0) continue;
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display_);
      return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      wl_display_cancel_read(display_);
      return false;
    }
    pollfd fd = {wl_display_get_fd(display_), POLLIN, 0};
    const int ready = ::poll(&fd, 1, int(left.count()));
    if (ready <= 0) {
      wl_display_cancel_read(display_);
      if (ready < 0 && errno != EINTR) return false;
      continue;
    }
    if (wl_display_read_events(display_) < 0) return false;
  }
}

std::vector<WaylandOutput> WlrScreenCopy::Outputs() {
  std::vector<WaylandOutput> outputs;
  if (!Roundtrip()) return outputs;
  for (const auto& [name, output] : registry_->Outputs)
    if (output->Info.Done && output->Info.Width > 0 && output->Info.Height > 0)
      outputs.push_back(output->Info);
  return outputs;
}

std::optional<WaylandFrame> WlrScreenCopy::Copy(std::uint32_t Global, bool Cursor,
                                                std::chrono::milliseconds Limit) {
  if (!CanCopy()) return std::nullopt;
  const auto found = registry_->Outputs.find(Global);
  if (found == registry_->Outputs.end() || found->second->Proxy == nullptr) return std::nullopt;

  return ReadFrame(zwlr_screencopy_manager_v1_capture_output(registry_->Manager, Cursor ? 1 : 0,
                                                             found->second->Proxy),
                   Limit);
}

std::optional<WaylandFrame> WlrScreenCopy::CopyRegion(std::uint32_t Global, bool Cursor,
                                                      std::int32_t X, std::int32_t Y,
                                                      std::int32_t Width, std::int32_t Height,
                                                      std::chrono::milliseconds Limit) {
  if (!CanCopy() || Width <= 0 || Height <= 0) return std::nullopt;
  const auto found = registry_->Outputs.find(Global);
  if (found == registry_->Outputs.end() || found->second->Proxy == nullptr) return std::nullopt;
  return ReadFrame(
      zwlr_screencopy_manager_v1_capture_output_region(registry_->Manager, Cursor ? 1 : 0,
                                                       found->second->Proxy, X, Y, Width, Height),
      Limit);
}

std::optional<WaylandFrame> WlrScreenCopy::ReadFrame(zwlr_screencopy_frame_v1* frame,
                                                     std::chrono::milliseconds Limit) {
  FrameState state;
  zwlr_screencopy_frame_v1_add_listener(frame, &kFrameListener, &state);
  struct FrameGuard {
    zwlr_screencopy_frame_v1* Frame;
    ~FrameGuard() { zwlr_screencopy_frame_v1_destroy(Frame); }
  } guard{frame};

  // Before version 3 the buffer event alone describes the buffer; from 3 on buffer_done ends
  // the list of kinds.
  const bool listEnds = registry_->ManagerVersion >= 3;
  if (!DispatchUntil(
          [&] { return state.Failed || (state.HasShmBuffer && (!listEnds || state.BuffersDone)); },
          Limit))
    return std::nullopt;
  if (state.Failed || !state.HasShmBuffer) return std::nullopt;
  static_assert(std::endian::native == std::endian::little, "wl_shm's words in the host's order");
  const bool blueFirst = IsBlueFirst(state.Format);
  if (!blueFirst && !IsRedFirst(state.Format)) return std::nullopt;
  if (state.Width == 0 || state.Height == 0 || state.Stride < state.Width * 4) return std::nullopt;

  ShmBuffer buffer(registry_->Shm, state);
  if (buffer.Buffer() == nullptr) return std::nullopt;
  zwlr_screencopy_frame_v1_copy(frame, buffer.Buffer());
  if (!DispatchUntil([&] { return state.Ready || state.Failed; }, Limit) || !state.Ready)
    return std::nullopt;

  WaylandFrame result;
  result.Width = std::int32_t(state.Width);
  result.Height = std::int32_t(state.Height);
  // Row by row, the frame grows by the row and takes the buffer's row into it as 0x00RRGGBB
  // words (wl_shm's formats are little-endian words, as the host's): the fourth byte (alpha or
  // unused) is dropped, screen pixels are opaque. Each page of the frame is written while its
  // row is in the cache, and no pass over the whole frame clears it first.
  const std::size_t width = state.Width;
  result.Pixels.reserve(width * state.Height);
  for (std::uint32_t row = 0; row < state.Height; ++row) {
    const std::uint32_t from = state.YInvert ? state.Height - 1 - row : row;
    const std::uint8_t* source = buffer.Data() + std::size_t(from) * state.Stride;
    const std::size_t start = result.Pixels.size();
    result.Pixels.resize(start + width);
    std::uint32_t* target = result.Pixels.data() + start;
    for (std::size_t x = 0; x < width; ++x) {
      std::uint32_t word;
      std::memcpy(&word, source + x * 4, 4);
      target[x] = blueFirst ? word & 0x00FFFFFFu
                            : (word & 0x0000FF00u) | (word >> 16 & 0xFFu) | (word & 0xFFu) << 16;
    }
  }
  return result;
}

}  // namespace snapdeck
