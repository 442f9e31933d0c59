// The row count that a filling thread publishes and readers on other threads wait for.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/RowsReady.h"

namespace snapdeck {
namespace {

// A reader of each band wakes once the producer has published the band's last row, and not
// before; a lower count published later takes nothing back.
TEST(RowsReady, ReadersWakeWhenTheirRowsArePublished) {
  TRowsReady ready;
  std::atomic<int> published{0};
  std::atomic<bool> early{false};
  std::thread readers[3];
  for (int band = 0; band < 3; ++band) {
    readers[band] = std::thread([&, band] {
      const int needed = 10 * (band + 1);
      EXPECT_TRUE(ready.WaitFor(needed));
      if (published.load() < needed) early = true;
    });
  }
  for (const int rows : {5, 10, 20, 7, 30}) {
    if (rows > published) published = rows;
    ready.Publish(rows);
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_FALSE(early.load());
  EXPECT_TRUE(ready.WaitFor(30));
}

// Close gives up the waits for rows that never came, now and later, and keeps those that did.
TEST(RowsReady, CloseEndsWaitsForMissingRows) {
  TRowsReady ready;
  ready.Publish(4);
  std::thread reader([&] { EXPECT_FALSE(ready.WaitFor(8)); });
  ready.Close();
  reader.join();
  EXPECT_TRUE(ready.WaitFor(4));
  EXPECT_FALSE(ready.WaitFor(5));
}

}  // namespace
}  // namespace snapdeck
