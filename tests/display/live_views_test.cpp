// One display tick: the oscilloscope, the bars and the waterfall row.
#include <QTest>
#include <random>

#include "display_fixture.h"
#include "malloc_counter.h"

namespace {
// Each test sets the program state that the display reads (MagBuf, BufferB, Sensitivity,
// WaterfallRow, Paused), runs a tick by hand and reads the pixels back. No block is delivered in
// between, so what was set is what gets drawn.
class LiveViewsTest : public FormTest {
 protected:
  void Tick() { Form1->Timer1Timer(nullptr); }
  // Read from the form's palette, since the colour of pixels no tick has drawn depends on the
  // style in use.
  TColor Background() const { return FromRgb(Form1->palette().color(QPalette::Window).rgb()); }
};

TEST_F(LiveViewsTest, SilenceIsAStraightLineOnRow65AndColumnZeroIsNeverTouched) {
  Tick();
  TPaintBox* scope = Form1->PaintBox2;
  EXPECT_EQ(ColumnsOf(scope, 65, clBlack, 457).size(), 456u);
  // With 456 black pixels and the first at column 1, the line must run unbroken to column 456.
  EXPECT_EQ(ColumnsOf(scope, 65, clBlack, 457).front(), 1);
  for (int x : {1, 2, 200, 456}) EXPECT_EQ(RowsOf(scope, x, clBlack, 0, 130), std::vector<int>{65}) << x;
  for (int x : {1, 300, 456}) EXPECT_EQ(RowsOf(scope, x, clGreen, 0, 130).size(), 129u) << x;
  for (int y = 0; y < 130; ++y) ASSERT_EQ(Pixel(scope, 0, y), Background()) << y;
  // The bars: green even columns with no bar, untouched odd ones.
  TPaintBox* bars = Form1->PaintBox1;
  for (int x = 2; x <= 456; x += 2) ASSERT_EQ(RowsOf(bars, x, clGreen, 0, 129).size(), 129u) << x;
  for (int x : {0, 1, 3, 455}) EXPECT_EQ(RowsOf(bars, x, Background(), 0, 129).size(), 129u) << x;
}

TEST_F(LiveViewsTest, SamplesPlotOnTheirRows) {
  // The rows agree with 65 - round(sample * 65 / 32768), halves going to even: 16384 scales to
  // 32.5, rounds to 32 and lands on row 33. -32516 rounds to -65, which would be row 130, below
  // the last row; -1 in the table means no black pixel is expected.
  const std::vector<std::pair<std::int16_t, int>> table = {
      {32767, 0}, {32516, 0}, {32515, 1}, {0, 65}, {16384, 33}, {-16384, 97}, {-32515, 129}, {-32516, -1}, {-32768, -1}};
  for (const auto& [sample, row] : table) {
    SCOPED_TRACE(sample);
    std::fill(BufferB, BufferB + kBufferRoom, sample);
    Tick();
    const std::vector<int> expected = row < 0 ? std::vector<int>{} : std::vector<int>{row};
    for (int x : {1, 100, 456}) EXPECT_EQ(RowsOf(Form1->PaintBox2, x, clBlack, 0, 130), expected) << x;
  }
}

TEST_F(LiveViewsTest, BarHeightsAreTheRoundedMagnitudeStandingOnRow125) {
  // Halves round to even, so 0.5 gives 0 while 1.5 and 2.5 both give 2. Heights stop at 126, which
  // fills rows 0 to 125, and a negative magnitude draws no bar.
  const std::vector<std::pair<float, int>> table = {{0.4f, 0}, {0.5f, 0}, {1.5f, 2}, {2.5f, 2},
                                                    {125.6f, 126}, {300.0f, 126}, {-3.0f, 0}};
  for (std::size_t i = 0; i < table.size(); ++i) MagBuf[i + 1] = table[i].first;
  Tick();
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Bin k has its bar in column 2k, and the odd column after it stays undrawn.
    const int x = 2 * static_cast<int>(i + 1), height = table[i].second;
    SCOPED_TRACE(table[i].first);
    std::vector<int> rows;
    for (int y = 126 - height; y <= 125; ++y) rows.push_back(y);
    if (height == 0) rows.clear();
    EXPECT_EQ(RowsOf(Form1->PaintBox1, x, clBlack, 0, 129), rows);
    EXPECT_EQ(RowsOf(Form1->PaintBox1, x, clGreen, 0, 129).size(), static_cast<std::size_t>(129 - height));
    EXPECT_EQ(RowsOf(Form1->PaintBox1, x + 1, Background(), 0, 129).size(), 129u);
  }
}

TEST_F(LiveViewsTest, WaterfallIndexFollowsTheLogOfTheScaledMagnitude) {
  Sensitivity = 1.0f;
  // a = MagBuf * 1 + 0.001 around the steps of the colour scale.
  const std::vector<std::pair<double, int>> table = {
      {0.0, 0}, {0.5, 0}, {1.0, 0}, {1.0122, 0}, {1.0124, 1}, {22.3, 127}, {22.6, 128},
      {493.6, 254}, {493.65, 255}, {505.8, 255}, {5000, 255}};
  // The tick adds 0.001 before the logarithm, so it is taken off here to make the table's values
  // the ones that are looked up.
  for (std::size_t i = 0; i < table.size(); ++i) MagBuf[i + 1] = static_cast<float>(table[i].first - 0.001);
  const int row = WaterfallRow;
  Tick();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const int k = static_cast<int>(i + 1);
    SCOPED_TRACE(table[i].first);
    // A bin covers two waterfall columns, 2k - 1 and 2k. The eleven bins end at column 22, well
    // before the first grid column at 85, so no grey hides a colour.
    EXPECT_EQ(Pixel(Form1->imgFFT, 2 * k - 1, row), WaterfallPalette[table[i].second]);
    EXPECT_EQ(Pixel(Form1->imgFFT, 2 * k, row), WaterfallPalette[table[i].second]);
  }
}

TEST_F(LiveViewsTest, SensitivityScalesTheWaterfallOnly) {
  MagBuf[20] = 100.0f;
  Sensitivity = 0.1f;
  Tick();
  const TColor low = Pixel(Form1->imgFFT, 40, 0);
  Sensitivity = 2.0f;
  Tick();
  EXPECT_NE(Pixel(Form1->imgFFT, 40, 1), low);
  // 100 * 2 + 0.001 = 200.001, whose logarithm 2.301 times 94.49 is about 217.4, so entry 217.
  EXPECT_EQ(WaterfallPalette[static_cast<int>(std::nearbyint(std::log10(200.001L) * 94.4904022216796875L))],
            Pixel(Form1->imgFFT, 40, 1));
  // The bar is still 100 rows high under a sensitivity of 2: it takes the magnitude unscaled.
  EXPECT_EQ(RowsOf(Form1->PaintBox1, 40, clBlack, 0, 129).size(), 100u);
}

TEST_F(LiveViewsTest, RowIsWrittenGriddedAndTheMarkerGoesOnTheNextRow) {
  struct Case {
    const char* rate;
    std::vector<int> grid;  // grey on the written row; column 0 is white
  };
  const std::vector<Case> table = {
      {"6000", {85, 171, 256}},
      // 16 i / 3 for i = 1 to 28: the last grid column, 7000 Hz, at 149.
      {"96000", {5, 11, 16, 21, 27, 32, 37, 43, 48, 53, 59, 64, 69, 75, 80, 85, 91, 96, 101, 107, 112, 117, 123, 128,
                 133, 139, 144, 149}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.rate);
    Form1->cmBoxRate->setEditText(c.rate);
    std::fill(MagBuf + 1, MagBuf + 512, 0.0f);
    WaterfallRow = 0;
    Tick();
    // Silence: black bins, grey grid columns, white column 0.
    EXPECT_EQ(ColumnsOf(Form1->imgFFT, 0, kGrey, 297), c.grid);
    EXPECT_EQ(Pixel(Form1->imgFFT, 0, 0), clWhite);
    // Of the 297 columns, one is white and the grid's are grey; all the rest must be black.
    EXPECT_EQ(ColumnsOf(Form1->imgFFT, 0, clBlack, 297).size(), 296u - c.grid.size());
    EXPECT_EQ(WaterfallRow, 1);
    // The marker is a full white row, grid columns included, and the next tick writes over it.
    EXPECT_EQ(ColumnsOf(Form1->imgFFT, 1, clWhite, 297).size(), 297u);
  }
}

TEST_F(LiveViewsTest, WrapsFromRow228ToZeroAndEveryWrittenRowIsWhiteInColumnZero) {
  // The fixed seed gives the same magnitudes on every run, and a range up to 600 reaches past the
  // top of the colour scale.
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> mag(0.0f, 600.0f);
  for (int t = 0; t < 229; ++t) {
    for (int k = 1; k <= 511; ++k) MagBuf[k] = mag(gen);
    Tick();
  }
  // 229 ticks from row 0 write rows 0 to 228 once each, so the marker is back on row 0, over the
  // oldest row.
  EXPECT_EQ(WaterfallRow, 0);
  EXPECT_EQ(ColumnsOf(Form1->imgFFT, 0, clWhite, 297).size(), 297u);  // the marker
  for (int y = 0; y < 229; ++y) ASSERT_EQ(Pixel(Form1->imgFFT, 0, y), clWhite) << y;
  WaterfallRow = 228;
  Tick();
  EXPECT_EQ(WaterfallRow, 0);
  // The row just written must hold data, not the marker, which has gone on to row 0.
  EXPECT_NE(ColumnsOf(Form1->imgFFT, 228, clWhite, 297).size(), 297u);
}

TEST_F(LiveViewsTest, PauseFreezesTheWaterfallWhileScopeAndBarsGoOn) {
  MagBuf[10] = 50.0f;
  Tick();
  Paused = true;
  // A deep copy, so that drawing on the bitmap later cannot alter the reference too.
  const QImage frozen = Form1->imgFFT->Bitmap().copy();
  const int row = WaterfallRow;
  for (int t = 0; t < 5; ++t) {
    std::fill(BufferB, BufferB + kBufferRoom, static_cast<std::int16_t>(t * 5000));
    MagBuf[10] = 10.0f * t;
    Tick();
    EXPECT_EQ(Form1->imgFFT->Bitmap(), frozen);
    EXPECT_EQ(WaterfallRow, row);
    // A constant block is a flat line, so a column holds one black pixel wherever the line lies;
    // the bar below grows by 10 rows a tick.
    EXPECT_EQ(RowsOf(Form1->PaintBox2, 50, clBlack, 0, 130).size(), 1u);
    EXPECT_EQ(RowsOf(Form1->PaintBox1, 20, clBlack, 0, 129).size(), static_cast<std::size_t>(10 * t));
  }
  // The canvas keeps its pen between ticks, and paused ticks must leave its colour as the last
  // running tick set it.
  EXPECT_EQ(Form1->imgFFT->Canvas()->Pen.Color, clWhite);
  Paused = false;
  Tick();
  EXPECT_EQ(WaterfallRow, row + 1);
}

TEST_F(LiveViewsTest, TickAllocatesNothing) {
  if (!MallocCountingAvailable()) GTEST_SKIP() << "allocation counting is off in sanitizer builds";
  for (int k = 1; k <= 511; ++k) MagBuf[k] = static_cast<float>(k);
  // This tick runs before the counter exists, so anything set up once on first drawing is not
  // counted.
  Tick();
  MallocCounter counter;
  for (int t = 0; t < 20; ++t) Tick();
  // The paused path is counted too, in the same total.
  Paused = true;
  Tick();
  EXPECT_EQ(counter.Count(), 0u);
}
}  // namespace
