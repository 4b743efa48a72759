#include <gtest/gtest.h>

#include <vector>

#include "form.h"

namespace {
// The message map holds a handler for every message it is given, however
// many, and a second handler for a message takes the first one's place.
TEST(FormMessageMap, EveryMessageReachesItsOwnHandler) {
  TForm form;
  std::vector<UINT> handled;
  constexpr UINT kFirst = 0x0400;
  for (UINT msg = kFirst; msg < kFirst + 8; ++msg)
    form.SetMessageHandler(msg, [&handled](TMessage& m) { handled.push_back(m.Msg); });
  form.SetMessageHandler(kFirst + 2, [&handled](TMessage& m) { handled.push_back(m.Msg + 100); });
  for (UINT msg = kFirst; msg < kFirst + 9; ++msg) {
    TMessage m{msg, 0, 0, 0};
    form.HandleMessage(m);
  }
  const std::vector<UINT> expected = {kFirst,     kFirst + 1, kFirst + 102, kFirst + 3,
                                      kFirst + 4, kFirst + 5, kFirst + 6,   kFirst + 7};
  EXPECT_EQ(handled, expected);  // nothing for the ninth, which has no handler
}
}  // namespace
