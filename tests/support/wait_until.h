// Waiting for a state in the tests that run the toolkit: its events are
// handled meanwhile, and a state that has not come in time fails the test
// and ends it. (The toolkit's own QTRY_ macros report to its test log,
// which a GoogleTest run never reads: a wait with them that timed out
// passed.)
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTest>
#include <string>

namespace waiting {
template <typename T>
std::string Shown(const T& value) {
  return ::testing::PrintToString(value);
}
inline std::string Shown(const QString& value) { return '"' + value.toStdString() + '"'; }
}  // namespace waiting

// (Written as GoogleTest writes its own: a statement that takes a message,
// safe before an else.)
#define ASSERT_EVENTUALLY(condition, ms)                                  \
  switch (0)                                                              \
  case 0:                                                                 \
  default:                                                                \
    if (QTest::qWaitFor([&] { return static_cast<bool>(condition); }, ms)) \
      ;                                                                   \
    else                                                                  \
      FAIL() << "not within " << (ms) << " ms: " #condition

#define ASSERT_EVENTUALLY_EQ(actual, expected, ms)                                    \
  switch (0)                                                                          \
  case 0:                                                                             \
  default:                                                                            \
    if (QTest::qWaitFor([&] { return (actual) == (expected); }, ms))                  \
      ;                                                                               \
    else                                                                              \
      FAIL() << "within " << (ms) << " ms " #actual " came to " << waiting::Shown(actual) \
             << ", not " << waiting::Shown(expected)
