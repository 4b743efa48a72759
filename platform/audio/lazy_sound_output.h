// A sound output made only when a recording first plays: in live mode the
// program starts no output worker and does not quiet the sound libraries
// for an output that never opens.
#pragma once

#include <functional>
#include <memory>

#include "sound_output.h"

class LazySoundOutput final : public SoundOutput {
 public:
  explicit LazySoundOutput(std::function<std::unique_ptr<SoundOutput>()> make) : make_(std::move(make)) {}

  std::shared_ptr<PlaybackQueue> Open(std::uint32_t rate, bool wait) override {
    if (!made_) made_ = make_();
    return made_->Open(rate, wait);
  }
  std::shared_ptr<PlaybackQueue> Opened() override { return made_ ? made_->Opened() : nullptr; }
  void Close() override {
    if (made_) made_->Close();
  }
  // Whether the output was made (a recording has played).
  bool Made() const { return made_ != nullptr; }

 private:
  std::function<std::unique_ptr<SoundOutput>()> make_;
  std::unique_ptr<SoundOutput> made_;
};
