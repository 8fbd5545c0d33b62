// The key queue: oldest first, keys past its capacity dropped, around the
// ring's end and back.
#include "console/key_queue.h"

#include <gtest/gtest.h>

namespace {

using console::KeyCodes;
using console::KeyQueue;

KeyCodes Key(std::size_t n) { return {static_cast<std::uint8_t>(n % 200 + 1), 0}; }

TEST(KeyQueue, GivesKeysOldestFirstAndDropsThoseThatDoNotFit) {
  KeyQueue queue;
  // Half a ring taken first, so that the full queue wraps around its end.
  for (std::size_t n = 0; n < KeyQueue::kCapacity / 2; ++n) queue.Push(Key(n));
  for (std::size_t n = 0; n < KeyQueue::kCapacity / 2; ++n) ASSERT_EQ(queue.Pop(), Key(n));
  ASSERT_TRUE(queue.empty());

  for (std::size_t n = 0; n < KeyQueue::kCapacity + 10; ++n) queue.Push(Key(n));
  for (std::size_t n = 0; n < KeyQueue::kCapacity; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(queue.Pop(), Key(n));
  }
  EXPECT_EQ(queue.Pop(), std::nullopt) << "the keys past the capacity are dropped";

  queue.Push(Key(1));
  queue.Clear();
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.Pop(), std::nullopt);
}

}  // namespace
