// Starts and stops a headless sway for a test, as nobody when the test is root, and runs the
// Wayland clients that tests drive (swaymsg, grim, foot) against it.

#include "tests/harness/SwayServer.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/harness/Process.h"

namespace snapdeck::test {

namespace {

namespace fs = std::filesystem;
constexpr const char* kUnprivileged = "nobody";
constexpr const char* kUnprivilegedGroup = "nogroup";

std::vector<std::string> AsUser(const std::vector<std::string>& args) {
  if (::geteuid() != 0) return args;
  std::vector<std::string> wrapped = {"setpriv", std::string("--reuid=") + kUnprivileged,
                                      std::string("--regid=") + kUnprivilegedGroup,
                                      "--clear-groups", "--",
                                      // The test's own folder may be one that nobody cannot
                                      // enter (a checkout under /root): a client that keeps
                                      // its working folder (foot for its shell) would fail.
                                      "env", "--chdir=/"};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  return wrapped;
}

// The first socket in Dir whose name starts with Prefix and ends with Suffix, or "".
std::string FindSocket(const std::string& dir, const std::string& prefix,
                       const std::string& suffix) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_socket(error) && name.rfind(prefix, 0) == 0 && name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      return name;
  }
  return {};
}

}  // namespace

std::string SwayServer::MissingReason(const std::vector<std::string>& Programs) {
  std::vector<std::string> wanted = {"sway", "swaybg", "swaymsg", "setpriv"};
  wanted.insert(wanted.end(), Programs.begin(), Programs.end());
  std::string missing;
  for (const auto& program : wanted)
    if (!OnPath(program)) missing += (missing.empty() ? "" : ", ") + program;
  if (missing.empty()) return {};
  return "not installed: " + missing + " (scripts/packages.txt): the wayland tests are skipped";
}

std::string SwayServer::User() {
  return ::geteuid() == 0 ? kUnprivileged : "";
}

SwayServer::SwayServer(const SwayOptions& Options) : options_(Options) {
  std::string pattern = (fs::temp_directory_path() / "snapdeck-sway-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  runtimeDir_ = pattern;
  try {
    const std::string config = runtimeDir_ + "/config";
    {
      std::ofstream out(config);
      out << "xwayland disable\n"
          << "output HEADLESS-1 resolution " << options_.Width << "x" << options_.Height
          << " position 0 0\n";
      if (!options_.Background.empty()) {
        fs::copy_file(options_.Background, runtimeDir_ + "/background.png");
        out << "output * bg " << runtimeDir_ << "/background.png center #000000\n";
      }
      out << options_.Config << "\n";
    }
    if (::geteuid() == 0) {
      const passwd* user = ::getpwnam(kUnprivileged);
      if (user == nullptr) throw std::runtime_error("no user nobody to run sway as");
      for (const auto& entry : fs::directory_iterator(runtimeDir_))
        if (::chown(entry.path().c_str(), user->pw_uid, user->pw_gid) != 0)
          throw std::runtime_error("chown " + entry.path().string());
      if (::chown(runtimeDir_.c_str(), user->pw_uid, user->pw_gid) != 0)
        throw std::runtime_error("chown " + runtimeDir_);
    }
    ::chmod(runtimeDir_.c_str(), 0700);

    // An unnamed file that goes with the test; no program holds the test's own output open.
    log_ = ::open(fs::temp_directory_path().c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    const char* path = std::getenv("PATH");
    server_ =
        Spawn(AsUser({"sway", "-c", config}), log_, -1, log_,
              {"PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin"),
               "HOME=" + runtimeDir_, "XDG_RUNTIME_DIR=" + runtimeDir_, "WLR_BACKENDS=headless",
               "WLR_HEADLESS_OUTPUTS=1", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"});

    // sway is ready when both sockets are there and its IPC answers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(server_, nullptr, WNOHANG) == server_) {
        server_ = -1;
        throw std::runtime_error("sway ended at its start:\n" + Log());
      }
      waylandDisplay_ = FindSocket(runtimeDir_, "wayland-", "");
      const std::string ipc = FindSocket(runtimeDir_, "sway-ipc.", ".sock");
      if (!waylandDisplay_.empty() && !ipc.empty()) {
        ipcSocket_ = runtimeDir_ + "/" + ipc;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ipcSocket_.empty()) throw std::runtime_error("sway did not open its sockets:\n" + Log());
    environment_.Set("XDG_RUNTIME_DIR", runtimeDir_.c_str());
    environment_.Set("WAYLAND_DISPLAY", waylandDisplay_.c_str());
    environment_.Set("SWAYSOCK", ipcSocket_.c_str());
    if (WaitFor({"swaymsg", "-t", "get_outputs"}).ExitCode != 0)
      throw std::runtime_error("sway's IPC does not answer:\n" + Log());
  } catch (...) {
    StopAll();
    throw;
  }
}

SwayServer::~SwayServer() {
  StopAll();
}

void SwayServer::StopAll() {
  for (auto it = clients_.rbegin(); it != clients_.rend(); ++it) Terminate(*it);
  clients_.clear();
  Terminate(server_);
  server_ = -1;
  environment_.Restore();
  if (log_ >= 0) ::close(log_);
  log_ = -1;
  std::error_code ignored;
  if (!runtimeDir_.empty()) fs::remove_all(runtimeDir_, ignored);
}

std::string SwayServer::Log() const {
  return ReadFromStart(log_);
}

CommandResult SwayServer::Run(const std::vector<std::string>& Args, bool Check) const {
  if (server_ > 0 && ::waitpid(server_, nullptr, WNOHANG | WNOWAIT) == server_)
    throw std::runtime_error("sway ended under the test:\n" + Log());
  CommandResult result = Collect(Args, log_);
  if (Check && result.ExitCode != 0)
    throw std::runtime_error("failed with status " + std::to_string(result.ExitCode) + ": " +
                             Joined(Args) + "\n" + result.Output + "\n" + Log());
  return result;
}

CommandResult SwayServer::RunAsUser(const std::vector<std::string>& Args, bool Check) const {
  std::vector<std::string> args = {"env", "XDG_RUNTIME_DIR=" + runtimeDir_,
                                   "WAYLAND_DISPLAY=" + waylandDisplay_, "SWAYSOCK=" + ipcSocket_,
                                   "HOME=" + runtimeDir_};
  args.insert(args.end(), Args.begin(), Args.end());
  return Run(AsUser(args), Check);
}

CommandResult SwayServer::Msg(const std::string& Command) const {
  return Run({"swaymsg", Command});
}

pid_t SwayServer::Start(const std::vector<std::string>& Args, bool AsUserToo) {
  std::vector<std::string> args = Args;
  if (AsUserToo) {
    args = {"env", "XDG_RUNTIME_DIR=" + runtimeDir_, "WAYLAND_DISPLAY=" + waylandDisplay_,
            "HOME=" + runtimeDir_};
    args.insert(args.end(), Args.begin(), Args.end());
    args = AsUser(args);
  }
  const pid_t pid = Spawn(args, log_, -1, log_);
  clients_.push_back(pid);
  return pid;
}

void SwayServer::AddPointer() {
#ifdef SNAPDECK_VIRTUAL_POINTER
  Start({SNAPDECK_VIRTUAL_POINTER});
  if (WaitFor({"sh", "-c", "swaymsg -t get_seats | grep -q '\"capabilities\": [1-9]'"}).ExitCode !=
      0)
    throw std::runtime_error("sway's seat got no pointer:\n" + Log());
#else
  throw std::runtime_error("the virtual pointer helper was not built (no wayland-client)");
#endif
}

void SwayServer::Type(const std::vector<std::string>& Keys) const {
#ifdef SNAPDECK_VIRTUAL_KEYBOARD
  std::vector<std::string> args = {SNAPDECK_VIRTUAL_KEYBOARD, "type"};
  args.insert(args.end(), Keys.begin(), Keys.end());
  Run(args);
#else
  (void)Keys;
  throw std::runtime_error("the virtual keyboard helper was not built (no wayland-client)");
#endif
}

void SwayServer::Drag(int X1, int Y1, int X2, int Y2, int LayoutWidth, int LayoutHeight) const {
#ifdef SNAPDECK_VIRTUAL_POINTER
  Run({SNAPDECK_VIRTUAL_POINTER, "drag", std::to_string(X1), std::to_string(Y1), std::to_string(X2),
       std::to_string(Y2), std::to_string(LayoutWidth), std::to_string(LayoutHeight)});
#else
  throw std::runtime_error("the virtual pointer helper was not built (no wayland-client)");
#endif
}

void SwayServer::AddKeyboard() {
#ifdef SNAPDECK_VIRTUAL_KEYBOARD
  Start({SNAPDECK_VIRTUAL_KEYBOARD});
#else
  throw std::runtime_error("the virtual keyboard helper was not built (no wayland-client)");
#endif
  // The keyboard is bit 2 of the seat's capabilities.
  if (WaitFor({"sh", "-c", "swaymsg -t get_seats | grep -q '\"capabilities\": [2367]'"}).ExitCode !=
      0)
    throw std::runtime_error("sway's seat got no keyboard:\n" + Log());
}

void SwayServer::KillServer() {
  if (server_ <= 0) return;
  ::kill(server_, SIGKILL);
  ::waitpid(server_, nullptr, 0);
  server_ = -1;
}

void SwayServer::Stop(pid_t Pid) {
  Terminate(Pid);
  std::erase(clients_, Pid);
}

CommandResult SwayServer::WaitFor(const std::vector<std::string>& Args, int TimeoutMs) const {
  return WaitForSuccess([&] { return Run(Args, false); }, TimeoutMs);
}

}  // namespace snapdeck::test
