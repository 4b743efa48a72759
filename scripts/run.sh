#!/usr/bin/env bash
# Sets up, builds and starts Ormelin, with any arguments given (a sound file
# to play, say).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build/release" -DCMAKE_BUILD_TYPE=Release \
  -DORMELIN_BUILD_TESTS=OFF -DORMELIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$top/build/release" -j"$(nproc)" >/dev/null
exec "$top/build/release/ormelin" "$@"
