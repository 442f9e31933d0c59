#pragma once
// The clipboard of a Wayland session, held by a client without a window: through the data
// control protocol that clipboard tools use (ext_data_control_manager_v1 where the compositor
// offers it, else zwlr_data_control_manager_v1) it makes a source of the given formats the
// selection of the first seat and writes each format's bytes to whoever asks, until another
// client sets the selection. A client with a window could only set it while it has the
// keyboard, which a program started from a shortcut never has.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace snapdeck {

// One format of the selection: its MIME type and its bytes (not owned).
struct TSelectionData {
  std::string MimeType;
  std::span<const std::uint8_t> Bytes;
};

enum TSelectionHold : std::uint8_t {
  shServed,      // held until another client set the selection
  shNoProtocol,  // the compositor offers neither data control protocol
  shFailed,      // no compositor, no seat, or the connection broke
};

// What the compositor that WAYLAND_DISPLAY names offers: whether a client without a window can
// set the selection there.
inline constexpr const char* kNoDataControl =
    "the compositor offers no clipboard to programs without a window (neither "
    "ext_data_control_manager_v1 nor zwlr_data_control_manager_v1)";

// Takes the selection with Formats, calls Taken once it is ours (the compositor has answered
// without cancelling it), and serves it until it ends.
TSelectionHold HoldSelection(const std::vector<TSelectionData>& Formats,
                             const std::function<void()>& Taken);

}  // namespace snapdeck
