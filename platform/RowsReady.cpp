// The row count of a bitmap being filled, under a mutex: a grab publishes a few times (once
// for each band of rows that arrives) and an encoder waits once for each band it reads, so a
// lock costs nothing here.

#include "platform/RowsReady.h"

namespace snapdeck {

void TRowsReady::Publish(int Rows) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (Rows <= rows_) return;
    rows_ = Rows;
  }
  changed_.notify_all();
}

void TRowsReady::Close() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool TRowsReady::WaitFor(int Rows) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return rows_ >= Rows || closed_; });
  return rows_ >= Rows;
}

}  // namespace snapdeck
