// A stand-in compositor for the clipboard holder: no outputs and no windows, only a seat and
// the data control managers that its argument names ("ext,wlr", "ext", "wlr" or ""), on the
// socket $XDG_RUNTIME_DIR/wayland-data-control. It is not a real compositor: it acts as a
// pasting client would, through the compositor's side of the protocols. When a client sets the
// selection it writes "selection PROTOCOL MIME..."; on SIGUSR1 (a paste) it asks the source for
// each format in turn (the "send" event, a pipe) and writes "MIME SIZE HASH" of what came
// (HASH: FNV-1a, 64 bits, hexadecimal), then cancels the source as another client's selection
// would ("cancelled") and writes "destroyed" once the client has destroyed it. "ready" comes
// first; each line is flushed. It runs until it is ended.

#include <fcntl.h>
#include <unistd.h>
#include <wayland-server.h>

#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/desktop/wayland/ext-data-control-v1-server-protocol.h"
#include "tests/desktop/wayland/wlr-data-control-unstable-v1-server-protocol.h"

namespace {

// The two protocols have the same messages in the same order: the source's events are sent by
// their opcodes, one code for both.
constexpr std::uint32_t kSourceSend = 0;
constexpr std::uint32_t kSourceCancelled = 1;

struct Source {
  const char* Protocol;
  std::vector<std::string> Types;
};

void Say(const std::string& Line) {
  std::fputs((Line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void DestroyResource(wl_client*, wl_resource* Resource) {
  wl_resource_destroy(Resource);
}

void Offer(wl_client*, wl_resource* Resource, const char* MimeType) {
  static_cast<Source*>(wl_resource_get_user_data(Resource))->Types.emplace_back(MimeType);
}

// The selection's source, until it is pasted or destroyed.
wl_resource* selection = nullptr;

void SourceGone(wl_resource* Resource) {
  delete static_cast<Source*>(wl_resource_get_user_data(Resource));
  if (selection == Resource) selection = nullptr;
  Say("destroyed");
}

// Reads what the source writes for Type: its size and hash.
std::string Receive(wl_client* Client, wl_resource* SourceResource, const std::string& Type) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Type + " pipe-failed";
  // The event carries a copy of the descriptor.
  wl_resource_post_event(SourceResource, kSourceSend, Type.c_str(), fds[1]);
  ::close(fds[1]);
  wl_client_flush(Client);
  std::uint64_t hash = 14695981039346656037u;
  std::size_t size = 0;
  char buffer[65536];
  ssize_t got = 0;
  while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < got; ++i) hash = (hash ^ std::uint8_t(buffer[i])) * 1099511628211u;
    size += std::size_t(got);
  }
  ::close(fds[0]);
  char line[64];
  std::snprintf(line, sizeof line, " %zu %016" PRIx64, size, hash);
  return Type + line;
}

void SetSelection(wl_client*, wl_resource*, wl_resource* SourceResource) {
  if (SourceResource == nullptr) return;
  const auto* source = static_cast<Source*>(wl_resource_get_user_data(SourceResource));
  std::string line = std::string("selection ") + source->Protocol;
  for (const std::string& type : source->Types) line += " " + type;
  Say(line);
  selection = SourceResource;
}

// A paste of every format of the selection, then another client's selection.
int Paste(int, void*) {
  if (selection == nullptr) return 0;
  wl_client* client = wl_resource_get_client(selection);
  const std::vector<std::string> types =
      static_cast<Source*>(wl_resource_get_user_data(selection))->Types;
  for (const std::string& type : types) Say(Receive(client, selection, type));
  wl_resource_post_event(selection, kSourceCancelled);
  wl_client_flush(client);
  selection = nullptr;
  Say("cancelled");
  return 0;
}

void SetPrimarySelection(wl_client*, wl_resource*, wl_resource*) {}

const struct ext_data_control_source_v1_interface kExtSource = {.offer = Offer,
                                                                .destroy = DestroyResource};
const struct ext_data_control_device_v1_interface kExtDevice = {
    .set_selection = SetSelection,
    .destroy = DestroyResource,
    .set_primary_selection = SetPrimarySelection};
const struct zwlr_data_control_source_v1_interface kWlrSource = {.offer = Offer,
                                                                 .destroy = DestroyResource};
const struct zwlr_data_control_device_v1_interface kWlrDevice = {
    .set_selection = SetSelection,
    .destroy = DestroyResource,
    .set_primary_selection = SetPrimarySelection};

// The pieces of one protocol.
struct Protocol {
  const char* Name;
  const wl_interface* SourceInterface;
  const void* SourceImplementation;
  const wl_interface* DeviceInterface;
  const void* DeviceImplementation;
};

const Protocol kExt = {"ext", &ext_data_control_source_v1_interface, &kExtSource,
                       &ext_data_control_device_v1_interface, &kExtDevice};
const Protocol kWlr = {"wlr", &zwlr_data_control_source_v1_interface, &kWlrSource,
                       &zwlr_data_control_device_v1_interface, &kWlrDevice};

const Protocol& ProtocolOf(wl_resource* Manager) {
  return *static_cast<const Protocol*>(wl_resource_get_user_data(Manager));
}

void CreateSource(wl_client* Client, wl_resource* Manager, std::uint32_t Id) {
  const Protocol& protocol = ProtocolOf(Manager);
  wl_resource* source =
      wl_resource_create(Client, protocol.SourceInterface, wl_resource_get_version(Manager), Id);
  wl_resource_set_implementation(source, protocol.SourceImplementation,
                                 new Source{protocol.Name, {}}, SourceGone);
}

void GetDevice(wl_client* Client, wl_resource* Manager, std::uint32_t Id, wl_resource*) {
  const Protocol& protocol = ProtocolOf(Manager);
  wl_resource* device =
      wl_resource_create(Client, protocol.DeviceInterface, wl_resource_get_version(Manager), Id);
  wl_resource_set_implementation(device, protocol.DeviceImplementation, nullptr, nullptr);
}

const struct ext_data_control_manager_v1_interface kExtManager = {
    .create_data_source = CreateSource, .get_data_device = GetDevice, .destroy = DestroyResource};
const struct zwlr_data_control_manager_v1_interface kWlrManager = {
    .create_data_source = CreateSource, .get_data_device = GetDevice, .destroy = DestroyResource};

void BindExt(wl_client* Client, void*, std::uint32_t Version, std::uint32_t Id) {
  wl_resource* manager =
      wl_resource_create(Client, &ext_data_control_manager_v1_interface, int(Version), Id);
  wl_resource_set_implementation(manager, &kExtManager, const_cast<Protocol*>(&kExt), nullptr);
}

void BindWlr(wl_client* Client, void*, std::uint32_t Version, std::uint32_t Id) {
  wl_resource* manager =
      wl_resource_create(Client, &zwlr_data_control_manager_v1_interface, int(Version), Id);
  wl_resource_set_implementation(manager, &kWlrManager, const_cast<Protocol*>(&kWlr), nullptr);
}

// The seat's requests (pointer, keyboard, touch) are never asked for.
void BindSeat(wl_client* Client, void*, std::uint32_t Version, std::uint32_t Id) {
  wl_resource_create(Client, &wl_seat_interface, int(Version), Id);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string offer = argc > 1 ? argv[1] : "";
  wl_display* display = wl_display_create();
  if (display == nullptr || wl_display_add_socket(display, "wayland-data-control") != 0) {
    std::perror("wl_display_add_socket");
    return 1;
  }
  wl_global_create(display, &wl_seat_interface, 1, nullptr, BindSeat);
  if (offer.find("ext") != std::string::npos)
    wl_global_create(display, &ext_data_control_manager_v1_interface, 1, nullptr, BindExt);
  if (offer.find("wlr") != std::string::npos)
    wl_global_create(display, &zwlr_data_control_manager_v1_interface, 1, nullptr, BindWlr);
  wl_event_loop_add_signal(wl_display_get_event_loop(display), SIGUSR1, Paste, nullptr);
  Say("ready");
  wl_display_run(display);
  wl_display_destroy(display);
  return 0;
}
