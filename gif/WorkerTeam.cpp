// The worker team: each worker sleeps until a job starts, then takes piece numbers from a
// shared counter until they run out.

#include "WorkerTeam.h"

namespace snapdeck {

TWorkerTeam::TWorkerTeam(unsigned ThreadCount) {
  Threads.reserve(ThreadCount);
  for (unsigned i = 0; i < ThreadCount; ++i) Threads.emplace_back([this] { Serve(); });
}

TWorkerTeam::~TWorkerTeam() {
  {
    std::unique_lock lock(Lock);
    Done.wait(lock, [this] { return Ended == PieceCount && Active == 0; });
    Stopping = true;
  }
  Wake.notify_all();
  for (std::thread& thread : Threads) thread.join();
}

void TWorkerTeam::Start(std::size_t Count, std::function<void(std::size_t)> Piece) {
  {
    std::lock_guard lock(Lock);
    Job = std::move(Piece);
    PieceCount = Count;
    Ended = 0;
    Failure = nullptr;
    NextPiece.store(0, std::memory_order_relaxed);
    ++Generation;
  }
  if (Threads.empty()) {
    TakePieces();
    return;
  }
  Wake.notify_all();
}

void TWorkerTeam::Wait() {
  std::unique_lock lock(Lock);
  Done.wait(lock, [this] { return Ended == PieceCount && Active == 0; });
  Job = nullptr;
  if (Failure) std::rethrow_exception(std::exchange(Failure, nullptr));
}

void TWorkerTeam::Run(std::size_t Count, std::function<void(std::size_t)> Piece) {
  Start(Count, std::move(Piece));
  if (!Threads.empty()) TakePieces();
  Wait();
}

void TWorkerTeam::TakePieces() {
  for (;;) {
    const std::size_t piece = NextPiece.fetch_add(1, std::memory_order_relaxed);
    if (piece >= PieceCount) return;
    std::exception_ptr failure;
    try {
      Job(piece);
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(Lock);
    if (failure && !Failure) Failure = failure;
    if (++Ended == PieceCount) Done.notify_all();
  }
}

void TWorkerTeam::Serve() {
  unsigned seen = 0;
  for (;;) {
    {
      std::unique_lock lock(Lock);
      Wake.wait(lock, [&] { return Stopping || Generation != seen; });
      if (Stopping) return;
      seen = Generation;
      ++Active;
    }
    TakePieces();
    std::lock_guard lock(Lock);
    if (--Active == 0) Done.notify_all();
  }
}

}  // namespace snapdeck
