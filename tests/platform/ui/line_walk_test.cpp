// The column walk must give the pixels of the pixel walk, in its order,
// for every slope and direction.
#include "line_walk.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

TEST(LineWalk, ColumnsHoldThePixelsOfThePixelWalkInOrder) {
  for (int x0 : {-3, 0, 5})
    for (int y0 : {-7, 0, 4})
      for (int dx = -45; dx <= 45; ++dx)
        for (int dy = -140; dy <= 140; ++dy) {
          std::vector<std::pair<int, int>> pixels, columns;
          ForEachLinePixel(x0, y0, x0 + dx, y0 + dy, [&](int x, int y) { pixels.emplace_back(x, y); });
          ForEachLineColumn(x0, y0, x0 + dx, y0 + dy, [&](int x, int first, int last) {
            const int step = first <= last ? 1 : -1;
            for (int y = first;; y += step) {
              columns.emplace_back(x, y);
              if (y == last) break;
            }
          });
          ASSERT_EQ(columns, pixels) << "from " << x0 << "," << y0 << " by " << dx << "," << dy;
        }
}
