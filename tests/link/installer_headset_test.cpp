// installHeadsetApp against the test headset with its flatpak stand-in (tools/headset/bin/flatpak):
// stores, remotes and the served app come from state files the tests write.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "build_settings.h"
#include "headset_access_bench.h"
#include "tests/link/data_folder_aside.h"
#include "native/link/headset_installer.h"
#include "native/link/text.h"

namespace fs = std::filesystem;
using vl::test::env;
using vl::test::headsetRoot;
using vl::test::kAlready;
using vl::test::kApp;
using vl::test::kInstalled;
using vl::test::message;
using vl::test::readText;
using vl::test::wine;
using vl::test::writeText;

namespace {

// The release file of an accepted headset. ID=steamos and VARIANT_ID=vr are both needed:
// OnlyASteamFrameIsAccepted changes or drops them and expects a refusal.
const std::string kOsRelease = "NAME=\"SteamOS\"\nID=steamos\nID_LIKE=arch\nVARIANT_ID=vr\n";
// Where the maker's description leads: the repository address as a remote reports it.
const std::string kRepo = vl::build::kFlatpakRepoUrl;

// Gives each test a headset without the app: SetUp writes the state files the bench's flatpak
// works from and empties its log, and TearDown removes what an installation or a test left on the
// headset. Tests that loop over cases call TearDown and SetUp themselves, so both must bear being
// run several times on one fixture object. Results are read from the returned report, the store's
// files and the log.
class InstallHeadsetApp : public ::testing::Test {
 protected:
  void SetUp() override {
    VL_REQUIRE_HEADSET();
    // The data folder is set aside on the first pass and stays so while a test repeats SetUp. It
    // must happen before prepareAppData, which replaces the key pair and known_hosts in that
    // folder.
    if (!aside_) {
      aside_.emplace();  // the prefix's own data folder comes back after the test
    }
    vl::test::prepareAppData(true);
    state_ = env("VL_HEADSET_DIR");
    config_ = wine(env("VL_HEADSET_ETC") + "/vistrel/flatpak");
    userStore_ = wine(env("VL_HEADSET_HOME") + "/.local/share/flatpak");
    // Each line pairs the address of a repository description with the repository it leads to, one
    // for the maker and one for Flathub.
    writeText(config_ / "repofiles", std::string(vl::build::kFlatpakRepoFileUrl) + " " + kRepo + "\n" +
                                         vl::build::kFlathubRepoFileUrl + " https://dl.flathub.org/repo/\n");
    // Pairs a repository with an app it serves; FailedInstallNamesTheCommand empties this file so
    // that nothing can be installed.
    writeText(config_ / "apps", kRepo + " " + kApp + "\n");
    // Clears the switches an earlier test may have set, such as the install delay or the dropped
    // launcher.
    writeText(config_ / "flatpak.env", "");
    writeText(wine(env("VL_HEADSET_ETC") + "/os-release"), kOsRelease);
    writeText(log(), "");
  }
  void TearDown() override {
    // state_ is still empty when SetUp ended before reaching the headset, and then there is
    // nothing to tidy there.
    if (state_.empty()) {
      return;
    }
    // Besides the stores, this undoes single tests' changes: the removed runuser link, the
    // kbuildsycoca6 tool with its status file, the bus folder and the deck account. The closing
    // true gives the command line a zero exit status when there is no deck to delete.
    headsetRoot("rm -rf ~steamos/.local /var/lib/flatpak/* /run/user/1000; "
                "ln -sf /usr/sbin/runuser /usr/local/bin/runuser; rm -f /usr/local/bin/kbuildsycoca6 "
                "/etc/vistrel/flatpak/kbuildsycoca6.status; id deck >/dev/null 2>&1 && /usr/sbin/userdel -r deck; true");
    vl::test::prepareAppData(false);
  }

  fs::path log() const { return wine(state_ + "/log/flatpak.log"); }
  // Reads the log afresh on each call, so it can be polled while an installation runs in another
  // thread.
  std::string calls() const { return readText(log()); }
  // Log lines start with the account and a colon: "steamos: install" asks for that user's call, ":
  // install" for anyone's.
  bool called(const std::string& part) const { return calls().find(part) != std::string::npos; }

  // An app already in a store (user: as steamos; system: in /var/lib/flatpak, as root).
  void preinstall(const std::string& store) {
    // Lays out by hand an app folder and an exported launcher, as an installed app would have.
    // Root creates them, so a store under the user's home is handed to steamos afterwards. For the
    // system store ~steamos/.local may not exist; the -d test then skips chown, which would fail.
    headsetRoot("d=" + store + " && mkdir -p $d/app/" + kApp + "/current $d/exports/share/applications && "
                "touch $d/exports/share/applications/" + kApp + ".desktop && "
                "{ [ ! -d ~steamos/.local ] || chown -R steamos:steamos ~steamos/.local; }");
  }

  std::string install(const vl::Settings& settings = vl::test::headsetSettings()) {
    return vl::installHeadsetApp(settings);
  }

  std::string state_;
  fs::path config_, userStore_;
  vl::test::WinsockScope winsock_;
  // Optional so that SetUp can create it after VL_REQUIRE_HEADSET, not together with the fixture.
  std::optional<DataFolderAside> aside_;
};

TEST_F(InstallHeadsetApp, FreshInstallAddsBothRemotesAndInstalls) {
  EXPECT_EQ(install(), kInstalled);
  const std::string remotes = readText(userStore_ / "remotes.list");
  // The list is compared whole, so the order counts: the maker's remote first, then Flathub.
  EXPECT_EQ(remotes, "vistrel " + kRepo + "\nflathub https://dl.flathub.org/repo/\n");
  EXPECT_TRUE(fs::is_regular_file(userStore_ / "exports/share/applications" / (kApp + ".desktop")));
  // The part between the two slashes, the architecture, is left empty for flatpak to choose. The
  // newline shows that nothing follows the branch.
  EXPECT_TRUE(called("steamos: install --user --noninteractive --assumeyes vistrel " + kApp + "//stable\n"));
  // Installed once, it stays so.
  EXPECT_EQ(install(), kAlready);
}

TEST_F(InstallHeadsetApp, AlreadyInstalledForTheUserOrSystemWide) {
  for (const std::string store : {"/home/steamos/.local/share/flatpak", "/var/lib/flatpak"}) {
    // gtest has already run SetUp once; repeating the pair keeps the first store's app from
    // answering for the second.
    TearDown();
    SetUp();
    preinstall(store);
    EXPECT_EQ(install(), kAlready) << store;
    // The maker's remote is still added; Flathub is not, and nothing is installed.
    EXPECT_EQ(readText(userStore_ / "remotes.list"), "vistrel " + kRepo + "\n") << store;
    EXPECT_FALSE(called("flathub")) << store;
    EXPECT_FALSE(called(": install")) << store;
  }
}

TEST_F(InstallHeadsetApp, VistrelRemoteElsewhereFailsBeforeAnythingIsAdded) {
  headsetRoot("mkdir -p ~steamos/.local/share/flatpak && echo 'vistrel https://flatpak.example.invalid/repo/' "
              ">~steamos/.local/share/flatpak/remotes.list && chown -R steamos ~steamos/.local");
  EXPECT_EQ(message([&] { install(); }),
            "The vistrel source points to a different URL. Remove or rename it in Discover Settings, then retry.\n");
  // The user's own entry must survive unchanged, as the error asks them to sort it out in
  // Discover.
  EXPECT_EQ(readText(userStore_ / "remotes.list"), "vistrel https://flatpak.example.invalid/repo/\n");
  EXPECT_FALSE(called("remote-add"));
}

TEST_F(InstallHeadsetApp, SameRemoteWithOrWithoutTrailingSlashIsAccepted) {
  // Whichever way kRepo is written, one of the two forms tried equals it and the other differs by
  // the final slash.
  std::string bare = kRepo;
  if (!bare.empty() && bare.back() == '/') bare.pop_back();
  for (const std::string& url : {bare, bare + "/"}) {
    TearDown();
    SetUp();
    headsetRoot("mkdir -p ~steamos/.local/share/flatpak && echo 'vistrel " + url +
                "' >~steamos/.local/share/flatpak/remotes.list && chown -R steamos ~steamos/.local");
    // The served app is listed under the same spelling as the remote, so that the slash alone is
    // under test.
    writeText(config_ / "apps", url + " " + kApp + "\n");
    EXPECT_EQ(install(), kInstalled) << url;
  }
}

TEST_F(InstallHeadsetApp, OnlyASteamFrameIsAccepted) {
  const std::string notFrame = "The connected device is not a Steam Frame running SteamOS.\n";
  struct Case {
    std::string osRelease, error;
  } cases[] = {
      {"ID=steamos\nVARIANT_ID=desktop\n", notFrame},
      {"ID=steamos\n", notFrame},
      {"ID=arch\nVARIANT_ID=vr\n", notFrame},
      {"NAME=Debian\nID=debian\n", notFrame},
      {"", "(missing)"},
  };
  for (const auto& c : cases) {
    const fs::path osRelease = wine(env("VL_HEADSET_ETC") + "/os-release");
    // "(missing)" is a marker, not an expected message: this case deletes the file, as opposed to
    // writing an empty one.
    if (c.error == "(missing)") {
      fs::remove(osRelease);
      EXPECT_EQ(message([&] { install(); }), "Cannot identify the connected headset operating system.\n");
    } else {
      writeText(osRelease, c.osRelease);
      EXPECT_EQ(message([&] { install(); }), c.error) << c.osRelease;
    }
  }
  // The log isn't cleared between cases, so one look at the end shows that none of them got as far
  // as flatpak.
  EXPECT_EQ(calls(), "");
}

TEST_F(InstallHeadsetApp, AnotherSshUserIsRefused) {
  // Not a locked account: sshd without PAM refuses locked ones even with a key.
  headsetRoot("/usr/sbin/useradd -m -p '*' -s /bin/bash deck && mkdir -m 700 ~deck/.ssh && cp ~steamos/.ssh/authorized_keys ~deck/.ssh/ "
              "&& chown -R deck:deck ~deck/.ssh");
  // deck has steamos's authorized_keys, so the login itself works and the refusal comes from the
  // installer's account check.
  vl::Settings settings = vl::test::headsetSettings();
  settings.user = "deck";
  EXPECT_EQ(message([&] { install(settings); }),
            "Connect as steamos to install the app for the headset desktop account.\n");
  EXPECT_EQ(calls(), "");
}

TEST_F(InstallHeadsetApp, RootAdbShellInstallsForSteamos) {
  vl::Settings usb = vl::test::headsetSettings();
  usb.usb = true;
  EXPECT_EQ(install(usb), kInstalled);
  EXPECT_TRUE(fs::is_regular_file(userStore_ / "exports/share/applications" / (kApp + ".desktop")));
  EXPECT_NE(calls().find("steamos: install"), std::string::npos) << calls();
  // The USB shell is root, yet no flatpak call may run as root: files it made in the user's store
  // would belong to the wrong account.
  EXPECT_EQ(calls().find("root:"), std::string::npos) << calls();
  EXPECT_EQ(headsetRoot("stat -c %U ~steamos/.local/share/flatpak/remotes.list"), "steamos\n");
}

TEST_F(InstallHeadsetApp, RootAdbShellWithoutRunuserFails) {
  // Without this link the root shell can't become steamos. TearDown makes it again for the next
  // test.
  headsetRoot("rm /usr/local/bin/runuser");
  vl::Settings usb = vl::test::headsetSettings();
  usb.usb = true;
  EXPECT_EQ(message([&] { install(usb); }),
            "Cannot switch from the USB root shell to the steamos desktop account.\n");
  EXPECT_EQ(calls(), "");
  // The failure must come before a store is created, or root-owned folders could be left in the
  // user's home.
  EXPECT_FALSE(fs::exists(userStore_));
}

TEST_F(InstallHeadsetApp, SecondInstallerAtOnceFailsWhileTheFirstGoesOn) {
  // Keeps the first installation busy long enough for the second call to meet its lock.
  writeText(config_ / "flatpak.env", "VL_FAKE_FLATPAK_INSTALL_SECONDS=4\n");
  // launch::async makes the call start in its own thread; the default policy could put it off
  // until get().
  auto first = std::async(std::launch::async, [&] { return install(); });
  // Wait until the first holds the lock (it has reached flatpak).
  for (int i = 0; i < 200 && !called(": install"); ++i) {
    // 200 rounds of 50 ms wait about ten seconds at most, plus the time taken to read the log.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // If this ends the test early, the future's destructor still waits for the first installation,
  // so the thread doesn't outlive the fixture it uses.
  ASSERT_TRUE(called(": install"));
  EXPECT_EQ(message([&] { install(); }),
            "Another Vistrel installation is already in progress. Wait for it to finish.\n");
  EXPECT_EQ(first.get(), kInstalled);
}

TEST_F(InstallHeadsetApp, MissingDesktopLauncherFails) {
  // flatpak itself succeeds here but exports no .desktop file, so success must be judged by the
  // launcher as well.
  writeText(config_ / "flatpak.env", "VL_FAKE_FLATPAK_EXPORT_DESKTOP=0\n");
  EXPECT_EQ(message([&] { install(); }),
            "The application is installed but its desktop launcher is missing. Repair it in Discover and try "
            "again.\n");
}

TEST_F(InstallHeadsetApp, FailedInstallNamesTheCommand) {
  writeText(config_ / "apps", "");  // the repository serves nothing
  const std::string text = message([&] { install(); });
  EXPECT_NE(text.find("Nothing matches " + kApp + "//stable in remote vistrel"), std::string::npos) << text;
  // The command is quoted as the script has it, with "$app" unexpanded, while flatpak's own
  // message above names the real app.
  EXPECT_NE(text.find("Installation failed (exit 1) while running: timeout --kill-after=10s 1500s flatpak install "
                      "--user --noninteractive --assumeyes vistrel \"$app//stable\""),
            std::string::npos)
      << text;
}

TEST_F(InstallHeadsetApp, LauncherCacheIsRebuiltOnlyWithItsToolAndTheBus) {
  // The headset's /usr/local/bin is a folder of the bench; the source tree may not be visible inside.
  const fs::path tool = wine(env("VL_HEADSET_BIN") + "/kbuildsycoca6");
  const std::string sycoca = "chmod 755 /usr/local/bin/kbuildsycoca6";
  // Binding leaves a socket file behind after python exits. Nothing listens on it, so it stands
  // for the bus by its presence alone.
  const std::string bus = "mkdir -p /run/user/1000 && python3 -c \"import socket; "
                          "socket.socket(socket.AF_UNIX).bind('/run/user/1000/bus')\" && chown -R steamos /run/user/1000";
  struct Case {
    std::string prepare;
    bool rebuilt;
  } cases[] = {
      {"true", false},                                   // no kbuildsycoca6, no bus
      {sycoca, false},                                   // no desktop bus
      {bus, false},                                      // no kbuildsycoca6
      {sycoca + " && " + bus, true},
      {sycoca + " && " + bus + " && echo 1 >/etc/vistrel/flatpak/kbuildsycoca6.status", true},  // its failure is ignored
  };
  for (const auto& c : cases) {
    // Takes away the tool, its status file and the bus of the row before, so that each row has
    // just what it prepares.
    TearDown();
    SetUp();
    // Copied before the row's command runs, because that command's chmod needs the file in place.
    if (c.prepare.find(sycoca) != std::string::npos) {
      fs::copy_file(wine(env("VL_SOURCE_DIR") + "/tools/headset/flatpak/kbuildsycoca6"), tool,
                    fs::copy_options::overwrite_existing);
    }
    headsetRoot(c.prepare);
    EXPECT_EQ(install(), kInstalled) << c.prepare;
    // In the last row the tool reports status 1: the call must be in the log and the installation
    // must still count as a success.
    EXPECT_EQ(called("steamos: kbuildsycoca6 --noincremental\n"), c.rebuilt) << c.prepare << "\n" << calls();
  }
}

}  // namespace
