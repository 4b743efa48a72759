/*
 * Checks that an eight-byte PendingInput gives bytes back in order and, when overfilled, discards
 * the oldest and returns how many were lost.
 */
#include "pending_input.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string TakeAll(PendingInput<8>& p) {
  std::string out(p.Size(), '\0');
  p.Take(out.data(), out.size());
  return out;
}
}  // namespace

TEST(PendingInput, KeepsOrderAcrossTheWrapAndGivesWayOldestFirst) {
  PendingInput<8> p;
  EXPECT_EQ(p.Append("abcdef", 6), 0u);
  char two[2];
  EXPECT_EQ(p.Take(two, 2), 2u);
  EXPECT_EQ(std::string(two, 2), "ab");
  EXPECT_EQ(p.Append("ghij", 4), 0u);  // wraps round
  EXPECT_EQ(p.Size(), 8u);
  EXPECT_EQ(p.Append("kl", 2), 2u);  // "cd" make room
  EXPECT_EQ(p.Drop(1), 1u);          // "e"
  EXPECT_EQ(TakeAll(p), "fghijkl");
  EXPECT_TRUE(p.Empty());
}

TEST(PendingInput, MoreThanItHoldsKeepsTheNewest) {
  PendingInput<8> p;
  p.Append("xy", 2);
  // 2 held + 10 new - 8 places = 4 lost.
  EXPECT_EQ(p.Append("0123456789", 10), 4u);  // "xy" and "01"
  EXPECT_EQ(TakeAll(p), "23456789");
  // TakeAll has emptied it, so there is nothing to drop.
  EXPECT_EQ(p.Drop(5), 0u);
}
