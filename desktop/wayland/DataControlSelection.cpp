// The selection held through data control: one code for the two protocols, which differ only
// in their names, chosen by a table of the calls of each.

#include "desktop/wayland/DataControlSelection.h"

#include <fcntl.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <utility>

#include "desktop/wayland/ext-data-control-v1-client-protocol.h"
#include "desktop/wayland/wlr-data-control-unstable-v1-client-protocol.h"

namespace snapdeck {

namespace {

// Writes Bytes to Fd (a pipe the reading client made) and closes it; a reader that goes away
// early ends the write.
void WriteAndClose(int Fd, std::span<const std::uint8_t> Bytes) {
  const int flags = ::fcntl(Fd, F_GETFL);
  if (flags >= 0) ::fcntl(Fd, F_SETFL, flags & ~O_NONBLOCK);
  std::size_t done = 0;
  while (done < Bytes.size()) {
    const ssize_t put = ::write(Fd, Bytes.data() + done, Bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += std::size_t(put);
  }
  ::close(Fd);
}

struct Globals {
  wl_seat* Seat = nullptr;
  ext_data_control_manager_v1* Ext = nullptr;
  zwlr_data_control_manager_v1* Wlr = nullptr;
};

void OnGlobal(void* Data, wl_registry* Registry, std::uint32_t Name, const char* Interface,
              std::uint32_t Version) {
  auto& globals = *static_cast<Globals*>(Data);
  if (std::strcmp(Interface, wl_seat_interface.name) == 0 && globals.Seat == nullptr) {
    globals.Seat = static_cast<wl_seat*>(wl_registry_bind(Registry, Name, &wl_seat_interface, 1));
  } else if (std::strcmp(Interface, ext_data_control_manager_v1_interface.name) == 0 &&
             globals.Ext == nullptr) {
    globals.Ext = static_cast<ext_data_control_manager_v1*>(
        wl_registry_bind(Registry, Name, &ext_data_control_manager_v1_interface, 1));
  } else if (std::strcmp(Interface, zwlr_data_control_manager_v1_interface.name) == 0 &&
             globals.Wlr == nullptr) {
    globals.Wlr = static_cast<zwlr_data_control_manager_v1*>(
        wl_registry_bind(Registry, Name, &zwlr_data_control_manager_v1_interface,
                         std::min<std::uint32_t>(Version, 1)));
  }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {.global = OnGlobal,
                                                .global_remove = OnGlobalRemove};

// What the source and the device have said.
struct Holding {
  const std::vector<TSelectionData>* Formats = nullptr;
  bool Cancelled = false;
  bool Finished = false;
  void Send(const char* MimeType, int Fd) const {
    for (const TSelectionData& format : *Formats) {
      if (format.MimeType == MimeType) return WriteAndClose(Fd, format.Bytes);
    }
    ::close(Fd);
  }
};

// The calls of each protocol, over its own types.
#define SNAPDECK_DATA_CONTROL_CALLS(Name, prefix)                                                 \
  struct Name {                                                                                   \
    using Manager = prefix##_manager_v1;                                                          \
    using Device = prefix##_device_v1;                                                            \
    using Source = prefix##_source_v1;                                                            \
    using Offer = prefix##_offer_v1;                                                              \
    using SourceListener = prefix##_source_v1_listener;                                           \
    using DeviceListener = prefix##_device_v1_listener;                                           \
    static Source* CreateSource(Manager* M) { return prefix##_manager_v1_create_data_source(M); } \
    static Device* GetDevice(Manager* M, wl_seat* S) {                                            \
      return prefix##_manager_v1_get_data_device(M, S);                                           \
    }                                                                                             \
    static void OfferType(Source* S, const char* Type) { prefix##_source_v1_offer(S, Type); }     \
    static void SetSelection(Device* D, Source* S) { prefix##_device_v1_set_selection(D, S); }    \
    static void Listen(Source* S, const SourceListener* L, void* Data) {                          \
      prefix##_source_v1_add_listener(S, L, Data);                                                \
    }                                                                                             \
    static void Listen(Device* D, const DeviceListener* L, void* Data) {                          \
      prefix##_device_v1_add_listener(D, L, Data);                                                \
    }                                                                                             \
    static void Destroy(Offer* O) { prefix##_offer_v1_destroy(O); }                               \
    static void Destroy(Source* S) { prefix##_source_v1_destroy(S); }                             \
    static void Destroy(Device* D) { prefix##_device_v1_destroy(D); }                             \
    static void Destroy(Manager* M) { prefix##_manager_v1_destroy(M); }                           \
  }
SNAPDECK_DATA_CONTROL_CALLS(ExtCalls, ext_data_control);
SNAPDECK_DATA_CONTROL_CALLS(WlrCalls, zwlr_data_control);
#undef SNAPDECK_DATA_CONTROL_CALLS

// Sets the selection through Manager and serves it; destroys Manager.
template <typename C>
TSelectionHold Hold(wl_display* Display, typename C::Manager* Manager, wl_seat* Seat,
                    const std::vector<TSelectionData>& Formats,
                    const std::function<void()>& Taken) {
  using Source = typename C::Source;
  using Device = typename C::Device;
  using Offer = typename C::Offer;
  Holding holding;
  holding.Formats = &Formats;
  static const typename C::SourceListener sourceListener = {
      .send = [](void* Data, Source*, const char* MimeType,
                 std::int32_t Fd) { static_cast<Holding*>(Data)->Send(MimeType, Fd); },
      .cancelled = [](void* Data, Source*) { static_cast<Holding*>(Data)->Cancelled = true; },
  };
  // The offers of the selections (our own among them) are not read: each goes when it is
  // announced as the selection, or replaced by the next.
  static const typename C::DeviceListener deviceListener = {
      .data_offer = [](void*, Device*, Offer*) {},
      .selection =
          [](void*, Device*, Offer* Id) {
            if (Id != nullptr) C::Destroy(Id);
          },
      .finished = [](void* Data, Device*) { static_cast<Holding*>(Data)->Finished = true; },
      .primary_selection =
          [](void*, Device*, Offer* Id) {
            if (Id != nullptr) C::Destroy(Id);
          },
  };
  Device* device = C::GetDevice(Manager, Seat);
  C::Listen(device, &deviceListener, &holding);
  Source* source = C::CreateSource(Manager);
  C::Listen(source, &sourceListener, &holding);
  for (const TSelectionData& format : Formats) C::OfferType(source, format.MimeType.c_str());
  C::SetSelection(device, source);
  TSelectionHold result = shFailed;
  if (wl_display_roundtrip(Display) >= 0 && !holding.Cancelled && !holding.Finished) {
    Taken();
    while (!holding.Cancelled && !holding.Finished && wl_display_dispatch(Display) >= 0) {
    }
    if (holding.Cancelled) result = shServed;
  }
  C::Destroy(source);
  C::Destroy(device);
  C::Destroy(Manager);
  return result;
}

}  // namespace

TSelectionHold HoldSelection(const std::vector<TSelectionData>& Formats,
                             const std::function<void()>& Taken) {
  // A reader that closes its end early must not end the holder.
  std::signal(SIGPIPE, SIG_IGN);
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return shFailed;
  const std::unique_ptr<wl_display, void (*)(wl_display*)> connection(display,
                                                                      wl_display_disconnect);
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  const bool answered = wl_display_roundtrip(display) >= 0;
  TSelectionHold result = shFailed;
  if (answered && globals.Ext == nullptr && globals.Wlr == nullptr) {
    result = shNoProtocol;
  } else if (answered && globals.Seat != nullptr) {
    // The newer protocol where there are both; the other manager is left unused.
    if (globals.Ext != nullptr) {
      result = Hold<ExtCalls>(display, std::exchange(globals.Ext, nullptr), globals.Seat, Formats,
                              Taken);
    } else {
      result = Hold<WlrCalls>(display, std::exchange(globals.Wlr, nullptr), globals.Seat, Formats,
                              Taken);
    }
  }
  if (globals.Ext != nullptr) ext_data_control_manager_v1_destroy(globals.Ext);
  if (globals.Wlr != nullptr) zwlr_data_control_manager_v1_destroy(globals.Wlr);
  if (globals.Seat != nullptr) wl_seat_destroy(globals.Seat);
  wl_registry_destroy(registry);
  return result;
}

}  // namespace snapdeck
