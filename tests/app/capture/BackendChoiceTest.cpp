// The choice of back end from the environment and --backend, and taking the option out of
// the arguments.

#include <gtest/gtest.h>

#include <map>

#include "app/capture/BackendChoice.h"
#include "app/capture/Texts.h"

namespace snapdeck {
namespace {

TEST(BackendChoice, SessionAndForcedNamesPickTheBackEnd) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    const char* Name;
    Env Environment;
    std::optional<std::string> Forced;
    std::optional<TBackendKind> Kind;  // nullopt: an error
  };
  const Case cases[] = {
      {"X11 only", {{"DISPLAY", ":0"}}, {}, bkX11},
      {"Wayland with XWayland beside it",
       {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-1"}},
       {},
       bkWayland},
      {"a Wayland session by its type",
       {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}},
       {},
       bkWayland},
      {"an X11 session type with DISPLAY",
       {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}},
       {},
       bkX11},
      {"an empty WAYLAND_DISPLAY is none", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", ""}}, {}, bkX11},
      {"--backend x11 in a Wayland session", {{"WAYLAND_DISPLAY", "wayland-1"}}, "x11", bkX11},
      {"SNAPDECK_BACKEND", {{"DISPLAY", ":0"}, {"SNAPDECK_BACKEND", "wayland"}}, {}, bkWayland},
      {"--backend wins over SNAPDECK_BACKEND", {{"SNAPDECK_BACKEND", "wayland"}}, "x11", bkX11},
      {"neither display", {}, {}, std::nullopt},
      {"an unknown name", {{"DISPLAY", ":0"}}, "mir", std::nullopt},
      {"an empty name", {{"DISPLAY", ":0"}}, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBackendChoice choice =
        ChooseBackend(c.Forced, [&](const char* Name) -> std::optional<std::string> {
          const auto found = c.Environment.find(Name);
          if (found == c.Environment.end()) return std::nullopt;
          return found->second;
        });
    EXPECT_EQ(choice.Kind, c.Kind);
    EXPECT_EQ(choice.Error.empty(), c.Kind.has_value()) << choice.Error;
  }
  const auto none = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  EXPECT_EQ(ChooseBackend({}, none).Error, texts::NeedsDisplay);
  EXPECT_EQ(ChooseBackend("mir", none).Error,
            "snapdeck: unknown back end \"mir\" (choose x11 or wayland)");
}

TEST(BackendChoice, TheOptionIsTakenOutOfTheArguments) {
  using Args = std::vector<std::string>;
  struct Case {
    Args Before;
    std::optional<std::string> Name;
    Args After;
  };
  const Case cases[] = {
      {{"desktop", "a.png"}, {}, {"desktop", "a.png"}},
      {{"--backend", "wayland", "desktop", "a.png"}, "wayland", {"desktop", "a.png"}},
      {{"desktop", "--backend=x11", "a.png"}, "x11", {"desktop", "a.png"}},
      {{"--backend"}, "", {}},
      {{"--", "--backend", "x11"}, {}, {"--", "--backend", "x11"}},
  };
  for (const Case& c : cases) {
    Args args = c.Before;
    EXPECT_EQ(TakeBackendOption(args), c.Name);
    EXPECT_EQ(args, c.After);
  }
}

}  // namespace
}  // namespace snapdeck
