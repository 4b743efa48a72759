#include "recording_waterfall.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "auto_sensitivity.h"
#include "block_spectrum.h"
#include "bmp_rows_file.h"
#include "image_pages.h"
#include "png_rows_file.h"
#include "colour_bar.h"
#include "progress_line.h"
#include "row_workers.h"
#include "sound_file.h"
#include "waterfall_row.h"

namespace {
constexpr std::uint32_t kWidth = kWaterfallRowColumns;
constexpr int kBatchBlocks = 256;  // blocks read, coloured and written together

int Fail(std::ostream& err, const std::string& message) {
  err << "ormelin: " << message << "\n";
  return 1;
}

struct Colouring {
  float sens;
  std::uint32_t rate;
  std::array<TColor, 256> palette;
};

// One block's row, laid out as the image file wants it.
void BlockRow(const std::int16_t* samples, const Colouring& colouring, const RowLayout& layout, std::uint8_t* out) {
  std::array<float, kSpectrumBlock> re, im;
  std::array<float, kSpectrumBins + 1> magnitudes;
  BlockSpectrum(samples, re.data(), im.data(), magnitudes.data());
  std::array<TColor, kWaterfallRowColumns> row;
  row[0] = clWhite;  // as the marker line leaves column 0 in the view
  ColourWaterfallRow(magnitudes.data(), colouring.sens, colouring.palette.data(), colouring.rate, kEveryGridLine,
                     row);
  std::uint8_t* const start = out;
  for (TColor colour : row) {
    const auto r = static_cast<std::uint8_t>(GetRValue(colour)), g = static_cast<std::uint8_t>(GetGValue(colour)),
               b = static_cast<std::uint8_t>(GetBValue(colour));
    *out++ = layout.bgr ? b : r;
    *out++ = g;
    *out++ = layout.bgr ? r : b;
  }
  std::fill(out, start + layout.stride, std::uint8_t{0});
}

struct Batch {
  std::vector<std::int16_t> samples;
  std::vector<std::uint8_t> rows;
  std::uint32_t first = 0, count = 0;

  // Room for at most blocks (a short recording takes no more than it needs:
  // a batch of many files makes many).
  Batch(const RowLayout& layout, std::uint32_t blocks)
      : samples(static_cast<std::size_t>(blocks) * kSoundFileBlock), rows(static_cast<std::size_t>(blocks) * layout.stride) {}
  // The rows in the file's order.
  void Colour(const Colouring& colouring, const RowLayout& layout, unsigned part, unsigned parts) {
    for (std::uint32_t j = count * part / parts; j < count * (part + 1) / parts; ++j)
      BlockRow(samples.data() + static_cast<std::size_t>(j) * kSoundFileBlock, colouring, layout,
               rows.data() + static_cast<std::size_t>(layout.bottomUp ? count - 1 - j : j) * layout.stride);
  }
};

// Taller than this, many image viewers give up on an image.
constexpr std::uint32_t kTallestForViewers = 32768;

// Every page waits open, unnamed, until all are made: the descriptors the
// process may hold are raised to what the system allows, and a number of
// pages beyond that is refused.
bool RoomForPages(std::uint32_t pages, std::string& why) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return true;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  constexpr rlim_t kForTheRest = 64;  // the recording, the workers, the streams
  if (limit.rlim_cur == RLIM_INFINITY || pages + kForTheRest <= limit.rlim_cur) return true;
  why = std::to_string(pages) + " pages are more than can be made at once here (" +
        std::to_string(limit.rlim_cur - kForTheRest) + "): give --page a longer time";
  return false;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string TooLarge(const std::string& input, std::uint64_t rows, std::uint32_t rate) {
  const std::uint64_t most = (BmpRowsFile::kLargestFile - BmpRowsFile::kHeaderBytes) / BmpRowsFile::Stride(kWidth);
  const double hours = static_cast<double>(most) * kSoundFileBlock / rate / 3600.0;
  char length[64];
  std::snprintf(length, sizeof length, "%.1f hours", hours);
  return input + ": its waterfall of " + std::to_string(rows) + " rows would take " +
         std::to_string(BmpRowsFile::FileBytes(kWidth, rows)) + " bytes, above the BMP format's limit of " +
         std::to_string(BmpRowsFile::kLargestFile) + " bytes (4 GiB): at most " + std::to_string(most) +
         " rows, " + length + " at " + std::to_string(rate) + " Hz";
}
}  // namespace

WaterfallImageKind WaterfallImageKindOf(const std::string& output) {
  const std::size_t slash = output.rfind('/'), dot = output.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return WaterfallImageKind::kNone;
  std::string extension = output.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "bmp") return WaterfallImageKind::kBmp;
  if (extension == "png") return WaterfallImageKind::kPng;
  return WaterfallImageKind::kNone;
}

int ExportRecordingWaterfall(const RecordingWaterfallRequest& request, std::ostream& err) {
  const bool png = WaterfallImageKindOf(request.output) == WaterfallImageKind::kPng;
  // A PNG says its height before its rows: when a recording proves shorter
  // than its header said (found only as it is read), it is made again with
  // the rows there are.
  std::optional<std::uint32_t> knownRows;
  std::string endedEarly;  // why the recording proved shorter, found on the first pass
  const unsigned threads = request.threads ? request.threads : std::max(1u, std::thread::hardware_concurrency());
  float sensitivity = request.sensitivity;
  if (request.autoSensitivity) {
    SoundFile::Opened opened = SoundFile::Open(request.input);
    if (auto* error = std::get_if<SoundFileError>(&opened)) return Fail(err, error->Message());
    const int tenths = FindSensitivityTenths(*std::get<std::unique_ptr<SoundFile>>(opened), threads);
    // As --sensitivity takes the number: the tenths in extended precision.
    sensitivity = static_cast<float>(tenths / 10.0L);
    err << "ormelin: sensitivity " << tenths / 10 << "." << tenths % 10 << "\n";
  }
  for (;;) {
    SoundFile::Opened opened = SoundFile::Open(request.input);
    if (auto* error = std::get_if<SoundFileError>(&opened)) return Fail(err, error->Message());
    SoundFile& sound = *std::get<std::unique_ptr<SoundFile>>(opened);

    const std::uint64_t planned =
        knownRows ? *knownRows : (static_cast<std::uint64_t>(sound.Frames()) + kSoundFileBlock - 1) / kSoundFileBlock;
    if (planned == 0) return Fail(err, request.input + ": holds no samples");
    // A page's rows: its seconds in whole blocks, at least one; a page
    // longer than the recording holds all of it.
    const std::uint64_t pageRows =
        request.pageSeconds > 0
            ? std::clamp<std::uint64_t>(
                  static_cast<std::uint64_t>(std::llround(request.pageSeconds * sound.Rate() / kSoundFileBlock)), 1,
                  planned)
            : 0;
    const std::uint64_t tallest = pageRows ? std::min(pageRows, planned) : planned;
    if (!png && BmpRowsFile::FileBytes(kWidth, tallest) > BmpRowsFile::kLargestFile)
      return Fail(err, TooLarge(request.input, tallest, sound.Rate()));
    if (tallest > PngRowsFile::kTallest || planned > UINT32_MAX)
      return Fail(err, request.input + ": too long for one image; --page SECONDS makes pages");
    const auto rows = static_cast<std::uint32_t>(planned);
    ImagePages image(request.output, png ? ImagePages::Kind::kPng : ImagePages::Kind::kBmp, kWidth, rows,
                     static_cast<std::uint32_t>(pageRows));
    for (std::uint32_t page = 0; page < image.Pages(); ++page)
      if (SameFile(image.NameOf(page), request.input))
        return Fail(err, image.NameOf(page) + ": is the recording itself; writing the image would destroy it");
    if (std::string why; image.Pages() > 1 && !RoomForPages(image.Pages(), why)) return Fail(err, why);
    if (!pageRows && rows > kTallestForViewers && !knownRows)
      err << "ormelin: warning: " << request.output << ": " << rows << " rows, taller than many image viewers open ("
          << kTallestForViewers << "); --page SECONDS writes it in pages\n";
    const RowLayout layout = ImagePages::LayoutOf(png ? ImagePages::Kind::kPng : ImagePages::Kind::kBmp, kWidth);
    std::string error;

    const Colouring colouring{sensitivity, sound.Rate(), WaterfallPaletteOfGradient()};
    RowWorkers workers(threads);
    ProgressLine progress(err, request.progress, request.input);
    const std::uint32_t batchBlocks = std::min<std::uint32_t>(kBatchBlocks, rows);
    std::array<Batch, 2> batches{Batch(layout, batchBlocks), Batch(layout, batchBlocks)};
    // While the workers colour one batch, the next is read and the one
    // before written.
    Batch* colouring_ = nullptr;
    std::uint32_t next = 0;
    bool failed = false;
    for (std::size_t turn = 0;; ++turn) {
      Batch& batch = batches[turn % 2];
      batch.first = next;
      batch.count = 0;
      while (batch.count < batchBlocks && next + batch.count < rows) {
        std::span<std::int16_t, kSoundFileBlock> block(batch.samples.data() + batch.count * kSoundFileBlock,
                                                       kSoundFileBlock);
        if (sound.ReadBlock(block) == 0) break;
        ++batch.count;
      }
      next += batch.count;
      if (colouring_) {
        workers.Wait();
        failed = !image.Write(colouring_->first, colouring_->count, colouring_->rows.data(), error);
        colouring_ = nullptr;
        progress.Update(next - batch.count, rows);
      }
      if (failed || batch.count == 0) break;
      workers.Start([&batch, &colouring, &layout](unsigned part, unsigned parts) {
        batch.Colour(colouring, layout, part, parts);
      });
      colouring_ = &batch;
    }
    if (colouring_) workers.Wait();
    if (failed) return Fail(err, error);
    if (next == 0) return Fail(err, request.input + ": holds no samples");
    if (sound.EndedEarly()) endedEarly = sound.EndedEarlyReason();
    if (next < rows && !image.CanShrinkTo(next) && !knownRows) {
      knownRows = next;
      continue;  // the image discarded, made again
    }
    if (next < rows && !image.ShrinkTo(next, error)) return Fail(err, error);
    if (!image.Commit(error)) return Fail(err, error);
    if (!endedEarly.empty())
      err << "ormelin: warning: " << request.input << ": " << endedEarly << "; the image has the " << next
          << " rows that are there\n";
    return 0;
  }
}
