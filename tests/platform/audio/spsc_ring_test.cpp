/*
 * Checks a SpscRing on one thread at its full and empty limits, then between one pushing and one
 * popping thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "spsc_ring.h"

namespace {
TEST(SpscRing, KeepsOrderAndReportsFullAndEmpty) {
  SpscRing<int, 4> ring;
  int v = 0;
  EXPECT_FALSE(ring.Pop(v));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(ring.Push(i));
  // All four places are usable; the refused 99 must not turn up below.
  EXPECT_FALSE(ring.Push(99));
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(ring.Pop(v));
    EXPECT_EQ(v, i);
  }
  EXPECT_TRUE(ring.Empty());
}

TEST(SpscRing, HandsOverEveryValueOnceBetweenTwoThreads) {
  SpscRing<int, 8> ring;
  constexpr int kCount = 200000;
  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i)
      while (!ring.Push(i)) std::this_thread::yield();
  });
  // A lost, repeated or reordered value breaks the match with this count.
  int expected = 0, v = 0;
  while (expected < kCount) {
    if (ring.Pop(v)) {
      ASSERT_EQ(v, expected);
      ++expected;
    } else {
      std::this_thread::yield();
    }
  }
  producer.join();
}
}  // namespace
