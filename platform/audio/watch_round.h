// What the input watch decides, from what it sees: the round's verdict on a
// running stream, when a delivered block moves the round on, and the mark
// that tells a loss once and its end once. Kept apart from the driver, which
// acts on them, so that the limits, their units and the mark are tested
// without a sound server.
#pragma once

#include <chrono>
#include <optional>

// Where the input of an open stream stands.
enum class InputState {
  Live,    // a stream runs; it delivered within the quiet limit, or is new
  Quiet,   // a stream runs but has delivered nothing for the quiet limit, or
           // was opened again and has not delivered yet
  Closed,  // no stream: opened again at the retry interval
};

// The limits of one stream (steady clock, ns): its quiet limit, how long a
// new stream is given for its first input, and how long one may run silent
// before it is opened again.
struct WatchLimits {
  long long quietNs, firstInputNs, silentReopenNs;
};

// One round on a running stream, at nowNs: lastInputNs is when input last
// arrived (-1: none since the start), sinceNs when the stream started or
// went quiet, ended whether the sound library ended it.
struct WatchRound {
  InputState input;
  long long sinceNs;
  bool tellLost;                    // the loss is to be told now
  bool close;                       // the stream is of no more use: close it
  std::chrono::milliseconds next;   // the next round from now (when not closed)
};
WatchRound DecideWatchRound(InputState input, long long sinceNs, long long nowNs, long long lastInputNs, bool ended,
                            const WatchLimits& limits);

// After a delivered block, with the round due leftNs from now (active: one
// is set): the new delay, or none when the round set is near enough (from
// half the quiet limit to the limit away), so that the toolkit's timer is
// not remade at every block.
std::optional<std::chrono::milliseconds> MoveRoundAfterBlock(bool active, long long leftNs, long long quietNs);

// The loss is told once, and its end once, before the first block after it.
class LossMark {
 public:
  // True when the loss is to be told now.
  bool Lost() { return !told_ && (told_ = true); }
  // A block came: true when the loss's end is to be told first.
  bool Delivered() {
    const bool back = told_;
    told_ = false;
    return back;
  }

 private:
  bool told_ = false;
};
