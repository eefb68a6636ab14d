/*
 * Checks the parts of a capture's file name and then the finished name, along with the GUID and
 * folder helpers. The first tests use fixed numbers and run on any platform. The Windows ones
 * compare against the live clock, so they read it before and after the call and repeat until both
 * readings agree closely enough for an exact comparison.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "native/link/names.h"

#ifdef _WIN32
#include <windows.h>

#include <filesystem>

#include "tests/link/data_folder_aside.h"
#endif

namespace {

// The offset is the negated sum of the bias and whichever seasonal bias applies. For a bias of -60
// in daylight time that is -(-60 - 60) = 120, written +0200; for 480 with a standard bias of 60 it
// is -540, written -0900.
TEST(UtcOffset, FollowsTheZoneRecord) {
  struct Case {
    const char* zone;
    int32_t bias, standardBias, daylightBias;
    bool daylight;
    const char* suffix;
  } cases[] = {
      {"UTC+01:00 in winter", -60, 0, -60, false, "+0100"},
      {"UTC+01:00 in summer", -60, 0, -60, true, "+0200"},
      {"UTC", 0, 0, 0, false, "+0000"},
      {"UTC with a daylight bias outside daylight time", 0, 0, -60, false, "+0000"},
      {"five hours west in daylight time", 300, 0, -60, true, "-0400"},
      {"five hours west in standard time", 300, 0, -60, false, "-0500"},
      {"five and a half hours east", -330, 0, -60, false, "+0530"},
      {"nine and a half hours west", 570, 0, 0, false, "-0930"},
      {"standard bias used outside daylight time", 480, 60, -60, false, "-0900"},
      {"cleared record of a failed call", 0, 0, 0, false, "+0000"},
  };
  for (const auto& c : cases) {
    const int32_t offset = vl::utcOffsetMinutes(c.bias, c.standardBias, c.daylightBias, c.daylight);
    EXPECT_EQ(vl::captureTimeText(2026, 1, 31, 18, 5, 9, offset), std::string("2026-01-31_18-05-09") + c.suffix)
        << c.zone;
  }
}

// Widths are minimums: year 987 gains a zero, while 12345 keeps its five digits. An offset of -1
// must keep its sign although its hour part is zero.
TEST(CaptureTimeText, PadsEveryField) {
  EXPECT_EQ(vl::captureTimeText(987, 2, 3, 4, 5, 6, 0), "0987-02-03_04-05-06+0000");
  EXPECT_EQ(vl::captureTimeText(2026, 12, 31, 23, 59, 59, -1), "2026-12-31_23-59-59-0001");
  EXPECT_EQ(vl::captureTimeText(12345, 10, 10, 0, 0, 0, 840), "12345-10-10_00-00-00+1400");
}

#ifdef _WIN32

// Accepts upper-case digits only, and regex_match needs the whole string to fit, so braces fail
// too.
const std::regex kGuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");

std::string localTimeText(const SYSTEMTIME& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d-%02d-%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond);
  return text;
}

// The test runs with TZ=Asia/Kolkata, which Wine turns into a bias of -330 minutes.
TEST(CaptureName, HasLocalTimeOffsetAndGuid) {
  std::string name, before, after;
  // The name's second is known only if the clock showed the same second before and after the call,
  // so a rollover in between means another try.
  do {
    SYSTEMTIME t;
    GetLocalTime(&t);
    before = localTimeText(t);
    name = vl::captureName("png");
    GetLocalTime(&t);
    after = localTimeText(t);
  } while (before != after);
  const std::regex form("Vistrel-(\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2})\\+0530-(.{36})\\.png");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(name, m, form)) << name;
  EXPECT_EQ(m[1].str(), before);
  EXPECT_TRUE(std::regex_match(m[2].str(), kGuid)) << name;
}

// FILETIME counts ticks of 100 nanoseconds, 10,000,000 to the second. The division drops seconds,
// and no zone conversion takes place, so local and UTC readings can be subtracted directly.
int64_t minutesOf(const SYSTEMTIME& t) {
  FILETIME f;
  EXPECT_TRUE(SystemTimeToFileTime(&t, &f));
  const int64_t ticks = (int64_t{f.dwHighDateTime} << 32) | f.dwLowDateTime;
  return ticks / (60 * 10000000LL);
}

// The offset in the name is the one between this zone's wall clock and UTC right now, daylight
// saving time included. Also run under zones that observe it (see CMakeLists).
TEST(CaptureName, OffsetIsLocalTimeMinusUtc) {
  std::string name;
  SYSTEMTIME local, utc, after;
  // Both readings must fall in the same minute. With UTC read at 10:00:59 and local time at
  // 15:31:00, the truncated difference would be 331 instead of 330.
  do {
    GetSystemTime(&utc);
    GetLocalTime(&local);
    name = vl::captureName("mp4");
    GetSystemTime(&after);
  } while (utc.wMinute != after.wMinute || utc.wSecond > 55);
  const int64_t offset = minutesOf(local) - minutesOf(utc);
  // The 19 characters skipped are the date and time, as in 2026-01-31_18-05-09.
  const std::regex form("Vistrel-.{19}([+-])(\\d{2})(\\d{2})-.{36}\\.mp4");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(name, m, form)) << name;
  // The sign covers hours and minutes alike: -0930 is -(9 * 60 + 30) = -570.
  const int64_t named = (m[1].str() == "-" ? -1 : 1) * (std::stoi(m[2].str()) * 60 + std::stoi(m[3].str()));
  EXPECT_EQ(named, offset) << name;
}

// Names made within one second can share their time text, so the GUID has to tell them apart. The
// extension goes in as given, case and inner dots included, and an empty one leaves a final dot.
TEST(CaptureName, DiffersWithinOneSecondAndKeepsTheExtension) {
  const std::string a = vl::captureName("mp4");
  const std::string b = vl::captureName("mp4");
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.ends_with(".mp4"));
  EXPECT_TRUE(vl::captureName("tar.GZ").ends_with(".tar.GZ"));
  EXPECT_TRUE(vl::captureName("").ends_with("."));
}

TEST(NewGuidString, UpperCaseWithoutBracesAndUnique) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string g = vl::newGuidString();
    ASSERT_TRUE(std::regex_match(g, kGuid)) << g;
    seen.insert(g);
  }
  // The set drops duplicates, so a full count means no GUID came twice.
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(AppDataDir, CreatesTheFolderWhenMissing) {
  const DataFolderAside aside;
  ASSERT_FALSE(std::filesystem::exists(aside.folder()));
  const std::filesystem::path created = vl::appDataDir();
  EXPECT_EQ(created, aside.folder());
  EXPECT_EQ(created.filename(), "Vistrel");
  EXPECT_TRUE(created.is_absolute());
  EXPECT_TRUE(std::filesystem::is_directory(created));
  // A second call finds the folder already there and must return the same path.
  EXPECT_EQ(vl::appDataDir(), created);
}

TEST(ExeDir, IsTheFolderOfThisProgram) {
  const std::filesystem::path dir = vl::exeDir();
  EXPECT_TRUE(dir.is_absolute());
  // Ties the test to its program's file name; renaming the executable makes it fail.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "names_test.exe")) << dir;
}

#endif

}  // namespace
