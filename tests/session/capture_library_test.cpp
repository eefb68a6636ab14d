/*
 * Pins the rules for capture names, their folders, the remote listing command and the parser for
 * its output. The command prints one tab-separated line per file with name, size, modification
 * time and folder, and parseLibrary turns these lines into Capture records. A line that breaks a
 * rule is skipped without failing the whole listing. The parser stops at a fixed number of valid
 * lines and sorts what it kept with the order that newerCaptureFirst defines.
 */
#include "native/session/capture_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl {
namespace {

// Hex digits grouped 8-4-4-4-12 with dashes; both letter cases are accepted.
const std::string kId = "0123abcd-ABCD-4ef0-9a1b-23456789abcd";  // 36 characters
const std::string kVideo = "Vistrel-2026-12-21_17-06-30+0100-" + kId + ".mp4";
const std::string kShot = "Vistrel-" + kId + ".png";
// A name with a date and time but no id is valid as .png only; the same stem with .mp4 is refused
// in the table below.
const std::string kOldShot = "Vistrel-2024-02-03-101112.png";

TEST(CaptureNames, Table) {
  struct Case { std::string name; bool ok; };
  const Case cases[] = {
      {kVideo, true},
      {"Vistrel-2026-12-21_17-06-30-0530-" + kId + ".png", true},
      {kShot, true},
      {"Vistrel-" + kId + ".mp4", true},
      {kOldShot, true},
      {"Vistrel-2024-02-03-101112.mp4", false},
      {"Vistrel-" + kId + ".PNG", false},
      {"Vistrel-" + kId + ".MP4", false},
      {"Other-" + kId + ".mp4", false},
      {"Vistrel-" + kId.substr(1) + ".mp4", false},
      {"Vistrel-" + kId + "a.mp4", false},
      {"Vistrel-" + kId + ".mp4x", false},
      {"x" + kVideo, false},
      {"Vistrel-" + std::string(36, 'g') + ".mp4", false},
      {"Vistrel-" + kId + "Xmp4", false},
      {"../Vistrel-" + kId + ".mp4", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isCaptureName(c.name), c.ok) << c.name;
}

// The folder depends only on whether the text ends in exactly ".png". The name is not validated
// here, so "png" without the dot and "a.PNG" both fall through to the video folder.
TEST(CaptureNames, Directories) {
  EXPECT_EQ(captureDirectory(kVideo), "/home/steamos/Videos/Vistrel");
  EXPECT_EQ(captureDirectory(kShot), "/home/steamos/Pictures/Vistrel");
  EXPECT_EQ(captureDirectory(".png"), "/home/steamos/Pictures/Vistrel");
  EXPECT_EQ(captureDirectory("png"), "/home/steamos/Videos/Vistrel");
  EXPECT_EQ(captureDirectory("a.PNG"), "/home/steamos/Videos/Vistrel");
}

TEST(CaptureListing, CommandIsExact) {
  // The raw string keeps \t and \n as two characters each, for find and printf on the headset to
  // interpret. With -maxdepth 1, searching Pictures does not list the files of Pictures/Vistrel a
  // second time. Sorting by the third field, newest first, must come before head so that the 500
  // lines kept are the newest.
  EXPECT_STREQ(kCaptureListingCommand,
               R"cmd(find /home/steamos/Videos/Vistrel /home/steamos/Pictures/Vistrel /home/steamos/Pictures -maxdepth 1 -type f \( -name 'Vistrel-*.mp4' -o -name 'Vistrel-*.png' \) -printf '%f\t%s\t%T@\t%h\n' 2>/dev/null | sort -t "$(printf '\t')" -k3,3nr | head -500)cmd");
}

// The defaults serve rejected lines, for which size, mtime and directory are not compared.
struct LineCase {
  const char* label;
  std::string line;
  bool accepted;
  std::uint64_t size = 0;
  double mtime = 0;
  std::string directory = {};
};

// The size is strict: digits only, at most 20 of them, and within 64 bits, so a 21-digit form of 1
// is refused. The time is lenient: leading blanks and trailing text are ignored, as in "12.5x"
// giving 12.5, and an empty field gives 0, but text without a number and non-finite values are
// refused. A missing or empty folder is derived from the name, a given one must match it exactly,
// and fields after the fourth are ignored.
TEST(ParseLibrary, LineRules) {
  const std::string v = "/home/steamos/Videos/Vistrel";
  const std::string p = "/home/steamos/Pictures/Vistrel";
  const LineCase cases[] = {
      {"full", kVideo + "\t1234\t1700000000.25\t" + v, true, 1234, 1700000000.25, v},
      {"zeroSize", kVideo + "\t0\t1\t" + v, true, 0, 1, v},
      {"maxSize", kVideo + "\t18446744073709551615\t1\t" + v, true, 18446744073709551615ull, 1, v},
      {"sizeOverflow", kVideo + "\t18446744073709551616\t1\t" + v, false},
      {"size21Digits", kVideo + "\t000000000000000000001\t1\t" + v, false},
      {"sizeSign", kVideo + "\t+5\t1\t" + v, false},
      {"sizeBlank", kVideo + "\t 5\t1\t" + v, false},
      {"sizeDecimal", kVideo + "\t5.0\t1\t" + v, false},
      {"sizeEmpty", kVideo + "\t\t1\t" + v, false},
      {"emptyTime", kVideo + "\t7\t\t" + v, true, 7, 0, v},
      {"timeLetters", kVideo + "\t7\tabc\t" + v, false},
      {"timeInf", kVideo + "\t7\tinf\t" + v, false},
      {"timeNan", kVideo + "\t7\tnan\t" + v, false},
      {"timeHuge", kVideo + "\t7\t1e999\t" + v, false},
      {"timeSuffix", kVideo + "\t7\t12.5x\t" + v, true, 7, 12.5, v},
      {"timeLeadingBlank", kVideo + "\t7\t  3.5\t" + v, true, 7, 3.5, v},
      {"noFolder", kVideo + "\t7\t2", true, 7, 2, v},
      {"emptyFolder", kShot + "\t7\t2\t", true, 7, 2, p},
      {"olderShotFolder", kOldShot + "\t9\t3\t/home/steamos/Pictures", true, 9, 3,
       "/home/steamos/Pictures"},
      {"videoInOlderFolder", kVideo + "\t9\t3\t/home/steamos/Pictures", false},
      {"videoInPictureFolder", kVideo + "\t9\t3\t" + p, false},
      {"shotInVideoFolder", kShot + "\t9\t3\t" + v, false},
      {"folderTrailingSlash", kVideo + "\t9\t3\t" + v + "/", false},
      {"carriageReturn", kVideo + "\t9\t3\t" + v + "\r", false},
      {"extraFields", kVideo + "\t9\t3\t" + v + "\textra\tmore", true, 9, 3, v},
      {"badName", "Vistrel-x.mp4\t9\t3\t" + v, false},
      {"nameOnly", kVideo, false},
      {"empty", "", false},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<Capture> got = parseLibrary(c.line + "\n");
    // This must be an ASSERT, because got[0] is read below and would be out of bounds on an empty
    // result.
    ASSERT_EQ(got.size(), c.accepted ? 1u : 0u);
    if (!c.accepted) continue;
    EXPECT_EQ(got[0].name, c.line.substr(0, c.line.find('\t')));
    EXPECT_EQ(got[0].size, c.size);
    EXPECT_DOUBLE_EQ(got[0].mtime, c.mtime);
    EXPECT_EQ(got[0].directory, c.directory);
  }
}

TEST(ParseLibrary, EmptyListings) {
  EXPECT_TRUE(parseLibrary("").empty());
  EXPECT_TRUE(parseLibrary("\n").empty());
  EXPECT_TRUE(parseLibrary("junk\n\n\t\t\t\n").empty());
}

TEST(ParseLibrary, LastLineWithoutFeedAndNewestFirst) {
  const std::string a = "Vistrel-" + kId + ".mp4";
  // Replaces the first digit of the id with 'f', which sorts after '0', so b is the greater name
  // at the equal time 9.
  const std::string b = "Vistrel-" + std::string("f") + kId.substr(1) + ".mp4";
  const std::vector<Capture> got =
      parseLibrary(kVideo + "\t1\t5\n" + a + "\t1\t9\nbad\n" + b + "\t1\t9");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].name, b);  // same time as a: the greater name first
  EXPECT_EQ(got[1].name, a);
  EXPECT_EQ(got[2].name, kVideo);
}

// The input runs from oldest to newest, so the limit and the sort can be told apart: entries 0 to
// 499 are kept and then reversed. Sorting before cutting would keep 100 to 599 instead.
TEST(ParseLibrary, KeepsTheFirst500ValidLines) {
  std::string listing;
  for (int i = 0; i < 600; ++i) {
    // 24 characters of fixed prefix, 12 digits and the terminating null make 37.
    char id[37];
    std::snprintf(id, sizeof id, "00000000-0000-0000-0000-%012d", i);
    listing += "Vistrel-" + std::string(id) + ".mp4\t" + std::to_string(i) + "\t" +
               std::to_string(i) + ".5\n";
    // Bad lines must not use up the limit; if they did, fewer than 500 captures would come back.
    if (i % 7 == 0) listing += "not a capture\n";
  }
  const std::vector<Capture> got = parseLibrary(listing);
  ASSERT_EQ(got.size(), 500u);
  EXPECT_EQ(got.front().size, 499u);  // newest of the first 500
  EXPECT_EQ(got.back().size, 0u);
  for (std::size_t i = 1; i < got.size(); ++i) EXPECT_GT(got[i - 1].mtime, got[i].mtime);
}

// Time is compared first, so "a" at 2.0 precedes "b" at 1.0 despite its lesser name. At equal
// times the greater name wins, and "abcd" is greater than its prefix "abc". An element must not
// precede itself, which a sort comparator has to guarantee.
TEST(NewerCaptureFirst, Order) {
  const Capture older{"b", 0, 1.0, ""}, newer{"a", 0, 2.0, ""};
  EXPECT_TRUE(newerCaptureFirst(newer, older));
  EXPECT_FALSE(newerCaptureFirst(older, newer));
  const Capture shortName{"abc", 0, 1.0, ""}, longName{"abcd", 0, 1.0, ""};
  EXPECT_TRUE(newerCaptureFirst(longName, shortName));
  EXPECT_FALSE(newerCaptureFirst(shortName, longName));
  EXPECT_FALSE(newerCaptureFirst(shortName, shortName));
}

}  // namespace
}  // namespace vl
