// Loading the screen-copy module with the dynamic loader.

#include "desktop/wayland/ScreenCopyModule.h"

#include <dlfcn.h>

namespace snapdeck {

std::unique_ptr<IWaylandScreenCopy> LoadScreenCopy(const std::string& Path, TScreenCopyLoad& Load) {
  Load = slNoModule;
  if (Path.empty()) return nullptr;
  // Never closed: the connection's code must stay until the process ends.
  void* module = ::dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return nullptr;
  auto* connect = reinterpret_cast<ScreenCopyConnect*>(::dlsym(module, kScreenCopyConnect));
  if (connect == nullptr) return nullptr;
  std::unique_ptr<IWaylandScreenCopy> copy(connect());
  Load = copy ? slConnected : slNoCompositor;
  return copy;
}

}  // namespace snapdeck
