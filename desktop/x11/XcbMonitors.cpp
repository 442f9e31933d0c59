// RandR monitors and outputs.

#include "desktop/x11/XcbMonitors.h"

#include <xcb/randr.h>

#include <string>

#include "desktop/x11/Xcb.h"

namespace snapdeck {

namespace {

std::string AtomName(xcb_connection_t* connection, xcb_atom_t atom) {
  const auto reply =
      xcb::Get(connection, xcb_get_atom_name_reply, xcb_get_atom_name(connection, atom));
  if (!reply) return {};
  return {xcb_get_atom_name_name(reply.get()),
          static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get()))};
}

// RandR 1.5 monitors (the active ones), or nullopt where the server has no such request.
std::optional<std::vector<TMonitor>> ListedMonitors(xcb_connection_t* connection,
                                                    xcb_window_t root) {
  const auto version = xcb::Get(connection, xcb_randr_query_version_reply,
                                xcb_randr_query_version(connection, 1, 5));
  if (!version || version->major_version < 1 ||
      (version->major_version == 1 && version->minor_version < 5))
    return std::nullopt;
  const auto reply = xcb::Get(connection, xcb_randr_get_monitors_reply,
                              xcb_randr_get_monitors(connection, root, 1));
  if (!reply) return std::nullopt;
  std::vector<TMonitor> monitors;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
       xcb_randr_monitor_info_next(&it)) {
    const xcb_randr_monitor_info_t& info = *it.data;
    if (info.width == 0 || info.height == 0) continue;
    monitors.push_back({AtomName(connection, info.name),
                        Bounds(info.x, info.y, info.width, info.height), info.primary != 0});
  }
  return monitors;
}

// Every output that drives a CRTC, the primary output marked.
std::vector<TMonitor> LitOutputs(xcb_connection_t* connection, xcb_window_t root) {
  std::vector<TMonitor> monitors;
  const auto resources = xcb::Get(connection, xcb_randr_get_screen_resources_current_reply,
                                  xcb_randr_get_screen_resources_current(connection, root));
  if (!resources) return monitors;
  const auto primary = xcb::Get(connection, xcb_randr_get_output_primary_reply,
                                xcb_randr_get_output_primary(connection, root));
  const xcb_randr_output_t* outputs =
      xcb_randr_get_screen_resources_current_outputs(resources.get());
  const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
  for (int i = 0; i < count; ++i) {
    const auto output =
        xcb::Get(connection, xcb_randr_get_output_info_reply,
                 xcb_randr_get_output_info(connection, outputs[i], resources->config_timestamp));
    if (!output || output->crtc == XCB_NONE) continue;
    const auto crtc =
        xcb::Get(connection, xcb_randr_get_crtc_info_reply,
                 xcb_randr_get_crtc_info(connection, output->crtc, resources->config_timestamp));
    if (!crtc || crtc->width == 0 || crtc->height == 0) continue;
    const auto* name = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output.get()));
    monitors.push_back({std::string(name, static_cast<std::size_t>(
                                              xcb_randr_get_output_info_name_length(output.get()))),
                        Bounds(crtc->x, crtc->y, crtc->width, crtc->height),
                        primary && primary->output == outputs[i]});
  }
  return monitors;
}

}  // namespace

std::vector<TMonitor> QueryMonitors(xcb_connection_t* Connection, xcb_window_t Root) {
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(Connection, &xcb_randr_id);
  if (randr == nullptr || !randr->present) return {};
  if (auto listed = ListedMonitors(Connection, Root); listed && !listed->empty()) return *listed;
  return LitOutputs(Connection, Root);
}

}  // namespace snapdeck
