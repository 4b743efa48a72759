/*
 * Exports a recording as a waterfall image, CSV measures or both. ExportRecordingWaterfall opens
 * the sound, limits it to the asked span, checks sizes and names before the outputs are made, then
 * reads blocks in batches: workers analyse one while the main thread reads the next and writes the
 * one before. Rows go to ImagePages and whole blocks to RecordingMeasures. All outputs are flushed
 * before the first is put in place. When a recording ends before its header says and the image
 * cannot shrink, the pass runs once more with the rows found. ExportOutputs works out the output
 * names without writing anything.
 */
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
#include "analysis_batch.h"
#include "bmp_rows_file.h"
#include "image_pages.h"
#include "png_rows_file.h"
#include "colour_bar.h"
#include "recording_measures.h"
#include "progress_line.h"
#include "row_workers.h"
#include "sound_file.h"
#include "waterfall_row.h"

namespace {
constexpr std::uint32_t kWidth = kWaterfallRowColumns;
constexpr int kBatchBlocks = 256;  // blocks read, analysed and written together

int Fail(std::ostream& err, const std::string& message) {
  err << "ormelin: " << message << "\n";
  return 1;
}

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
    // Read back, since raising may have been refused and the check must use the limit in force.
    // With 1024 descriptors, 960 pages fit.
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  constexpr rlim_t kForTheRest = 64;  // the recording, the workers, the streams
  if (limit.rlim_cur == RLIM_INFINITY || pages + kForTheRest <= limit.rlim_cur) return true;
  why = std::to_string(pages) + " pages are more than can be made at once here (" +
        std::to_string(limit.rlim_cur - kForTheRest) + "): give --page a longer time";
  return false;
}

bool SameFile(const std::string& a, const std::string& b) {
  // Compares device and file number, so another spelling, a hard link or a symbolic link to the
  // recording is caught too. A name that does not exist yet fails stat and counts as different.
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
  // A dot in a folder's name is no extension: takes.png/out gives kNone.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return WaterfallImageKind::kNone;
  std::string extension = output.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "bmp") return WaterfallImageKind::kBmp;
  if (extension == "png") return WaterfallImageKind::kPng;
  return WaterfallImageKind::kNone;
}

namespace {
// The span's frames in the file: from its first frame to the one past its
// last, as far as the file's header says it goes.
struct Span {
  // end comes before first when --to precedes --from; RowsOf then counts no rows.
  std::int64_t first = 0, end = 0;
};
std::optional<Span> SpanOf(const RecordingWaterfallRequest& request, SoundFile& sound, std::string& why) {
  // Seconds become the nearest frame: 1.5 s at 48000 Hz is frame 72000.
  Span span{static_cast<std::int64_t>(std::llround(request.from * sound.Rate())), sound.Frames()};
  if (request.to) span.end = std::min(span.end, static_cast<std::int64_t>(std::llround(*request.to * sound.Rate())));
  if (span.first > 0 && span.first >= sound.Frames()) {
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(sound.Frames()) / sound.Rate());
    why = request.input + ": --from lies past its end (it holds " + seconds + " s)";
    return std::nullopt;
  }
  // Leaves sound at the span's first frame, where the callers' reading begins.
  if (span.first > 0 && !sound.Seek(span.first)) {
    why = request.input + ": cannot be read from --from on";
    return std::nullopt;
  }
  return span;
}

// The span's blocks, the last part block counted.
std::uint64_t RowsOf(const Span& span) {
  // Rounds up, so a part block gets its row: 2500 frames make (2500 + 1023) / 1024 = 3 rows, and 0
  // frames make none.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(span.end - span.first, 0) + kSoundFileBlock - 1) /
         kSoundFileBlock;
}

// A page's rows: its seconds in whole blocks, at least one; a page longer
// than the recording holds all of it. 0: no pages.
std::uint64_t PageRowsOf(double pageSeconds, std::uint32_t rate, std::uint64_t rows) {
  if (pageSeconds <= 0) return 0;
  // 10 s at 48000 Hz is 468.75 blocks, so 469 rows. rows must be at least 1, as clamp is undefined
  // with its upper bound below its lower; both callers turn away 0 first.
  return std::clamp<std::uint64_t>(static_cast<std::uint64_t>(std::llround(pageSeconds * rate / kSoundFileBlock)), 1,
                                   rows);
}

// Names of the outputs that are in place already, for an error among them.
std::string AlreadyInPlace(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return " (" + list + " already in place)";
}
}  // namespace

std::vector<std::string> ExportOutputs(const RecordingWaterfallRequest& request) {
  std::vector<std::string> names;
  for (const std::string* csv : {&request.spectrum, &request.peaks})
    if (!csv->empty()) names.push_back(*csv);
  if (request.output.empty()) return names;
  if (request.pageSeconds <= 0) {
    names.push_back(request.output);
    return names;
  }
  // The pages as the export would make them: from the span's rows.
  SoundFile::Opened opened = SoundFile::Open(request.input);
  if (std::holds_alternative<SoundFileError>(opened)) return {};
  SoundFile& sound = *std::get<std::unique_ptr<SoundFile>>(opened);
  std::string why;
  const std::optional<Span> span = SpanOf(request, sound, why);
  if (!span) return {};
  const std::uint64_t rows = RowsOf(*span);
  if (rows == 0 || rows > UINT32_MAX) return {};
  const std::uint64_t pageRows = PageRowsOf(request.pageSeconds, sound.Rate(), rows);
  // 1000 rows at 469 a page start pages at 0, 469 and 938: three names, the last for 62 rows. The
  // count rests on the header's length, so a recording that ends early may fill fewer.
  for (std::uint64_t page = 0; page * pageRows < rows; ++page)
    names.push_back(ImagePages::PageName(request.output, static_cast<std::uint32_t>(page + 1)));
  return names;
}

int ExportRecordingWaterfall(const RecordingWaterfallRequest& request, std::ostream& err) {
  const bool imageAsked = !request.output.empty();
  const bool png = WaterfallImageKindOf(request.output) == WaterfallImageKind::kPng;
  // A PNG says its height before its rows: when a recording proves shorter
  // than its header said (found only as it is read), it is made again with
  // the rows there are.
  std::optional<std::uint32_t> knownRows;
  std::string endedEarly;  // why the recording proved shorter, found on the first pass
  // hardware_concurrency may answer 0 when it cannot tell, and at least one worker is needed.
  const unsigned threads = request.threads ? request.threads : std::max(1u, std::thread::hardware_concurrency());
  float sensitivity = request.sensitivity;
  if (request.autoSensitivity && imageAsked) {
    // Opened for this search alone; the loop opens the file afresh, so its rows start at the
    // span's beginning. Done once, so a second pass keeps the same sensitivity.
    SoundFile::Opened opened = SoundFile::Open(request.input);
    if (auto* error = std::get_if<SoundFileError>(&opened)) return Fail(err, error->Message());
    SoundFile& sound = *std::get<std::unique_ptr<SoundFile>>(opened);
    std::string why;
    const std::optional<Span> span = SpanOf(request, sound, why);
    if (!span) return Fail(err, why);
    const int tenths = FindSensitivityTenths(sound, threads, span->end - span->first);
    // As --sensitivity takes the number: the tenths in extended precision.
    sensitivity = static_cast<float>(tenths / 10.0L);
    err << "ormelin: sensitivity " << tenths / 10 << "." << tenths % 10 << "\n";
  }
  // Runs twice at most: only a pass without knownRows can set it and go round again.
  for (;;) {
    SoundFile::Opened opened = SoundFile::Open(request.input);
    if (auto* error = std::get_if<SoundFileError>(&opened)) return Fail(err, error->Message());
    SoundFile& sound = *std::get<std::unique_ptr<SoundFile>>(opened);
    std::string error;
    const std::optional<Span> span = SpanOf(request, sound, error);
    if (!span) return Fail(err, error);

    const std::uint64_t planned = knownRows ? *knownRows : RowsOf(*span);
    if (planned == 0) return Fail(err, request.input + ": holds no samples");
    const std::uint64_t pageRows = PageRowsOf(request.pageSeconds, sound.Rate(), planned);
    // The format's limits hold for one file, so with pages the height of a page counts, not the
    // whole recording's.
    const std::uint64_t tallest = pageRows ? std::min(pageRows, planned) : planned;
    if (imageAsked && !png && BmpRowsFile::FileBytes(kWidth, tallest) > BmpRowsFile::kLargestFile)
      return Fail(err, TooLarge(request.input, tallest, sound.Rate()));
    if (imageAsked && (tallest > PngRowsFile::kTallest || planned > UINT32_MAX))
      return Fail(err, request.input + ": too long for one image; --page SECONDS makes pages");
    const auto rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(planned, UINT32_MAX));
    const ImagePages::Kind kind = png ? ImagePages::Kind::kPng : ImagePages::Kind::kBmp;
    std::optional<ImagePages> image;
    if (imageAsked) {
      image.emplace(request.output, kind, kWidth, rows, static_cast<std::uint32_t>(pageRows));
      // Every page's name is compared before the first row is written, as a rename onto the
      // recording would replace it.
      for (std::uint32_t page = 0; page < image->Pages(); ++page)
        if (SameFile(image->NameOf(page), request.input))
          return Fail(err, image->NameOf(page) + ": is the recording itself; writing the image would destroy it");
      if (std::string why; image->Pages() > 1 && !RoomForPages(image->Pages(), why)) return Fail(err, why);
      if (!pageRows && rows > kTallestForViewers && !knownRows)
        err << "ormelin: warning: " << request.output << ": " << rows
            << " rows, taller than many image viewers open (" << kTallestForViewers
            << "); --page SECONDS writes it in pages\n";
    }
    for (const std::string* csv : {&request.spectrum, &request.peaks})
      if (!csv->empty() && SameFile(*csv, request.input))
        return Fail(err, *csv + ": is the recording itself; writing the CSV would destroy it");
    RecordingMeasures measures;
    if (!measures.Open(request.spectrum, request.peaks, sound.Rate(), error)) return Fail(err, error);

    BlockAnalysis analysis;
    analysis.rows = imageAsked;
    analysis.magnitudes = measures.WantsMagnitudes();
    analysis.tones = measures.WantsTones();
    analysis.sensitivity = sensitivity;
    analysis.rate = sound.Rate();
    analysis.palette = WaterfallPaletteOfGradient();
    analysis.layout = ImagePages::LayoutOf(kind, kWidth);
    RowWorkers workers(threads);
    ProgressLine progress(err, request.progress, request.input);
    const std::uint32_t batchBlocks = std::min<std::uint32_t>(kBatchBlocks, rows);
    std::array<AnalysisBatch, 2> batches{AnalysisBatch(analysis, batchBlocks), AnalysisBatch(analysis, batchBlocks)};
    // What the main thread does with an analysed batch, in the file's order.
    const auto take = [&](const AnalysisBatch& batch) {
      if (image && !image->Write(batch.first, batch.count, batch.rows.data(), error)) return false;
      // A block with fewer samples from the file than a whole one still has its image row but is
      // not measured.
      for (std::uint32_t j = 0; j < batch.count && measures.Asked(); ++j)
        if (batch.fromFile[j] == kSoundFileBlock &&
            !measures.Take(span->first + static_cast<std::int64_t>(batch.first + j) * kSoundFileBlock,
                           analysis.magnitudes ? batch.MagnitudesOf(j) : nullptr,
                           analysis.tones ? batch.tones[j] : std::nullopt, error))
          return false;
      return true;
    };
    // While the workers analyse one batch, the next is read and the one
    // before written.
    AnalysisBatch* analysing = nullptr;
    std::uint32_t next = 0;
    bool failed = false;
    // With 600 rows the turns read 256, 256, 88 and 0. Turn 1 takes turn 0's batch before starting
    // its own, so turn 2 can refill that buffer; the empty turn takes the 88 rows and ends the
    // loop.
    for (std::size_t turn = 0;; ++turn) {
      AnalysisBatch& batch = batches[turn % 2];
      batch.first = next;
      batch.count = 0;
      while (batch.count < batchBlocks && next + batch.count < rows) {
        std::span<std::int16_t, kSoundFileBlock> block(batch.SamplesOf(batch.count), kSoundFileBlock);
        int n = sound.ReadBlock(block);
        if (n == 0) break;
        // A block that runs past the span's end keeps only the span's samples.
        const std::int64_t left = span->end - (span->first + static_cast<std::int64_t>(next + batch.count) * kSoundFileBlock);
        // In a span of 2500 frames from 0, block 2 has 2500 - 2048 = 452 left: the samples after
        // those are silenced and fromFile says 452, so the block is drawn but not measured. left
        // is reckoned in 64 bits, as frame numbers can outgrow 32.
        if (request.to && left < n) {
          n = static_cast<int>(std::max<std::int64_t>(left, 0));
          std::fill(block.begin() + n, block.end(), std::int16_t{0});
        }
        batch.fromFile[batch.count++] = n;
      }
      next += batch.count;
      if (analysing) {
        // take reads what the workers wrote, and they must be idle before the next batch is
        // started.
        workers.Wait();
        failed = !take(*analysing);
        analysing = nullptr;
        progress.Update(next - batch.count, rows);
      }
      if (failed || batch.count == 0) break;
      // The workers hold batch and analysis by reference, so neither may change until Wait; the
      // next turn fills the other buffer.
      workers.Start([&batch, &analysis](unsigned part, unsigned parts) { batch.Analyse(analysis, part, parts); });
      analysing = &batch;
    }
    if (analysing) workers.Wait();
    if (failed) return Fail(err, error);
    if (next == 0) return Fail(err, request.input + ": holds no samples");
    // Blocks counts whole blocks alone, so a recording of 1000 samples has a row yet nothing to
    // measure, and the run stops before any output is in place.
    if (measures.Asked() && measures.Blocks() == 0)
      return Fail(err, request.input + ": holds fewer than 1024 samples" +
                           (request.from > 0 || request.to ? std::string(" from --from to --to") : std::string()) +
                           ", not a whole block to measure");
    // Kept outside the loop, since a second pass plans fewer rows and may stop before the point
    // where the file breaks off.
    if (sound.EndedEarly()) endedEarly = sound.EndedEarlyReason();
    // With 1000 rows planned and 700 found, an image that cannot drop the missing ones sends the
    // loop round with knownRows 700. On that pass a further shortfall goes to ShrinkTo below
    // instead of another round.
    if (image && next < rows && !image->CanShrinkTo(next) && !knownRows) {
      knownRows = next;
      continue;  // the image and the CSVs discarded, made again
    }
    if (image && next < rows && !image->ShrinkTo(next, error)) return Fail(err, error);
    // Everything on the disk before anything is put in place.
    if ((image && !image->Flush(error)) || !measures.Flush(error)) return Fail(err, error);
    std::vector<std::string> inPlace;
    // The image goes first, so a failure here leaves both CSVs as they were; its error names the
    // pages in place itself.
    if (image) {
      if (!image->Commit(error)) return Fail(err, error);
      inPlace.push_back(image->Pages() > 1 ? image->NameOf(0) + " to " + image->NameOf(image->Pages() - 1)
                                           : image->NameOf(0));
    }
    // Commit adds each CSV as it is renamed, so the error lists the image and any CSV that got
    // there before the failure.
    if (!measures.Commit(error, inPlace)) return Fail(err, error + AlreadyInPlace(inPlace));
    // Said only once everything is in place, with the counts of the final pass.
    if (!endedEarly.empty()) {
      err << "ormelin: warning: " << request.input << ": " << endedEarly << "; ";
      if (image) err << "the image has the " << next << " rows that are there\n";
      else err << "the " << measures.Blocks() << " blocks that are there are measured\n";
    }
    return 0;
  }
}
