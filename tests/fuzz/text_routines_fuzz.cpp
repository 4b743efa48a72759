// CopyRange and FindFrom against plain std::string arithmetic, for any
// positions and any bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "text_routines.h"

namespace {
std::string ExpectedCopy(const std::string& text, int first, int last) {
  const std::int64_t from = std::max<std::int64_t>(first, 1);
  const std::int64_t to = std::min<std::int64_t>(last, static_cast<std::int64_t>(text.size()));
  if (to < from) return {};
  return text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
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
