/*
 * Turns a failed open into one line of text by picking a cause for the problem, adding the detail
 * where that case uses it, and putting the file's name in front.
 */
#include "sound_file_error.h"

#include "sound_file.h"

namespace {
// A reason from a library may end in a full stop or a newline; a line has one.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  // Breaks left inside become spaces one for one: "a\r\nb\n" gives "a", two spaces, "b".
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}
}  // namespace

std::string SoundFileError::Message() const {
  // With no default case, a new problem without its own case would leave this empty and the line
  // would end after the colon.
  std::string cause;
  switch (problem) {
    case SoundFileProblem::NotFound: cause = "no such file"; break;
    case SoundFileProblem::Folder: cause = "is a folder, not a sound file"; break;
    case SoundFileProblem::NotRegular: cause = "not a regular file (a device, a pipe or a socket)"; break;
    case SoundFileProblem::Unreadable: cause = "cannot be read: " + Trimmed(detail); break;
    case SoundFileProblem::NotSoundFile: cause = "not a sound file that libsndfile reads: " + Trimmed(detail); break;
    case SoundFileProblem::NoSamples: cause = "holds no samples"; break;
    case SoundFileProblem::UnusableRate:
      // A detail of "800000" reads "its sample rate, 800000 Hz, is not one the analysis can use (1
      // to 768000 Hz)".
      cause = detail.empty() ? "its header gives no usable sample rate or no channels (libsndfile: SF_INFO struct incomplete)"
                             : "its sample rate, " + detail + " Hz, is not one the analysis can use (1 to " +
                                   std::to_string(kHighestUsableRate) + " Hz)";
      break;
  }
  // A file name may itself hold line breaks, so it is trimmed too.
  return Trimmed(file) + ": " + cause;
}
