// sway's IPC: a message is the magic "i3-ipc", the payload's length and the message type (both
// 32-bit words in the host's byte order) and the payload; the reply has the same frame. The
// tree is read with Qt's JSON parser.

#include "desktop/wayland/SwayWindowQuery.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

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

std::int32_t Int(const QJsonObject& Object, const char* Name) {
  return std::int32_t(Object.value(QLatin1String(Name)).toInteger());
}

// The focused node below Node, depth first through tiled and floating children.
std::optional<QJsonObject> FindFocused(const QJsonObject& Node) {
  if (Node.value(QLatin1String("focused")).toBool()) return Node;
  for (const char* list : {"nodes", "floating_nodes"}) {
    const QJsonArray children = Node.value(QLatin1String(list)).toArray();
    for (const auto& child : children) {
      if (auto found = FindFocused(child.toObject())) return found;
    }
  }
  return std::nullopt;
}

std::optional<QJsonObject> FindId(const QJsonObject& Node, qint64 Id) {
  if (Node.value(QLatin1String("id")).toInteger() == Id) return Node;
  for (const char* list : {"nodes", "floating_nodes"}) {
    const QJsonArray children = Node.value(QLatin1String(list)).toArray();
    for (const auto& child : children) {
      if (auto found = FindId(child.toObject(), Id)) return found;
    }
  }
  return std::nullopt;
}

bool IsWindow(const QJsonObject& Node) {
  const QString type = Node.value(QLatin1String("type")).toString();
  return (type == QLatin1String("con") || type == QLatin1String("floating_con")) &&
         Node.value(QLatin1String("nodes")).toArray().isEmpty() &&
         Node.contains(QLatin1String("pid"));
}

std::optional<QJsonObject> Tree(const std::string& Socket) {
  const auto reply = SwayRequest(Socket, kSwayGetTree);
  if (!reply) return std::nullopt;
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(reply->data(), qsizetype(reply->size())));
  if (!document.isObject()) return std::nullopt;
  return document.object();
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
  const auto reply = SwayRequest(Socket, kSwayGetOutputs);
  if (!reply) return {};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(reply->data(), qsizetype(reply->size())));
  const QJsonArray outputs = document.array();
  for (const auto& output : outputs) {
    const QJsonObject object = output.toObject();
    if (object.value(QLatin1String("focused")).toBool())
      return object.value(QLatin1String("name")).toString().toStdString();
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
  const auto tree = Tree(socket_);
  if (!tree) return 0;
  const auto focused = FindFocused(*tree);
  if (!focused || !IsWindow(*focused)) return 0;
  if (focused->value(QLatin1String("pid")).toInteger() == ownProcess_) return 0;
  return WindowId(focused->value(QLatin1String("id")).toInteger());
}

std::optional<TRect> SwayWindowQuery::WindowRect(WindowId Window) {
  const auto tree = Tree(socket_);
  if (!tree) return std::nullopt;
  const auto node = FindId(*tree, qint64(Window));
  if (!node) return std::nullopt;
  // The node's rect leaves out the title bar, which deco_rect describes (relative to the
  // parent); the bar lies just above the rect, as wide as it.
  const QJsonObject rect = node->value(QLatin1String("rect")).toObject();
  const QJsonObject deco = node->value(QLatin1String("deco_rect")).toObject();
  const std::int32_t title = Int(deco, "height");
  return Bounds(Int(rect, "x"), Int(rect, "y") - title, Int(rect, "width"),
                Int(rect, "height") + title);
}

}  // namespace snapdeck
