/*
 * Covers the round trip of the settings through settings.ini: what loading accepts, what saving
 * writes and what it refuses to touch. The fixture clears the data folder away, a test may put a
 * file of its own there, and the load and save functions then work on that same path. Records are
 * compared as one line of text, files as cleaned lines or, where nothing may change, as raw bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "build_settings.h"
#include "native/link/file_digest.h"
#include "native/link/names.h"
#include "native/link/settings_file.h"
#include "tests/link/data_folder_aside.h"

namespace {

namespace fs = std::filesystem;

// Every field, so that one comparison covers the whole record.
std::string describe(const vl::Settings& s) {
  // A field added to Settings has to be added here as well, or no test in this program will notice
  // when it is lost. Labels make a failed comparison name the field.
  std::ostringstream o;
  o << "host=" << s.host << " user=" << s.user << " preset=" << s.preset << " rtmpTarget=" << s.rtmpTarget
    << " rtmpKbps=" << s.rtmpKbps << " appearance=" << s.appearance << " sshPort=" << s.sshPort
    << " port=" << s.port << " height=" << s.height << " fps=" << s.fps << " crf=" << s.crf
    << " mix=" << s.mix << " audioQuality=" << s.audioQuality << " usb=" << s.usb << " audio=" << s.audio
    << " game=" << s.game << " microphone=" << s.microphone << " headset=" << s.headset
    << " recordingOnly=" << s.recordingOnly;
  return o.str();
}

// Drops carriage returns and blank lines, so the comparisons do not depend on the line ending or
// on spacing between sections.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (!line.empty()) {
      out.push_back(line);
    }
  }
  return out;
}

// Each test starts without a data folder; the one that stood there comes back afterwards.
class SettingsFile : public ::testing::Test {
 protected:
  // Not through appDataDir, which would make the folder itself.
  fs::path path() const { return aside_.folder() / "settings.ini"; }
  // Makes the folder first, since the fixture starts without one, and replaces whatever an earlier
  // call wrote. Binary mode keeps the bytes as given; text mode would turn each line feed into a
  // carriage return and line feed.
  void write(const std::string& text) const {
    fs::create_directories(aside_.folder());
    std::ofstream out(path(), std::ios::binary);
    out << text;
  }

 private:
  // As a member it is in place before the test body starts and is destroyed after it, even when an
  // ASSERT leaves the body early.
  DataFolderAside aside_;
};

// Loading may create the folder as a side effect but must not leave a file of defaults behind.
TEST_F(SettingsFile, MissingFileGivesDefaultsAndCreatesOnlyTheFolder) {
  ASSERT_FALSE(fs::exists(path().parent_path()));
  EXPECT_EQ(describe(vl::loadSettings()), describe(vl::Settings{}));
  EXPECT_TRUE(fs::is_directory(path().parent_path()));
  EXPECT_FALSE(fs::exists(path()));
}

TEST_F(SettingsFile, LoadJudgesTheWholeFile) {
  // Starts from the defaults, so each case states only the fields it expects to differ.
  const auto with = [](auto change) {
    vl::Settings s;
    change(s);
    return s;
  };
  // The cases that pair fps=15 with a bad value rely on 15 being valid by itself, as the
  // round-trip test shows; its loss proves that the whole file was refused. Flags accept any
  // number, and usb=2 reads as true.
  struct Case {
    const char* name;
    std::string file;
    vl::Settings expected;
  } cases[] = {
      {"only fps 60", "[Vistrel]\r\nfps=60\r\n", {}},
      {"only fps 30", "[Vistrel]\r\nfps=30\r\n", with([](vl::Settings& s) { s.fps = 30; })},
      {"valid host, crf 99", "[Vistrel]\r\nhost=10.1.2.3\r\ncrf=99\r\n", {}},
      {"valid host", "[Vistrel]\r\nhost=10.1.2.3\r\n", with([](vl::Settings& s) { s.host = "10.1.2.3"; })},
      {"usb 2", "[Vistrel]\r\nusb=2\r\n", with([](vl::Settings& s) { s.usb = true; })},
      {"usb 0", "[Vistrel]\r\nusb=0\r\n", {}},
      {"game 0", "[Vistrel]\r\ngame=0\r\n", with([](vl::Settings& s) { s.game = false; })},
      {"rtmp keys ignored", "[Vistrel]\r\nrtmpTarget=rtmp://a/key\r\nrtmpKbps=900\r\nmix=10\r\n",
       with([](vl::Settings& s) { s.mix = 10; })},
      {"other section", "[Other]\r\nfps=30\r\n", {}},
      {"empty file", "", {}},
      {"not a number", "[Vistrel]\r\nport=abc\r\n", {}},
      {"negative", "[Vistrel]\r\nmix=-5\r\n", {}},
      {"bad preset", "[Vistrel]\r\nfps=15\r\npreset=slow\r\n", {}},
      {"empty host", "[Vistrel]\r\nfps=15\r\nhost=\r\n", {}},
      {"host cut to 511 characters", "[Vistrel]\r\nhost=" + std::string(600, 'a') + "\r\n", {}},
      {"user of 511 characters", "[Vistrel]\r\nuser=" + std::string(511, 'u') + "\r\n", {}},
      {"every key",
       "[Vistrel]\r\nhost=frame.lan\r\nuser=deck\r\npreset=medium\r\nappearance=2\r\nport=9000\r\n"
       "sshPort=2222\r\nheight=720\r\nfps=30\r\ncrf=30\r\nmix=0\r\naudioQuality=2\r\nusb=1\r\naudio=1\r\n"
       "game=0\r\nmicrophone=0\r\nheadset=0\r\nrecordingOnly=1\r\n",
       with([](vl::Settings& s) {
         // From user onward each value differs from its default, so a key that loading overlooked
         // would show up in the comparison.
         s.host = "frame.lan";
         s.user = "deck";
         s.preset = "medium";
         s.appearance = 2;
         s.port = 9000;
         s.sshPort = 2222;
         s.height = 720;
         s.fps = 30;
         s.crf = 30;
         s.mix = 0;
         s.audioQuality = 2;
         s.usb = true;
         s.audio = true;
         s.game = false;
         s.microphone = false;
         s.headset = false;
         s.recordingOnly = true;
       })},
  };
  for (const Case& c : cases) {
    // Each case overwrites the file of the one before, so their order does not matter.
    write(c.file);
    EXPECT_EQ(describe(vl::loadSettings()), describe(c.expected)) << c.name;
  }
}

// Fixes both the key order of a new file and the default values, so changing a default means
// changing this list. The host is taken from the build settings and follows them.
TEST_F(SettingsFile, SavedDefaultsHoldEveryKeyInOrder) {
  vl::saveSettings(vl::Settings{});
  const std::vector<std::string> expected = {
      "[Vistrel]", std::string("host=") + vl::build::kDefaultHost, "user=steamos", "preset=ultrafast",
      "appearance=0", "port=8090", "sshPort=22", "height=0", "fps=20", "crf=23", "mix=65",
      "audioQuality=0", "usb=0", "audio=0", "game=1", "microphone=1", "headset=1", "recordingOnly=0"};
  EXPECT_EQ(lines(vl::readFile(path())), expected);
  EXPECT_EQ(describe(vl::loadSettings()), describe(vl::Settings{}));
}

TEST_F(SettingsFile, SaveRoundTripsWithoutRtmpKeys) {
  vl::Settings s;
  s.host = "192.168.1.20";
  s.user = "_deck-1";
  s.preset = "veryfast";
  // The target carries a stream key, which must not reach the disk.
  s.rtmpTarget = "rtmp://live.example.com/app/secretkey";
  s.rtmpKbps = 6000;
  // The two ports and the mix sit at the ends of what is accepted: 65535, 1 and 100.
  s.port = 65535;
  s.sshPort = 1;
  s.fps = 15;
  s.mix = 100;
  s.usb = true;
  s.microphone = false;
  vl::saveSettings(s);
  const std::string text = vl::readFile(path());
  EXPECT_EQ(text.find("rtmp"), std::string::npos) << text;
  // Searching for the value as well catches a key saved under some other name.
  EXPECT_EQ(text.find("secretkey"), std::string::npos) << text;
  vl::Settings expected = s;
  expected.rtmpTarget.clear();
  // The fields that are not stored come back as defaults: 6000 went in, 4000 comes out.
  expected.rtmpKbps = 4000;
  EXPECT_EQ(describe(vl::loadSettings()), describe(expected));
}

// A new file would list host before fps; here fps stays first and only its value changes, from 30
// to 20. Where the added keys land is left open, so only the first three lines are compared by
// position.
TEST_F(SettingsFile, KeysKeepTheirPlaceAndOtherLinesStay) {
  write("[Vistrel]\r\nfps=30\r\nhost=old.lan\r\n[Other]\r\nkeep=1\r\n");
  vl::Settings s;
  s.host = "new.lan";
  vl::saveSettings(s);
  const std::vector<std::string> got = lines(vl::readFile(path()));
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[0], "[Vistrel]");
  EXPECT_EQ(got[1], "fps=20");
  EXPECT_EQ(got[2], "host=new.lan");
  EXPECT_NE(std::find(got.begin(), got.end(), "keep=1"), got.end());
  EXPECT_EQ(describe(vl::loadSettings()), describe(s));
}

// Validation has to finish before the first write. The comment line and bare line feeds in the old
// file would reveal even a rewrite that kept the values.
TEST_F(SettingsFile, RefusedSaveLeavesTheBytesAlone) {
  const std::string before = "[Vistrel]\nfps=30\n; a comment\nhost=frame.lan\n";
  write(before);
  vl::Settings s;
  s.fps = 60;
  try {
    vl::saveSettings(s);
    ADD_FAILURE() << "saved an invalid record";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Invalid capture settings.");
  }
  EXPECT_EQ(vl::readFile(path()), before);

  // The second half starts without a file, since a refused save must not create one either.
  fs::remove(path());
  // Resets the frame rate, leaving the host as the only reason for refusal.
  s = vl::Settings{};
  s.host = "bad host";
  EXPECT_THROW(vl::saveSettings(s), std::runtime_error);
  EXPECT_FALSE(fs::exists(path()));
}

TEST_F(SettingsFile, ReadIniString) {
  // A UTF-16 profile file (with its byte-order mark), so the value is not read through a code page.
  const std::wstring text = L"[Vistrel]\r\nname=caf\u00e9 \u20ac \U0001F3A5\r\nlong=" +
                            std::wstring(700, L'x') + L"\r\n";
  // These two bytes mark the text as little-endian UTF-16, so the loop below writes the low byte
  // first: the euro sign U+20AC becomes AC 20.
  std::string bytes = "\xff\xfe";
  // On Windows wchar_t has 16 bits, so the emoji is already a surrogate pair and passes through as
  // two units.
  for (wchar_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  write(bytes);
  // The value is returned as UTF-8, with the surrogate pair joined into one four-byte character.
  EXPECT_EQ(vl::readIniString(path(), "name", "d"), "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa5");
  EXPECT_EQ(vl::readIniString(path(), "missing", "fallback \xc3\xa9"), "fallback \xc3\xa9");
  // Longer values are cut to 511 characters without an error, the same limit that the long host
  // case above runs into.
  EXPECT_EQ(vl::readIniString(path(), "long", ""), std::string(511, 'x'));
  // An absent file gives the fallback, just as a missing key does.
  EXPECT_EQ(vl::readIniString(fs::path(path()).replace_filename("absent.ini"), "name", "d"), "d");
}

}  // namespace
