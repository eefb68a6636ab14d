/*
 * Pins the exact wording that the installer sends to the headset and reads back from it. The
 * script is checked by line count, by a few whole lines and by total size, so most accidental
 * edits show up even where no line is compared. The command test covers the wrapper that runs the
 * script. The result tests feed in output carrying the marker which the script's last line prints,
 * so that line and the parser have to change together.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "build_settings.h"
#include "native/link/headset_installer.h"

namespace {

// Cuts at each line feed and drops it. "a\nb\n" gives two lines and leaves start at 4, the text's
// size; a tail without a line feed is not returned but fails the test. Empty text gives no lines
// and no failure.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last line feed";
  return out;
}

std::string withoutTrailingSlash(std::string url) {
  if (!url.empty() && url.back() == '/') {
    url.pop_back();
  }
  return url;
}

TEST(InstallerScript, HasFortyEightLinesWithTheBuildsAddresses) {
  const std::string& script = vl::installerScript();
  const auto all = lines(script);
  // Stops the test here on a mismatch, because the indexes below reach 47.
  ASSERT_EQ(all.size(), 48u);
  EXPECT_EQ(all[0], "# Canonical headset installer. Executed with bash -c over SSH or USB ADB.");
  // The shell's ${existing%/} drops one trailing slash, so the built-in URL is compared without
  // its own.
  EXPECT_EQ(all[31], "[ -z \"$existing\" ] || [ \"${existing%/}\" = " +
                         withoutTrailingSlash(vl::build::kFlatpakRepoUrl) +
                         " ] || fail 'The vistrel source points to a different URL. Remove or rename it in "
                         "Discover Settings, then retry.'");
  EXPECT_EQ(all[32], std::string("timeout --kill-after=10s 120s flatpak remote-add --user --if-not-exists --from vistrel ") +
                         vl::build::kFlatpakRepoFileUrl);
  EXPECT_EQ(all[36], std::string("    timeout --kill-after=10s 120s flatpak remote-add --user --if-not-exists --from "
                                 "flathub ") + vl::build::kFlathubRepoFileUrl);
  EXPECT_EQ(all[47], "printf '\\nVISTREL_INSTALL_RESULT=%s\\n' \"$result\"");
  // 3238 bytes of fixed text around the three addresses.
  const size_t addresses = withoutTrailingSlash(vl::build::kFlatpakRepoUrl).size() +
                           std::strlen(vl::build::kFlatpakRepoFileUrl) + std::strlen(vl::build::kFlathubRepoFileUrl);
  // Counts bytes, not characters: the curly apostrophe and the ellipsis looked for below take
  // three each.
  EXPECT_EQ(script.size(), 3238 + addresses);
  EXPECT_NE(script.find("never root\xE2\x80\x99s Flatpak store."), std::string::npos);
  // The script holds a backslash and an n here, which its printf turns into a line feed, not a
  // line feed itself.
  EXPECT_NE(script.find("Preparing the Vistrel source\xE2\x80\xA6\\n"), std::string::npos);
}

TEST(InstallerScript, CommandRunsTheScriptUnderTheHeadsetsTimeLimit) {
  const std::string command = vl::installerCommand();
  const std::string prefix = "timeout --signal=TERM --kill-after=10s 1800 bash -c '";
  ASSERT_EQ(command.compare(0, prefix.size(), prefix), 0);
  EXPECT_EQ(command.back(), '\'');
}

TEST(InstallerResult, ReadsTheMarkerLines) {
  const std::string already =
      "Vistrel is already installed. Open it from the headset's KDE Launcher. Discover handles updates.";
  const std::string installed =
      "Vistrel is installed. Open it from the headset's KDE Launcher to record directly without SSH. Discover "
      "handles updates.";
  struct Case {
    std::string output, message;
  } cases[] = {
      {"Preparing\n\nVISTREL_INSTALL_RESULT=installed\n", installed},
      {"\nVISTREL_INSTALL_RESULT=already-installed\n", already},
      {"x\nVISTREL_INSTALL_RESULT=installed\nx\nVISTREL_INSTALL_RESULT=already-installed\n", already},
      {"VISTREL_INSTALL_RESULT=installed\n", ""},
      {"\nVISTREL_INSTALL_RESULT=installed", ""},
      {"\nVISTREL_INSTALL_RESULT=installedx\n", ""},
      {"\nVISTREL_INSTALL_RESULT=\n", ""},
      {"", ""},
  };
  // An empty message marks output that must be refused: a marker with no line feed before or after
  // it, or with a longer or empty value. Where two markers stand, the last one decides.
  for (const auto& c : cases) {
    if (!c.message.empty()) {
      EXPECT_EQ(vl::installerResultMessage(c.output), c.message) << c.output;
      continue;
    }
    try {
      vl::installerResultMessage(c.output);
      ADD_FAILURE() << "accepted: " << c.output;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "The headset did not confirm the installation. Check Discover and retry.");
    }
  }
}

}  // namespace
