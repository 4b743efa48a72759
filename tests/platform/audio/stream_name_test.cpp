// The recording stream's names for both sound libraries, with whatever the
// user has set there kept and winning (for both, the last of a key counts).
#include "stream_name.h"

#include <gtest/gtest.h>

namespace {
const RecordingStreamName kName{"Ormelin", "ormelin", "Sound \"in\" \\ out"};
constexpr const char* kOurs =
    "application.name = \"Ormelin\" application.icon_name = \"ormelin\" media.name = \"Sound \\\"in\\\" \\\\ out\"";

TEST(StreamName, TheUsersPropertiesFollowTheProgramsNames) {
  struct Case {
    const char* users;
    std::string pipewire;
  };
  const Case cases[] = {
      {nullptr, std::string("{ ") + kOurs + " }"},
      {"", std::string("{ ") + kOurs + " }"},
      {"  { node.latency = 512/48000 }  ", std::string("{ ") + kOurs + " node.latency = 512/48000 }"},
      {"{application.name=Mine}", std::string("{ ") + kOurs + " application.name=Mine }"},
      {"node.latency=256/48000 media.role=Music", std::string("{ ") + kOurs + " node.latency=256/48000 media.role=Music }"},
      {"{ }", std::string("{ ") + kOurs + " }"},
  };
  for (const Case& c : cases) EXPECT_EQ(PipeWireProperties(kName, c.users), c.pipewire) << (c.users ? c.users : "unset");

  const std::string pulse = "application.name=\"Ormelin\" application.icon_name=\"ormelin\"";
  EXPECT_EQ(PulseProperties(kName, nullptr), pulse);
  EXPECT_EQ(PulseProperties(kName, " media.role=music "), pulse + " media.role=music");
}
}  // namespace
