// Starts and stops a headless weston for a test and reads its log.

#include "tests/harness/WestonServer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "tests/harness/Process.h"

namespace snapdeck::test {

namespace {

namespace fs = std::filesystem;
constexpr const char* kSocketName = "wayland-weston";

// Whether a client can connect to the socket at Path now.
bool Answers(const std::string& Path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, Path.c_str(), sizeof address.sun_path - 1);
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

std::string WestonServer::MissingReason() {
  if (OnPath("weston")) return {};
  return "not installed: weston (scripts/packages.txt): the tests on weston are skipped";
}

WestonServer::WestonServer(const WestonOptions& Options) {
  std::string pattern = (fs::temp_directory_path() / "snapdeck-weston-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  runtimeDir_ = pattern;
  try {
    ::chmod(runtimeDir_.c_str(), 0700);
    log_ = ::open(fs::temp_directory_path().c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    const char* path = std::getenv("PATH");
    server_ = Spawn(
        {"weston", "--backend=headless-backend.so", "--shell=kiosk-shell.so", "--no-config",
         "--use-pixman", "--socket=" + std::string(kSocketName),
         "--width=" + std::to_string(Options.Width), "--height=" + std::to_string(Options.Height),
         "--scale=" + std::to_string(Options.Scale), "--logger-scopes=log,proto"},
        log_, -1, log_,
        {"PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin"), "HOME=" + runtimeDir_,
         "XDG_RUNTIME_DIR=" + runtimeDir_});
    // weston is ready when its socket takes clients.
    const std::string socket = runtimeDir_ + "/" + kSocketName;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Answers(socket)) {
      if (::waitpid(server_, nullptr, WNOHANG) == server_) {
        server_ = -1;
        throw std::runtime_error("weston ended at its start:\n" + Log());
      }
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("weston did not open its socket:\n" + Log());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    waylandDisplay_ = kSocketName;
    environment_.Set("XDG_RUNTIME_DIR", runtimeDir_.c_str());
    environment_.Set("WAYLAND_DISPLAY", waylandDisplay_.c_str());
    environment_.Set("SWAYSOCK", nullptr);
  } catch (...) {
    StopAll();
    throw;
  }
}

WestonServer::~WestonServer() {
  StopAll();
}

void WestonServer::StopAll() {
  Terminate(server_);
  server_ = -1;
  environment_.Restore();
  if (log_ >= 0) ::close(log_);
  log_ = -1;
  std::error_code ignored;
  if (!runtimeDir_.empty()) fs::remove_all(runtimeDir_, ignored);
}

std::string WestonServer::Log() const {
  return ReadFromStart(log_);
}

}  // namespace snapdeck::test
