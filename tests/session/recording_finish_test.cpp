/*
 * Runs finishLocalRecording through its two callbacks, one that stops a recording and one that
 * emits an event. The finish helper ties them to a Recording and a vector, so a test can compare
 * the events with the path left behind. A path yields one FileSaved event, an empty path yields
 * none, and an exception from the stop callback reaches the caller before anything is emitted.
 */
#include "native/session/recording_finish.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "native/session/event.h"

namespace vl {
namespace {

// A recording as the Media keeps it: stopping returns the final path once, then nothing.
struct Recording {
  std::string path;
  std::string stop() { return std::exchange(path, {}); }
};

std::vector<Event> finish(Recording& recording) {
  std::vector<Event> events;
  finishLocalRecording([&] { return recording.stop(); },
                       [&](int type, std::string text) { events.push_back({type, std::move(text)}); });
  return events;
}

TEST(RecordingFinish, ReportsTheRecordingItFinished) {
  // The two UTF-8 bytes of the accented letter must arrive in the event unchanged.
  Recording recording{"C:\\Users\\me\\Videos\\caf\xC3\xA9.mp4"};
  const std::vector<Event> events = finish(recording);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, FileSaved);
  EXPECT_EQ(events[0].text, "C:\\Users\\me\\Videos\\caf\xC3\xA9.mp4");
  EXPECT_EQ(recording.path, "");
}

TEST(RecordingFinish, RecordingTheOwnerStoppedFirstIsNotReportedAgain) {
  Recording recording{"C:\\Users\\me\\Videos\\clip.mp4"};
  EXPECT_EQ(recording.stop(), "C:\\Users\\me\\Videos\\clip.mp4");  // the owner's own finish
  EXPECT_TRUE(finish(recording).empty());
}

TEST(RecordingFinish, FailureToFinishEscapesWithoutFileSaved) {
  // Counts events of whatever type, so the test also fails on one other than FileSaved.
  int emitted = 0;
  EXPECT_THROW(finishLocalRecording([]() -> std::string { throw std::runtime_error("Finalize failed"); },
                                    [&](int, std::string) { ++emitted; }),
               std::runtime_error);
  EXPECT_EQ(emitted, 0);
}

}  // namespace
}  // namespace vl
