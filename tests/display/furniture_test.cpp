// The furniture: the cleared waterfall with its grid, the time ticks, the
// frequency scale, the colour bar and the palette.
#include <QTest>
#include <cmath>

#include "display_fixture.h"

namespace {
class FurnitureTest : public FormTest {
 protected:
  void SetRate(const char* rate) { Form1->cmBoxRate->setEditText(rate); }
};

std::vector<int> GridColumns(int rate) {
  std::vector<int> cols;
  for (int i = 0; i <= 28; ++i) {
    const long double x = static_cast<long double>(i * 512000) / rate;
    if (x < 296.5L) cols.push_back(static_cast<int>(std::nearbyint(x)));
  }
  return cols;
}

TEST_F(FurnitureTest, WaterfallIsBlackWithGreyGridColumnsAndNoFrameOnTheFirstRun) {
  struct Case {
    const char* rate;
    std::vector<int> columns;
  };
  const std::vector<Case> table = {
      {"6000", {0, 85, 171, 256}},
      {"48000", {0, 11, 21, 32, 43, 53, 64, 75, 85, 96, 107, 117, 128, 139, 149, 160, 171, 181, 192, 203, 213, 224,
                 235, 245, 256, 267, 277, 288}},
      // Column i at i * 500 * 1024 / 96000 = 16 i / 3: all 29, up to 7000 Hz at 149.
      {"96000", {0, 5, 11, 16, 21, 27, 32, 37, 43, 48, 53, 59, 64, 69, 75, 80, 85, 91, 96, 101, 107, 112, 117, 123,
                 128, 133, 139, 144, 149}},
      // Column i at 31.25 i: the ties 62.5 (i = 2) and 187.5 (i = 6) go to the even neighbour.
      {"16384", {0, 31, 62, 94, 125, 156, 188, 219, 250, 281}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.rate);
    TearDown();
    ResetProgramState();
    CreateForm(c.rate);
    EXPECT_EQ(GridColumns(std::stoi(c.rate)), c.columns);
    for (int y : {0, 1, 100, 228}) {
      EXPECT_EQ(ColumnsOf(Form1->imgFFT, y, kGrey, 297), c.columns) << "row " << y;
      EXPECT_EQ(ColumnsOf(Form1->imgFFT, y, clBlack, 297).size(), 297 - c.columns.size()) << "row " << y;
    }
  }
}

TEST_F(FurnitureTest, RerunAfterATickLeavesAWhiteFrameThatTheGridDoesNotChange) {
  Form1->Timer1Timer(nullptr);
  Form1->cmBoxRateChange(nullptr);  // the rerun, at the same rate
  for (int x : {0, 1, 150, 296}) {
    EXPECT_EQ(Pixel(Form1->imgFFT, x, 0), clWhite) << x;
    EXPECT_EQ(Pixel(Form1->imgFFT, x, 228), clWhite) << x;
  }
  for (int y : {0, 1, 120, 228}) {
    EXPECT_EQ(Pixel(Form1->imgFFT, 0, y), clWhite) << y;
    EXPECT_EQ(Pixel(Form1->imgFFT, 296, y), clWhite) << y;
  }
  EXPECT_EQ(RowsOf(Form1->imgFFT, 85, kGrey, 0, 229).size(), 227u);
  EXPECT_EQ(Pixel(Form1->imgFFT, 85, 0), clWhite);
  EXPECT_EQ(Pixel(Form1->imgFFT, 84, 1), clBlack);
}

// At 2000 all 101 ticks fall inside the strip: tick i on the exact row
// i * 2000 / 1024 = i * 125 / 64, rounded; the two ties, 62.5 (tick 32) and
// 187.5 (tick 96), go up, because q = 0.512 rounds down in extended
// precision and so i / q lies just above the half. The last tick is row 195.
std::vector<int> RowsAt2000() {
  std::vector<int> rows;
  for (int i = 0; i <= 100; ++i) rows.push_back(static_cast<int>(std::floor(i * 125 / 64.0 + 0.5)));
  return rows;
}

TEST_F(FurnitureTest, TimeTicksMarkEachSecondIncludingTheHalfWayRows) {
  struct Case {
    const char* rate;
    std::vector<int> rows;
  };
  const std::vector<Case> table = {
      {"6000", {0, 6, 12, 18, 23, 29, 35, 41, 47, 53, 59, 64, 70, 76, 82, 88, 94, 100, 105, 111, 117, 123, 129, 135,
                141, 146, 152, 158, 164, 170, 176, 182, 187, 193, 199, 205, 211, 217, 223}},
      {"48000", {0, 47, 94, 141, 187}},
      {"32000", {0, 31, 63, 94, 125, 156, 188, 219}},
      {"8", {0, 1}},
      {"2000", RowsAt2000()},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.rate);
    SetRate(c.rate);
    for (int x = 4; x < 8; ++x) EXPECT_EQ(RowsOf(Form1->imgScaleY, x, clBlack, 0, 229), c.rows) << x;
    for (int x = 0; x < 4; ++x) EXPECT_TRUE(RowsOf(Form1->imgScaleY, x, clBlack, 0, 229).empty()) << x;
    EXPECT_EQ(Form1->imgScaleY->Bitmap().size(), QSize(8, 229));
  }
}

TEST_F(FurnitureTest, ScaleHasShortTicksEvery250HzAndLabelledTicksWithTheirLabels) {
  struct Case {
    const char* rate;
    std::vector<int> shortColumns;                      // strip columns of the short ticks
    std::vector<std::pair<int, const char*>> labelled;  // tick column, label
    std::vector<int> grid;
  };
  const std::vector<Case> table = {
      {"6000", {8, 93, 179, 264}, {{8, "0"}, {93, "250"}, {179, "500"}, {264, "750"}}, {0, 85, 171, 256}},
      {"48000", {8, 19, 29, 40, 51, 61, 72, 83, 93, 104, 115, 125, 136, 147, 157, 168, 179, 189, 200, 211, 221, 232, 243,
                 253, 264, 275, 285, 296},
       {{8, "0"}, {51, "1000"}, {93, "2000"}, {136, "3000"}, {179, "4000"}, {221, "5000"}, {264, "6000"}},
       GridColumns(48000)},
      {"22050", {}, {{8, "0"}, {54, "500"}, {101, "1000"}, {147, "1500"}, {194, "2000"}, {240, "2500"}, {287, "3000"}},
       GridColumns(22050)},
      {"8", {8}, {{8, "0"}}, {0}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.rate);
    SetRate(c.rate);
    TImage* scale = Form1->imgScale;
    EXPECT_EQ(scale->Bitmap().size(), QSize(305, 17));
    // Row 0 and 1 hold exactly the short ticks (no label reaches them).
    std::vector<int> expectedShort = c.shortColumns;
    if (expectedShort.empty())
      for (int x : c.grid) expectedShort.push_back(x + 8);
    for (int y : {0, 1}) EXPECT_EQ(ColumnsOf(scale, y, clBlack, 305), expectedShort) << "row " << y;
    // Rows 2 and 3 hold exactly the labelled ticks.
    std::vector<int> labelled;
    for (const auto& [x, text] : c.labelled) labelled.push_back(x);
    for (int y : {2, 3}) EXPECT_EQ(ColumnsOf(scale, y, clBlack, 305), labelled) << "row " << y;
    // Each label is drawn from (x + 4, 4), on white.
    for (const auto& [x, text] : c.labelled) {
      int ink = 0;
      for (int col = x - 4; col < x + 4 + 6 * static_cast<int>(strlen(text)); ++col)
        ink += static_cast<int>(RowsOf(scale, col, clBlack, 4, 17).size());
      EXPECT_GT(ink, 4) << text;
    }
    EXPECT_TRUE(ColumnsOf(scale, 16, clBlack, 2).empty());
  }
}

TEST_F(FurnitureTest, AtTheLowestRatesOnlyColumnZeroAndTheFirstTickRemain) {
  SetRate("8");
  EXPECT_EQ(ColumnsOf(Form1->imgFFT, 50, kGrey, 297), std::vector<int>{0});
}

TEST_F(FurnitureTest, LabelSpacingSwitchesAt20000And30000) {
  struct Case {
    const char* rate;
    int secondLabelColumn;  // strip column of labelled tick 1
  };
  // 250 Hz, 500 Hz and 1000 Hz spacing put tick 1 at 250, 500 or 1000 Hz.
  for (const Case& c : std::vector<Case>{{"16000", 8 + 32}, {"20000", 8 + 51}, {"22050", 8 + 46},
                                         {"30000", 8 + 68}, {"32000", 8 + 64}}) {
    SCOPED_TRACE(c.rate);
    SetRate(c.rate);
    const std::vector<int> cols = ColumnsOf(Form1->imgScale, 3, clBlack, 305);
    ASSERT_GE(cols.size(), 2u);
    EXPECT_EQ(cols[1], c.secondLabelColumn);
  }
}

TEST_F(FurnitureTest, ColourBarRowsAndPaletteEntries) {
  const std::vector<std::pair<int, TColor>> rows = {
      {254, RGB(21, 9, 194)},   {248, RGB(26, 26, 181)}, {220, RGB(48, 108, 119)}, {213, RGB(53, 128, 103)},
      {192, RGB(70, 189, 57)},  {171, RGB(87, 250, 10)}, {170, RGB(87, 250, 10)},  {85, RGB(255, 255, 0)},
      {84, RGB(255, 252, 0)},   {1, RGB(255, 35, 32)},   {0, RGB(255, 32, 32)},
      // Inside segment 2, row 170 - j after j steps: green 250 + j * 5/85 is
      // 254.47, 253.47 and 252.47 for rows 94, 111 and 128, just under the
      // half; red 87 + j * 168/85 and blue 10 - j * 10/85 give the rest.
      {94, RGB(237, 254, 1)},   {111, RGB(204, 253, 3)}, {128, RGB(170, 252, 5)},
  };
  for (const auto& [row, colour] : rows)
    for (int c = 0; c < 20; ++c) ASSERT_EQ(Pixel(Form1->imgBar, c, row), colour) << "row " << row << " column " << c;
  EXPECT_EQ(Form1->imgBar->Bitmap().size(), QSize(20, 255));

  const std::vector<std::pair<int, TColor>> entries = {
      {0, clBlack}, {1, RGB(21, 9, 194)}, {84, RGB(87, 250, 10)}, {85, RGB(87, 250, 10)},
      {170, RGB(255, 255, 0)}, {255, RGB(255, 32, 32)}};
  for (const auto& [index, colour] : entries) EXPECT_EQ(WaterfallPalette[index], colour) << index;
  for (int i = 1; i < 256; ++i) ASSERT_EQ(WaterfallPalette[i], Pixel(Form1->imgBar, 1, 255 - i)) << i;
}

TEST(BrightenGridPixel, RaisesEachChannelBy128UpTo255) {
  QImage image(1, 1, QImage::Format_RGB32);
  TCanvas canvas;
  canvas.Bind(&image);
  const std::vector<std::pair<TColor, TColor>> table = {
      {clBlack, RGB(128, 128, 128)}, {RGB(200, 100, 50), RGB(255, 228, 178)}, {clWhite, clWhite},
      {RGB(255, 0, 0), RGB(255, 128, 128)}};
  for (const auto& [before, after] : table) {
    canvas.SetPixel(0, 0, before);
    BrightenGridPixel(&canvas, 0, 0);
    EXPECT_EQ(canvas.GetPixel(0, 0), after) << std::hex << before;
  }
  BrightenGridPixel(&canvas, 5, 5);  // outside: no effect, no fault
}
}  // namespace
