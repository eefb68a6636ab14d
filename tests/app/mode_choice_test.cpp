/*
 * Checks in-process, without starting the program, how a command line is turned into a mode and
 * its settings. The mode tests pass the whole command line with the program path as element 0,
 * because that path takes part in the choice. The later tests cover the steps after it: the action
 * verb, the port number, the settings of the two self-tests and the line ends of written text. The
 * tests share only two constant paths, so they can run in any order.
 */
#include "native/app/mode_choice.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "native/app/text_file.h"

namespace {

using vl::Mode;

// The list may be empty, without even a program path; the expected mode is then Window.
struct ModeCase {
  std::vector<std::wstring> args;
  Mode mode;
};

class ModeChoice : public testing::TestWithParam<ModeCase> {};

TEST_P(ModeChoice, FirstMatchWins) { EXPECT_EQ(vl::chooseMode(GetParam().args), GetParam().mode); }

const std::wstring kApp = L"C:\\Program Files\\Vistrel\\Vistrel.exe";
const std::wstring kPrompt = L"C:\\Program Files\\Vistrel\\VistrelAskPass.exe";

// The prompt program's stem is compared exactly and with case: "VistrelAskPass.bin.exe" loses only
// ".exe", leaving "VistrelAskPass.bin", which does not match. An option counts only directly after
// the program path and with enough arguments. Extra ones do no harm: --session-test needs three
// and is still chosen with five.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ModeChoice,
    testing::Values(
        ModeCase{{kPrompt, L"--media-test", L"a", L"b"}, Mode::PasswordPrompt},
        ModeCase{{kPrompt}, Mode::PasswordPrompt},
        ModeCase{{L"/opt/vistrel/VistrelAskPass"}, Mode::PasswordPrompt},
        ModeCase{{L"VistrelAskPass.bin.exe"}, Mode::Window},
        ModeCase{{L"vistrelaskpass.exe"}, Mode::Window},
        ModeCase{{}, Mode::Window},
        ModeCase{{kApp}, Mode::Window},
        ModeCase{{kApp, L"--camera-test", L"a", L"b"}, Mode::CameraTest},
        ModeCase{{kApp, L"--camera-test", L"a"}, Mode::Window},
        ModeCase{{kApp, L"--install-headset-test", L"usb"}, Mode::InstallerTest},
        ModeCase{{kApp, L"--install-headset-test"}, Mode::Window},
        ModeCase{{kApp, L"--session-test", L"h", L"22", L"out"}, Mode::SessionTest},
        ModeCase{{kApp, L"--session-test", L"h", L"22", L"out", L"rtmp://x/y", L"z"}, Mode::SessionTest},
        ModeCase{{kApp, L"--session-test", L"h", L"22"}, Mode::Window},
        ModeCase{{kApp, L"--media-test", L"in.ts", L"out.mp4"}, Mode::MediaTest},
        ModeCase{{kApp, L"--media-test", L"in.ts"}, Mode::Window},
        ModeCase{{kApp, L"x", L"--media-test", L"in.ts", L"out.mp4"}, Mode::Window},
        ModeCase{{kApp, L"--MEDIA-TEST", L"in.ts", L"out.mp4"}, Mode::Window},
        ModeCase{{kApp, L"--action", L"start-recording"}, Mode::Window},
        ModeCase{{kApp, L"--demo"}, Mode::Window}));

// Both slash kinds separate elements, even mixed in one path. A dot at the start of a name begins
// no extension, and a path that ends in a separator has an empty stem.
TEST(ProgramStem, IsTheLastElementWithoutItsLastExtension) {
  EXPECT_EQ(vl::programStem(L"C:\\a.b\\VistrelAskPass.exe"), L"VistrelAskPass");
  EXPECT_EQ(vl::programStem(L"Z:/x/VistrelAskPass"), L"VistrelAskPass");
  EXPECT_EQ(vl::programStem(L"C:\\x/y\\name.tar.gz"), L"name.tar");
  EXPECT_EQ(vl::programStem(L"C:\\x\\.hidden"), L".hidden");
  EXPECT_EQ(vl::programStem(L"C:\\x\\"), L"");
}

// The verb needs exactly three elements, whereas --demo only has to stand directly after the
// program path and ignores what follows.
TEST(WindowMode, ActionVerbOnlyWhenItIsTheWholeCommandLine) {
  EXPECT_EQ(vl::actionVerb({kApp, L"--action", L"start-recording"}), L"start-recording");
  EXPECT_EQ(vl::actionVerb({kApp, L"--action", L"start-recording", L"x"}), L"");
  EXPECT_EQ(vl::actionVerb({kApp, L"--action"}), L"");
  EXPECT_EQ(vl::actionVerb({kApp, L"--demo", L"x"}), L"");
  EXPECT_TRUE(vl::sampleVideoRequested({kApp, L"--demo", L"x", L"y"}));
  EXPECT_FALSE(vl::sampleVideoRequested({kApp, L"x", L"--demo"}));
  EXPECT_FALSE(vl::sampleVideoRequested({kApp}));
}

struct IntCase {
  const char* text;
  int value;
};

class DecimalInt : public testing::TestWithParam<IntCase> {};

TEST_P(DecimalInt, ReadsLikeStoi) { EXPECT_EQ(vl::readDecimalInt(GetParam().text), GetParam().value); }

// Reading skips leading blanks, takes a sign and stops at the first character that is no decimal
// digit, so "0x1A" gives 0. The smallest int is written as a subtraction because 2147483648 by
// itself does not fit an int.
INSTANTIATE_TEST_SUITE_P(Texts, DecimalInt,
                         testing::Values(IntCase{"22", 22}, IntCase{"22abc", 22}, IntCase{"  \t+22", 22},
                                         IntCase{"-7x", -7}, IntCase{"0022", 22},
                                         IntCase{"2147483647", 2147483647},
                                         IntCase{"-2147483648", -2147483647 - 1}, IntCase{"0x1A", 0}));

// ADD_FAILURE is reached only when nothing was thrown; an exception of another type leaves the try
// block and fails the test too.
TEST(DecimalIntErrors, HaveTheStandardTexts) {
  for (const char* text : {"abc", "", " ", "-", "+x", "x22"}) {
    try {
      vl::readDecimalInt(text);
      ADD_FAILURE() << text;
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "invalid stoi argument") << text;
    }
  }
  // The first two texts lie just one beyond each end of the int range.
  for (const char* text : {"2147483648", "-2147483649", "99999999999999999999999"}) {
    try {
      vl::readDecimalInt(text);
      ADD_FAILURE() << text;
    } catch (const std::out_of_range& error) {
      EXPECT_STREQ(error.what(), "stoi argument out of range") << text;
    }
  }
}

// The third argument is optional: null leaves both special modes off, "recording-only" sets the
// flag, and an RTMP address becomes the target. Port and user are compared with a default Settings
// object to show that they stay untouched.
TEST(SelfTestSettings, SessionTestSetsOnlyItsFields) {
  const vl::Settings defaults;
  const vl::Settings plain = vl::sessionTestSettings("usb-fixture", "22", nullptr);
  EXPECT_EQ(plain.host, "usb-fixture");
  EXPECT_TRUE(plain.usb);
  EXPECT_EQ(plain.sshPort, 22);
  EXPECT_TRUE(plain.audio);
  EXPECT_FALSE(plain.recordingOnly);
  EXPECT_EQ(plain.rtmpTarget, "");
  EXPECT_EQ(plain.port, defaults.port);
  EXPECT_EQ(plain.user, defaults.user);

  const std::string recordingOnly = "recording-only";
  const vl::Settings recording = vl::sessionTestSettings("192.0.2.7", "2222", &recordingOnly);
  EXPECT_FALSE(recording.usb);
  EXPECT_EQ(recording.sshPort, 2222);
  EXPECT_TRUE(recording.recordingOnly);
  EXPECT_EQ(recording.rtmpTarget, "");

  const std::string rtmp = "rtmp://127.0.0.1/live/key";
  const vl::Settings publishing = vl::sessionTestSettings("usb", "22", &rtmp);
  EXPECT_FALSE(publishing.usb);  // only "usb-fixture" means USB here
  EXPECT_FALSE(publishing.recordingOnly);
  EXPECT_EQ(publishing.rtmpTarget, rtmp);
}

// The USB name differs from the session test: here exactly "usb" selects it, and "usb-fixture" is
// an ordinary host.
TEST(SelfTestSettings, InstallerTestUsesUsbOnlyForTheHostUsb) {
  EXPECT_TRUE(vl::installerTestSettings("usb").usb);
  EXPECT_FALSE(vl::installerTestSettings("USB").usb);
  EXPECT_FALSE(vl::installerTestSettings("usb-fixture").usb);
  EXPECT_EQ(vl::installerTestSettings("192.0.2.7").host, "192.0.2.7");
  EXPECT_FALSE(vl::installerTestSettings("192.0.2.7").audio);
}

// The two bytes of the accented letter must pass through unchanged; only line feeds gain a byte.
TEST(TextFile, StoresEachLineFeedAsCarriageReturnAndLineFeed) {
  EXPECT_EQ(vl::windowsLineEnds("a\nb\n\nc"), "a\r\nb\r\n\r\nc");
  EXPECT_EQ(vl::windowsLineEnds("no line end"), "no line end");
  EXPECT_EQ(vl::windowsLineEnds("\xc3\xa9\n"), "\xc3\xa9\r\n");
}

}  // namespace
