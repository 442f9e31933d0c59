// Registering, re-registering and removing the capture hot key.

#include "app/capture/HotKeyChoice.h"

#include "app/capture/Texts.h"

namespace snapdeck {

std::string HotKeyFailureMessage(unsigned modifiers, unsigned keyCode) {
  std::string text(texts::HotKeyFailurePrefix);
  text += modifiers == MOD_ALT ? texts::AltName : texts::CtrlName;
  text += '-';
  text += static_cast<char>(keyCode);
  text += texts::HotKeyFailureSuffix;
  return text;
}

void HotKeyChoice::TryRegister(unsigned modifiers, unsigned keyCode) {
  if (registrar_.RegisterHotKey(HotKeyId, modifiers, keyCode)) {
    usable_ = keyCode >= KeyCodeA && keyCode < KeyCodeA + 26;
    modifiers_ = modifiers;
    keyCode_ = keyCode;
    return;
  }
  usable_ = false;
  showMessage_(HotKeyFailureMessage(modifiers, keyCode));
}

std::string HotKeyChoice::CaptureHotKeyName() const {
  if (!usable_) return {};
  std::string name(modifiers_ == MOD_ALT ? texts::AltName : texts::CtrlName);
  name += '+';
  name += static_cast<char>(keyCode_);
  return name;
}

void HotKeyChoice::RegisterDefault() {
  TryRegister(MOD_CONTROL, DefaultKeyCode);
}

void HotKeyChoice::ReassignHotKey(int modifierIndex, int letterIndex) {
  const auto keyCode = static_cast<unsigned>(static_cast<int>(KeyCodeA) + letterIndex);
  Remove();
  if (modifierIndex == 0) {
    TryRegister(MOD_ALT, keyCode);
  } else if (modifierIndex == 1) {
    TryRegister(MOD_CONTROL, keyCode);
  }
}

void HotKeyChoice::Remove() {
  // Its result is of no interest: removing a hot key that is not there is no error.
  static_cast<void>(registrar_.UnregisterHotKey(HotKeyId));
  usable_ = false;
}

}  // namespace snapdeck
