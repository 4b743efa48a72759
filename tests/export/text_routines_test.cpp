/*
 * Tables of calls with their expected results pin down CopyRange and FindFrom, which both count
 * characters from 1. The two treat positions outside the text differently: CopyRange cuts its
 * range to what the text holds, while FindFrom gives up once its start reaches the text's length.
 * A row that fails prints its arguments, so it can be told from the others in its loop.
 */
#include <gtest/gtest.h>

#include <climits>

#include "text_routines.h"

namespace {
TEST(CopyRange, TakesFirstToLastInclusiveStoppingAtTheEnd) {
  struct Case {
    const char* text;
    int first, last;
    const char* result;
  };
  // Positions 2 to 4 of "abcdef" are b, c and d. A range that runs past the end gives what is
  // there (5 to 9 is "ef"), and one whose last lies before its first gives nothing.
  for (const Case& c : std::vector<Case>{{"abcdef", 2, 4, "bcd"},
                                         {"abcdef", 4, 2, ""},
                                         {"abcdef", 5, 9, "ef"},
                                         {"abcdef", 8, 9, ""},
                                         {"abcdef", 3, 3, "c"},
                                         {"abcdef", 1, 6, "abcdef"},
                                         {"", 1, 3, ""},
                                         // extremes found by fuzzing: no overflow, no long loop
                                         {"abcdef", INT_MIN, 2, "ab"},
                                         {"abcdef", INT_MIN, INT_MAX, "abcdef"},
                                         {"abcdef", 3, INT_MIN, ""}}) {
    EXPECT_EQ(CopyRange(c.text, c.first, c.last), c.result) << c.text << " " << c.first << " " << c.last;
  }
}

TEST(FindFrom, FindsTheFirstOccurrenceAtOrAfterStartBelowTheLength) {
  struct Case {
    const char* text;
    const char* pattern;
    int start;
    int result;
  };
  // A result is a position in the whole text, not an offset from start, and 0 means not found.
  // Start must be below the length, so "c" at position 6 of "abcabc" is found from 4 but not from
  // 6. An empty pattern gives start back unchanged, even INT_MIN.
  for (const Case& c : std::vector<Case>{{"abcabc", "bc", 1, 2},
                                         {"abcabc", "bc", 3, 5},
                                         {"abcabc", "x", 1, 0},
                                         {"abcabc", "c", 6, 0},
                                         {"abcabc", "c", 4, 6},
                                         {"a", "a", 1, 0},
                                         {"", "a", 1, 0},
                                         {"", "", 1, 0},
                                         {"abcabc", "", 2, 2},
                                         {"abcabc", "abcabcx", 1, 0},
                                         {"/tmp/scan.BMP", ".bmp", 1, 0},
                                         {"/tmp/old.bmp/scan", ".bmp", 1, 9},
                                         {"abcabc", "", INT_MIN, INT_MIN},
                                         {"abcabc", "ca", INT_MIN, 3}}) {
    EXPECT_EQ(FindFrom(c.text, c.pattern, c.start), c.result) << c.text << " " << c.pattern << " " << c.start;
  }
}
}  // namespace
