// CopyRange and FindFrom against plain std::string arithmetic, for any
// positions and any bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "text_routines.h"

namespace {
// Position by position, as the routine is defined. Positions before 0 or
// after the end add nothing, so the ends are first brought near the text.
std::string ExpectedCopy(const std::string& text, int first, int last) {
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  if (last < first) return {};
  const std::int64_t from = std::clamp<std::int64_t>(first, 0, length + 1);
  const std::int64_t to = std::clamp<std::int64_t>(last, 0, length + 1);
  std::string result;
  for (std::int64_t i = from; i <= to; ++i)
    if (i >= 1 && i <= length) result += text[static_cast<std::size_t>(i - 1)];
  return result;
}

int ExpectedFind(const std::string& text, const std::string& pattern, int start) {
  if (start >= static_cast<std::int64_t>(text.size())) return 0;
  if (pattern.empty()) return start;
  const auto at = text.find(pattern, static_cast<std::size_t>(std::max(start, 1) - 1));
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int first = input.ConsumeIntegral<int>();
  const int last = input.ConsumeIntegral<int>();
  const int start = input.ConsumeIntegral<int>();
  const std::string pattern = input.ConsumeRandomLengthString(16);
  const std::string text = input.ConsumeRemainingBytesAsString();
  if (CopyRange(text, first, last) != ExpectedCopy(text, first, last)) std::abort();
  if (FindFrom(text, pattern, start) != ExpectedFind(text, pattern, start)) std::abort();
  return 0;
}
