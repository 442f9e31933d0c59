#pragma once
// Pillow as a peer in the same run as ours: one python3 process (bench/pillow_peer.py) that
// stays for the whole benchmark and does one job a request, so that its calls take turns with
// ours and with the other peers, as the in-process peers do. Each reply starts with the job's
// time in milliseconds as Python measured it around the job alone (no pipe, no start-up).

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace snapdeck::bench {

class TPillowPeer {
 public:
  explicit TPillowPeer(const std::string& Script) {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
    Child = ::fork();
    if (Child == 0) {
      ::dup2(toChild[0], 0);
      ::dup2(fromChild[1], 1);
      ::close(toChild[1]);
      ::close(fromChild[0]);
      ::execl("/usr/bin/python3", "python3", Script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (Child < 0) return;
    In = ::fdopen(toChild[1], "w");
    Out = ::fdopen(fromChild[0], "r");
    Ready = In != nullptr && Out != nullptr && Ask("hello") == "ready";
  }
  ~TPillowPeer() {
    if (In != nullptr) {
      std::fputs("quit\n", In);
      std::fclose(In);
    }
    if (Out != nullptr) std::fclose(Out);
    if (Child > 0) ::waitpid(Child, nullptr, 0);
  }
  TPillowPeer(const TPillowPeer&) = delete;
  TPillowPeer& operator=(const TPillowPeer&) = delete;

  // Whether Pillow answered; without it the benchmark prints no Pillow lines.
  bool Ok() const { return Ready; }

  // Sends one request line and returns the reply line ("" when the peer is gone).
  std::string Ask(const std::string& Line) {
    if (In == nullptr || Out == nullptr) return "";
    std::fprintf(In, "%s\n", Line.c_str());
    std::fflush(In);
    char reply[512];
    if (std::fgets(reply, sizeof reply, Out) == nullptr) {
      Ready = false;
      return "";
    }
    std::string text(reply);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

  // The first number of the reply: the job's milliseconds, or NaN.
  double Time(const std::string& Line) {
    std::istringstream reply(Ask(Line));
    double ms = NAN;
    reply >> ms;
    return ms;
  }

 private:
  pid_t Child = -1;
  std::FILE* In = nullptr;
  std::FILE* Out = nullptr;
  bool Ready = false;
};

}  // namespace snapdeck::bench
