#pragma once
// How far a bitmap that one thread fills has come, for readers on other threads: the producer
// publishes that its rows from the top down to some row are final, and a reader waits for the
// rows it needs. A grab tells an encoder this way which rows it may read while the rest are
// still on their way.

#include <condition_variable>
#include <mutex>

namespace snapdeck {

class TRowsReady {
 public:
  // Rows 0 to Rows - 1 are final: they are not written again. A count below one published
  // before changes nothing.
  void Publish(int Rows);
  // No more rows come. Waits for rows that were not published give up.
  void Close();
  // Waits until rows 0 to Rows - 1 are final (true) or Close has been called before they were
  // (false).
  bool WaitFor(int Rows);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int rows_ = 0;
  bool closed_ = false;
};

}  // namespace snapdeck
