#include "text_routines.h"

#include <algorithm>
#include <cstdint>

// Positions are widened before any arithmetic: callers may pass any int.
std::string CopyRange(const std::string& text, int first, int last) {
  const std::int64_t from = std::max<std::int64_t>(first, 1);
  const std::int64_t to = std::min<std::int64_t>(last, static_cast<std::int64_t>(text.size()));
  if (to < from) return {};
  return text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
}

int FindFrom(const std::string& text, const std::string& pattern, int start) {
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  if (start >= length) return 0;
  // The empty text is found where the search starts.
  if (pattern.empty()) return start;
  // Before position 1 a range is cut short, so it cannot match.
  const std::size_t at = text.find(pattern, static_cast<std::size_t>(std::max(start, 1) - 1));
  return at == std::string::npos ? 0 : static_cast<int>(at + 1);
}
