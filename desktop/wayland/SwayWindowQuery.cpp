// sway's IPC: a message is the magic "i3-ipc", the payload's length and the message type (both
// 32-bit words in the host's byte order) and the payload; the reply has the same frame, its
// payload JSON.

#include "desktop/wayland/SwayWindowQuery.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

#include "platform/Json.h"

namespace snapdeck {

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kHeaderSize = sizeof kMagic + 8;

class Socket {
 public:
  explicit Socket(int Fd) : fd_(Fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

bool WriteAll(int Fd, const char* Data, std::size_t Size) {
  while (Size > 0) {
    const ssize_t put = ::send(Fd, Data, Size, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    Data += put;
    Size -= std::size_t(put);
  }
  return true;
}

bool ReadAll(int Fd, char* Data, std::size_t Size, std::chrono::steady_clock::time_point Deadline) {
  while (Size > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        Deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd = {Fd, POLLIN, 0};
    const int ready = ::poll(&fd, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = ::read(Fd, Data, Size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    Data += got;
    Size -= std::size_t(got);
  }
  return true;
}

// A coordinate or size of sway's, kept where sums and differences of two cannot overflow.
std::int32_t Int(const TJsonValue& Number) {
  constexpr std::int64_t kLimit = std::int64_t(1) << 30;
  return std::int32_t(std::clamp<std::int64_t>(Number.Integer().value_or(0), -kLimit, kLimit));
}

// The node below Node, depth first through tiled and floating children, for which Wanted holds.
template <typename Predicate>
const TJsonValue* FindNode(const TJsonValue& Node, const Predicate& Wanted) {
  if (Wanted(Node)) return &Node;
  for (const char* list : {"nodes", "floating_nodes"}) {
    for (const TJsonValue& child : Node[list].Items()) {
      if (const TJsonValue* found = FindNode(child, Wanted)) return found;
    }
  }
  return nullptr;
}

bool IsWindow(const TJsonValue& Node) {
  const std::string_view type = Node["type"].String().value_or("");
  return (type == "con" || type == "floating_con") && Node["nodes"].Items().empty() &&
         Node.Member("pid") != nullptr;
}

std::optional<TJsonValue> Reply(const std::string& Socket, std::uint32_t Type) {
  const auto reply = SwayRequest(Socket, Type);
  if (!reply) return std::nullopt;
  return TJsonValue::Parse(*reply);
}

}  // namespace

std::optional<std::string> SwayRequest(const std::string& SocketPath, std::uint32_t Type,
                                       const std::string& Payload, int LimitMs) {
  sockaddr_un address{};
  if (SocketPath.empty() || SocketPath.size() >= sizeof address.sun_path) return std::nullopt;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, SocketPath.data(), SocketPath.size());
  const Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.Fd() < 0) return std::nullopt;
  if (::connect(socket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return std::nullopt;

  std::string message(kMagic, sizeof kMagic);
  const auto length = std::uint32_t(Payload.size());
  message.append(reinterpret_cast<const char*>(&length), 4);
  message.append(reinterpret_cast<const char*>(&Type), 4);
  message += Payload;
  if (!WriteAll(socket.Fd(), message.data(), message.size())) return std::nullopt;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LimitMs);
  char header[kHeaderSize];
  if (!ReadAll(socket.Fd(), header, sizeof header, deadline)) return std::nullopt;
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return std::nullopt;
  std::uint32_t size = 0;
  std::memcpy(&size, header + sizeof kMagic, 4);
  std::string reply(size, '\0');
  if (!ReadAll(socket.Fd(), reply.data(), reply.size(), deadline)) return std::nullopt;
  return reply;
}

std::string SwayFocusedOutput(const std::string& Socket) {
  const auto outputs = Reply(Socket, kSwayGetOutputs);
  if (!outputs) return {};
  for (const TJsonValue& output : outputs->Items()) {
    if (output["focused"].Bool().value_or(false))
      return std::string(output["name"].String().value_or(""));
  }
  return {};
}

SwayWindowQuery::SwayWindowQuery(std::string Socket, pid_t OwnProcess)
    : socket_(std::move(Socket)), ownProcess_(OwnProcess) {}

std::string SwayWindowQuery::FindSocket() {
  const char* socket = std::getenv("SWAYSOCK");
  if (socket != nullptr && *socket != '\0') {
    if (!SwayRequest(socket, kSwayGetOutputs)) return {};
    return socket;
  }
  // sway's own rule: its socket is sway-ipc.UID.PID.sock in the runtime folder of the session.
  // Of ours, those of a sway that still runs, the newest first, and the first that answers.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return {};
  const std::string prefix = "sway-ipc." + std::to_string(::getuid()) + ".";
  std::vector<std::pair<long, std::string>> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(runtime, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0 || name.size() <= prefix.size() + 5 ||
        name.compare(name.size() - 5, 5, ".sock") != 0)
      continue;
    const std::string pid = name.substr(prefix.size(), name.size() - prefix.size() - 5);
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9)
      continue;
    if (!std::filesystem::exists("/proc/" + pid, error)) continue;
    found.emplace_back(std::stol(pid), entry.path().string());
  }
  std::sort(found.rbegin(), found.rend());
  for (const auto& [pid, path] : found)
    if (SwayRequest(path, kSwayGetOutputs)) return path;
  return {};
}

WindowId SwayWindowQuery::ForegroundWindow() {
  const auto tree = Reply(socket_, kSwayGetTree);
  if (!tree) return 0;
  const TJsonValue* focused = FindNode(
      *tree, [](const TJsonValue& Node) { return Node["focused"].Bool().value_or(false); });
  if (focused == nullptr || !IsWindow(*focused)) return 0;
  if ((*focused)["pid"].Integer() == ownProcess_) return 0;
  const std::optional<std::int64_t> id = (*focused)["id"].Integer();
  return id && *id > 0 && *id <= std::int64_t(std::numeric_limits<WindowId>::max()) ? WindowId(*id)
                                                                                    : 0;
}

std::optional<TRect> SwayWindowQuery::WindowRect(WindowId Window) {
  const auto tree = Reply(socket_, kSwayGetTree);
  if (!tree) return std::nullopt;
  const TJsonValue* node = FindNode(*tree, [Window](const TJsonValue& Node) {
    return Node["id"].Integer() == std::int64_t(Window);
  });
  if (node == nullptr) return std::nullopt;
  // The node's rect leaves out the title bar, which deco_rect describes (relative to the
  // parent); the bar lies just above the rect, as wide as it.
  const TJsonValue& rect = (*node)["rect"];
  const std::int32_t title = Int((*node)["deco_rect"]["height"]);
  return Bounds(Int(rect["x"]), Int(rect["y"]) - title, Int(rect["width"]),
                Int(rect["height"]) + title);
}

std::string NoWindowQuery::NoForegroundReason() {
  return "this desktop does not tell which window is in front (on sway: no socket of its IPC "
         "answers, neither the one SWAYSOCK names nor one of its own in XDG_RUNTIME_DIR)";
}

}  // namespace snapdeck
