/*
 * Builds the property strings that name the recording stream and puts them in the environment.
 * Each builder writes the program's names with their values quoted, then appends the user's
 * trimmed text unquoted, as it is already in property syntax.
 */
#include "stream_name.h"

#include <cstdlib>
#include <string_view>

namespace {
// A string as PipeWire's and PulseAudio's property parsers read it.
std::string Quoted(const char* text) {
  // Quotes and backslashes get a backslash before them: a"b becomes "a\"b".
  std::string out = "\"";
  for (const char* c = text; *c; ++c) {
    if (*c == '"' || *c == '\\') out += '\\';
    out += *c;
  }
  return out + '"';
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}
}  // namespace

std::string PipeWireProperties(const RecordingStreamName& name, const char* users) {
  std::string out = "{ application.name = " + Quoted(name.application) +
                    " application.icon_name = " + Quoted(name.icon) + " media.name = " + Quoted(name.media);
  // The user's may be an object or its bare members.
  std::string_view theirs = Trimmed(users ? users : "");
  // Braces are taken off because the result adds its own: "{ a = 1 }" is appended as "a = 1". The
  // size test comes first, as front() needs a non-empty view.
  if (theirs.size() >= 2 && theirs.front() == '{' && theirs.back() == '}')
    theirs = Trimmed(theirs.substr(1, theirs.size() - 2));
  if (!theirs.empty()) out.append(" ").append(theirs);
  return out + " }";
}

std::string PulseProperties(const RecordingStreamName& name, const char* users) {
  std::string out = "application.name=" + Quoted(name.application) + " application.icon_name=" + Quoted(name.icon);
  const std::string_view theirs = Trimmed(users ? users : "");
  if (!theirs.empty()) out.append(" ").append(theirs);
  return out;
}

// Call once: a second call would read the first one's result as the user's properties.
void NameRecordingStream(const RecordingStreamName& name) {
  setenv("PIPEWIRE_PROPS", PipeWireProperties(name, std::getenv("PIPEWIRE_PROPS")).c_str(), 1);
  setenv("PULSE_PROP_OVERRIDE", PulseProperties(name, std::getenv("PULSE_PROP_OVERRIDE")).c_str(), 1);
}
