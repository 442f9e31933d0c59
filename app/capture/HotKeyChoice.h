#pragma once
// The capture hot key as the two lists of the main window choose it: Alt or Ctrl from the
// modifier list, key code 65 + the letter list's item index. The registration held by the
// desktop is the only record of the combination; this class only remembers whether the last
// attempt left a hot key that can release a capture.

#include <functional>
#include <string>
#include <string_view>

#include "desktop/HotKey.h"

namespace snapdeck {

// The identifier under which the capture hot key is registered.
inline constexpr int HotKeyId = 1;

// Key code of the letter A; item i of the letter list is key code KeyCodeA + i, and no
// selected item gives KeyCodeA - 1 (64), which names no letter.
inline constexpr unsigned KeyCodeA = 65;
inline constexpr unsigned DefaultKeyCode = 71;  // G

// "Unable to assign Ctrl-K as hotkey."; the key code is written as the one character it is.
std::string HotKeyFailureMessage(unsigned modifiers, unsigned keyCode);

class HotKeyChoice {
 public:
  HotKeyChoice(IHotKey& registrar, std::function<void(std::string_view)> showMessage)
      : registrar_(registrar), showMessage_(std::move(showMessage)) {}

  // Ctrl+G, at the creation of the main window.
  void RegisterDefault();
  // After any change of either list: remove, then register what the lists now select.
  void ReassignHotKey(int modifierIndex, int letterIndex);
  // At close and at destruction.
  void Remove();

  // A hot key is registered and names a letter.
  bool CaptureHotKeyRegistered() const { return usable_; }
  // The registered combination as a user reads it ("Ctrl+G"); empty when none is usable.
  std::string CaptureHotKeyName() const;

 private:
  void TryRegister(unsigned modifiers, unsigned keyCode);

  IHotKey& registrar_;
  std::function<void(std::string_view)> showMessage_;
  bool usable_ = false;
  unsigned modifiers_ = 0;
  unsigned keyCode_ = 0;
};

}  // namespace snapdeck
