#pragma once
// A team of threads for the encoder's jobs that split into pieces: the pieces are handed out in
// order to whichever thread is free, and a failure in any piece reaches the caller.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace snapdeck {

class TWorkerTeam {
 public:
  // Threads workers beside the calling thread (0: the caller does everything).
  explicit TWorkerTeam(unsigned Threads);
  TWorkerTeam(const TWorkerTeam&) = delete;
  TWorkerTeam& operator=(const TWorkerTeam&) = delete;
  // Waits for a job still running; its failure is lost.
  ~TWorkerTeam();

  unsigned Workers() const { return static_cast<unsigned>(Threads.size()); }

  // Starts Piece(0), Piece(1), ... Piece(Count - 1) on the workers and returns at once; Wait
  // ends the job. Pieces start in order of their numbers. Without workers the pieces run here.
  void Start(std::size_t Count, std::function<void(std::size_t)> Piece);
  // Returns when every piece of the started job has ended; raises the first failure of one.
  void Wait();
  // Start and Wait, with the calling thread taking pieces too.
  void Run(std::size_t Count, std::function<void(std::size_t)> Piece);

 private:
  void Serve();
  // Takes pieces until none is left.
  void TakePieces();

  std::vector<std::thread> Threads;
  std::mutex Lock;
  std::condition_variable Wake;
  std::condition_variable Done;
  std::function<void(std::size_t)> Job;
  std::size_t PieceCount = 0;
  std::atomic<std::size_t> NextPiece{0};
  std::size_t Ended = 0;    // pieces that have ended, under Lock
  unsigned Generation = 0;  // counts the jobs started, under Lock
  unsigned Active = 0;      // workers taking pieces, under Lock
  bool Stopping = false;
  std::exception_ptr Failure;  // the first failure of the job, under Lock
};

}  // namespace snapdeck
