// A clipboard manager for the desktop tests, speaking the freedesktop protocol: it owns
// CLIPBOARD_MANAGER; asked to convert it to SAVE_TARGETS, it fetches every target that the
// CLIPBOARD's owner offers, answers, takes the CLIPBOARD itself and serves what it saved. It
// writes "ready" and then "saved N" (N targets) as lines to LOG, and runs until killed.
//
// Usage: clipboard_manager_standin LOG

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

xcb_connection_t* connection = nullptr;
xcb_window_t window = 0;
std::string logName;

void Log(const std::string& line) {
  FILE* log = std::fopen(logName.c_str(), "a");
  if (log == nullptr) return;
  std::fprintf(log, "%s\n", line.c_str());
  std::fclose(log);
}

xcb_atom_t Atom(const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(
          connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Converts Selection to Target into our window's property and reads it; empty when the owner
// refuses or sends it in pieces (INCR), which the tests' data never needs.
std::vector<std::uint8_t> Fetch(xcb_atom_t selection, xcb_atom_t target, xcb_atom_t property,
                                xcb_atom_t* type) {
  xcb_convert_selection(connection, window, selection, target, property, XCB_CURRENT_TIME);
  xcb_flush(connection);
  for (;;) {
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_wait_for_event(connection),
                                                                     &std::free);
    if (!event) std::exit(1);
    if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY) continue;
    const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
    if (notify->property == XCB_ATOM_NONE) return {};
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 1, window, property,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1FFFFFFF),
                               nullptr),
        &std::free);
    if (!reply) return {};
    *type = reply->type;
    const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    return {data, data + xcb_get_property_value_length(reply.get())};
  }
}

void Answer(const xcb_selection_request_event_t& request, xcb_atom_t property) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = property;
  xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&notify));
  xcb_flush(connection);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  logName = argv[1];
  connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) return 1;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  window = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
  const xcb_atom_t manager = Atom("CLIPBOARD_MANAGER");
  const xcb_atom_t saveTargets = Atom("SAVE_TARGETS");
  const xcb_atom_t clipboard = Atom("CLIPBOARD");
  const xcb_atom_t targets = Atom("TARGETS");
  const xcb_atom_t multiple = Atom("MULTIPLE");
  const xcb_atom_t timestamp = Atom("TIMESTAMP");
  const xcb_atom_t stash = Atom("SNAPDECK_STANDIN_DATA");
  xcb_set_selection_owner(connection, window, manager, XCB_CURRENT_TIME);
  xcb_flush(connection);
  Log("ready");

  struct TSaved {
    xcb_atom_t Type;
    std::vector<std::uint8_t> Data;
  };
  std::map<xcb_atom_t, TSaved> saved;
  for (;;) {
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_wait_for_event(connection),
                                                                     &std::free);
    if (!event) return 0;
    if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST) continue;
    const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event.get());
    if (request.selection == manager && request.target == saveTargets) {
      xcb_atom_t type = XCB_ATOM_NONE;
      const std::vector<std::uint8_t> list = Fetch(clipboard, targets, stash, &type);
      saved.clear();
      for (std::size_t at = 0; at + 4 <= list.size(); at += 4) {
        xcb_atom_t target = 0;
        std::memcpy(&target, list.data() + at, 4);
        if (target == targets || target == multiple || target == timestamp || target == saveTargets)
          continue;
        TSaved item{XCB_ATOM_NONE, Fetch(clipboard, target, stash, &type)};
        item.Type = type;
        if (!item.Data.empty()) saved[target] = std::move(item);
      }
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                          XCB_ATOM_ATOM, 32, 0, nullptr);
      Answer(request, request.property);
      xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
      xcb_flush(connection);
      Log("saved " + std::to_string(saved.size()));
    } else if (request.selection == clipboard && request.target == targets) {
      std::vector<xcb_atom_t> offered = {targets};
      for (const auto& [target, item] : saved) offered.push_back(target);
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                          XCB_ATOM_ATOM, 32, std::uint32_t(offered.size()), offered.data());
      Answer(request, request.property);
    } else if (request.selection == clipboard && saved.count(request.target) != 0) {
      const TSaved& item = saved[request.target];
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                          item.Type, 8, std::uint32_t(item.Data.size()), item.Data.data());
      Answer(request, request.property);
    } else {
      Answer(request, XCB_ATOM_NONE);
    }
  }
}
