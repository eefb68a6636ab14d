/*
 * Checks how raw reads from the capture script become lines, and how each line becomes an event,
 * log text or nothing. splitLines cuts reads at newlines and carries the unfinished tail in a
 * string the caller keeps between calls. handleStatusLine takes one such line and acts through a
 * StatusContext, which refers to flags, a log and a mutex owned by the test's harness. Two readers
 * may call it at once with the same context, so events and log each have their own lock.
 */
#include "native/session/status_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "native/session/event.h"

namespace vl {
namespace {

struct Harness {
  std::atomic<bool> started{false};
  std::atomic<std::uint64_t> tick{0};
  std::mutex eventsMutex, logMutex;
  std::vector<Event> events;
  std::string log;
  // Declared last because it refers to the members above. The callback captures this, so a Harness
  // has to stay where it was built.
  StatusContext context{started, tick,
                        [this](int type, std::string text) {
                          std::lock_guard<std::mutex> lock(eventsMutex);
                          events.push_back(Event{type, std::move(text)});
                        },
                        false, logMutex, log};
};

struct LineCase {
  std::string line;
  int type;  // -1: no event
  std::string text;
  bool logged;
};

// VL_STARTED must match exactly, while the record error and rejection lines match by prefix and
// give one fixed message. Other VL_ lines vanish without event or log; lines without that exact
// prefix go to the log.
TEST(StatusLines, Table) {
  const std::string failed = kRecordFailedMessage;
  const LineCase cases[] = {
      {"VL_STARTED", Started, "Waiting for video\xE2\x80\xA6", false},
      {"VL_STARTED now", -1, "", false},
      {"VL_STARTED\r", -1, "", false},  // readers remove the carriage return before this
      {"VL_RECORDING ", HeadsetRecording, "", false},
      {"VL_RECORDING clip one", HeadsetRecording, "clip one", false},
      {"VL_RECORDED Vistrel-x.mp4", HeadsetRecorded, "Vistrel-x.mp4", false},
      {"VL_RECORDED", -1, "", false},
      {"VL_RECORD_ERROR", Error, failed, false},
      {"VL_RECORD_ERROR: disk full", Error, failed, false},
      {"VL_RECORD_REJECTEDx", Error, failed, false},
      {"VL_SOMETHING", -1, "", false},
      {"VL_", -1, "", false},
      {"", -1, "", false},
      {"vl_started", -1, "", true},
      {" VL_STARTED", -1, "", true},
      {"ffmpeg: error", -1, "", true},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    Harness h;
    handleStatusLine(h.context, c.line);
    if (c.type < 0) {
      EXPECT_TRUE(h.events.empty());
    } else {
      ASSERT_EQ(h.events.size(), 1u);
      EXPECT_EQ(h.events[0].type, c.type);
      EXPECT_EQ(h.events[0].text, c.text);
    }
    EXPECT_EQ(h.log, c.logged ? c.line + "\n" : "");
    EXPECT_EQ(h.started.load(), c.type == Started);
  }
}

TEST(StatusLines, StartedInRecordingOnlySetsTick) {
  Harness h;
  h.context.recordingOnly = true;
  handleStatusLine(h.context, "VL_STARTED");
  ASSERT_EQ(h.events.size(), 1u);
  EXPECT_EQ(h.events[0].text, "Ready to record");
  EXPECT_TRUE(h.started);
  EXPECT_GT(h.tick.load(), 0u);
}

TEST(StatusLines, LogBound) {
  struct Case { std::size_t length; std::size_t kept; };
  // A line is added whole as long as the log holds fewer than 12000 bytes. With 151 bytes a line,
  // 79 lines make 11929, so the 80th still goes in and the log ends at 12080.
  for (const Case c : {Case{99, 120}, Case{150, 80}, Case{12000, 1}, Case{11998, 2}}) {
    Harness h;
    const std::string line(c.length, 'x');
    for (int i = 0; i < 300; ++i) handleStatusLine(h.context, line);
    EXPECT_EQ(h.log.size(), c.kept * (c.length + 1)) << c.length;
  }
}

TEST(StatusLines, BothReadersAtOnce) {
  Harness h;
  auto reader = [&] {
    for (int i = 0; i < 2000; ++i) {
      handleStatusLine(h.context, "line");
      handleStatusLine(h.context, "VL_RECORDING x");
    }
  };
  std::thread a(reader), b(reader);
  a.join();
  b.join();
  // The events have no such bound: all 2000 from each thread must arrive, while the log stops at
  // 12000 of the 20000 bytes offered.
  EXPECT_EQ(h.events.size(), 4000u);
  EXPECT_EQ(h.log.size(), 12000u);  // 2400 lines of 5 bytes
}

struct SplitCase {
  const char* label;
  std::vector<std::string> reads;
  std::vector<std::string> lines;
  std::string pending;
};

TEST(SplitLines, Table) {
  // One byte over the 16384 that may stay pending. The overlong piece is dropped at once, so the
  // next read starts a fresh line, "tail".
  const std::string big(16385, 'a');
  const SplitCase cases[] = {
      {"one", {"abc\n"}, {"abc"}, ""},
      {"crlf", {"VL_STARTED\r\n"}, {"VL_STARTED"}, ""},
      {"onlyCr", {"\r\n"}, {""}, ""},
      {"twoCr", {"a\r\r\n"}, {"a\r"}, ""},
      {"splitAcrossReads", {"VL_STA", "RTED\nne", "xt\n"}, {"VL_STARTED", "next"}, ""},
      {"unfinished", {"a\nb"}, {"a"}, "b"},
      {"exactlyLimitKept", {std::string(16384, 'a')}, {}, std::string(16384, 'a')},
      {"overLimitDropped", {big, "tail\n"}, {"tail"}, ""},
      {"manyInOne", {"1\n2\n\n3\n"}, {"1", "2", "", "3"}, ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Shared by all reads of a case, which is how "VL_STA" and "RTED" join up.
    std::string pending;
    std::vector<std::string> got;
    for (const std::string& r : c.reads)
      splitLines(pending, r.data(), r.size(), [&](const std::string& l) { got.push_back(l); });
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(pending, c.pending);
  }
}

}  // namespace
}  // namespace vl
