// The choice of the desktop back end from the command line and the environment.

#include "app/capture/BackendChoice.h"

#include <cstdlib>

#include "app/capture/Texts.h"

namespace snapdeck {

namespace {

bool IsSet(const std::optional<std::string>& Value) {
  return Value && !Value->empty();
}

}  // namespace

std::optional<std::string> ProcessEnvironment(const char* Name) {
  const char* value = std::getenv(Name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

TBackendChoice ChooseBackend(const std::optional<std::string>& Forced,
                             const EnvironmentLookup& Environment) {
  std::optional<std::string> name = Forced;
  if (!name) {
    const auto fromEnvironment = Environment("SNAPDECK_BACKEND");
    if (IsSet(fromEnvironment)) name = fromEnvironment;
  }
  if (name) {
    if (*name == "x11") return {bkX11, {}};
    if (*name == "wayland") return {bkWayland, {}};
    return {std::nullopt, std::string(texts::UnknownBackendPrefix) + *name +
                              std::string(texts::UnknownBackendSuffix)};
  }
  const auto session = Environment("XDG_SESSION_TYPE");
  if (IsSet(Environment("WAYLAND_DISPLAY")) || (session && *session == "wayland"))
    return {bkWayland, {}};
  if (IsSet(Environment("DISPLAY"))) return {bkX11, {}};
  return {std::nullopt, std::string(texts::NeedsDisplay)};
}

std::optional<std::string> TakeBackendOption(std::vector<std::string>& Arguments) {
  std::optional<std::string> name;
  for (std::size_t i = 0; i < Arguments.size();) {
    const std::string& argument = Arguments[i];
    if (argument == "--") break;
    if (argument == "--backend") {
      const bool hasValue = i + 1 < Arguments.size();
      name = hasValue ? Arguments[i + 1] : std::string();
      Arguments.erase(Arguments.begin() + std::ptrdiff_t(i),
                      Arguments.begin() + std::ptrdiff_t(i + (hasValue ? 2 : 1)));
      continue;
    }
    if (argument.rfind("--backend=", 0) == 0) {
      name = argument.substr(10);
      Arguments.erase(Arguments.begin() + std::ptrdiff_t(i));
      continue;
    }
    ++i;
  }
  return name;
}

}  // namespace snapdeck
