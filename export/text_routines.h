// Two small text routines; positions count characters (bytes) from 1.
#pragma once

#include <string>

// The characters of text from position first to last inclusive, stopping at
// the end of text; empty when last is before first.
std::string CopyRange(const std::string& text, int first, int last);

// Position of the first occurrence of pattern that begins at or after start,
// or 0. A start at or beyond the length of text finds nothing.
int FindFrom(const std::string& text, const std::string& pattern, int start);
