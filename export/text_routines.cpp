#include "text_routines.h"

std::string CopyRange(const std::string& text, int first, int last) {
  std::string result;
  if (last - first < 0) return result;
  const int length = static_cast<int>(text.size());
  for (int i = first; i <= last && i <= length; ++i) {
    if (i >= 1) result += text[static_cast<std::size_t>(i - 1)];
  }
  return result;
}

int FindFrom(const std::string& text, const std::string& pattern, int start) {
  const int length = static_cast<int>(text.size());
  if (start >= length) return 0;
  const int patternLength = static_cast<int>(pattern.size());
  for (int i = start; i <= length; ++i) {
    if (CopyRange(text, i, i + patternLength - 1) == pattern) return i;
  }
  return 0;
}
