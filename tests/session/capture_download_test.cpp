/*
 * Checks the parts of a capture download that work on text alone, so no headset is needed: which
 * name and folder pairs are accepted, the remote path built from them, the exact shell commands,
 * and the parser for what the metadata command prints. The command test and the parser test belong
 * together: the command prints the size, then blank lines while it hashes, then the digest, and
 * the parser has to accept that order. A change to one side usually needs the other changed too.
 */
#include "native/session/capture_download.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/link/error_message.h"

namespace vl {
namespace {

using test::errorMessage;

const std::string kVideo = "Vistrel-0123abcd-ABCD-4ef0-9a1b-23456789abcd.mp4";
const std::string kShot = "Vistrel-0123abcd-ABCD-4ef0-9a1b-23456789abcd.png";
const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(CaptureDownload, ChecksBeforeAnyCommand) {
  struct Case { Capture capture; std::string message; };
  // An empty message means the capture is accepted. A folder must match exactly and suit the file
  // type, so a trailing slash or an .mp4 in Pictures is refused.
  const Case cases[] = {
      {{kVideo, 0, 0, ""}, ""},
      {{kVideo, 0, 0, "/home/steamos/Videos/Vistrel"}, ""},
      {{kShot, 0, 0, "/home/steamos/Pictures"}, ""},
      {{kShot, 0, 0, "/home/steamos/Pictures/Vistrel"}, ""},
      {{kVideo, 0, 0, "/home/steamos/Pictures"}, "Invalid headset capture directory"},
      {{kVideo, 0, 0, "/home/steamos/Videos/Vistrel/"}, "Invalid headset capture directory"},
      {{kVideo, 0, 0, "/tmp"}, "Invalid headset capture directory"},
      {{"Vistrel-x.mp4", 0, 0, ""}, "Invalid headset capture name"},
      {{"../" + kVideo, 0, 0, ""}, "Invalid headset capture name"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorMessage([&] { checkCapture(c.capture); }), c.message) << c.capture.name;
}

TEST(CaptureDownload, RemotePathAndCommands) {
  EXPECT_EQ(captureRemotePath({kVideo, 0, 0, ""}), "/home/steamos/Videos/Vistrel/" + kVideo);
  EXPECT_EQ(captureRemotePath({kShot, 0, 0, "/home/steamos/Pictures"}), "/home/steamos/Pictures/" + kShot);
  // The path holds a space and a quote to exercise the quoting: each ' becomes '\'', which closes
  // the string, adds an escaped quote and reopens it. The status of sha256sum is kept in hashed
  // because the kill and wait after it would otherwise replace it.
  EXPECT_EQ(captureMetadataCommand("/a b/it's"),
            "test -f '/a b/it'\\''s' && test ! -L '/a b/it'\\''s' && stat -c %s -- '/a b/it'\\''s' && "
            "{ while sleep 5 </dev/null >/dev/null 2>&1; do echo || exit; done & keepalive=$!; "
            "sha256sum -- '/a b/it'\\''s'; hashed=$?; kill $keepalive 2>/dev/null; wait $keepalive 2>/dev/null; "
            "(exit $hashed); }");
  EXPECT_EQ(captureTransferCommand("/x/y.mp4"), "test -f '/x/y.mp4' && test ! -L '/x/y.mp4' && cat -- '/x/y.mp4'");
}

TEST(CaptureDownload, Metadata) {
  struct Case { std::string output; std::uint64_t size; bool ok; };
  // 18446744073709551615 is the largest 64-bit size; one more must be refused, not wrap to 0. The
  // digest rows try 63 digits, 65 digits and capitals.
  const Case cases[] = {
      {"1234\n" + kDigest + "  /home/steamos/Videos/Vistrel/x.mp4\n", 1234, true},
      // Blank lines that kept the link alive while the headset hashed, one after the digest.
      {"1234\n\n\n\n" + kDigest + "  /home/steamos/Videos/Vistrel/x.mp4\n\n", 1234, true},
      {"18446744073709551615\n" + kDigest + "  /p\n", 18446744073709551615ull, true},
      {"0\n" + kDigest + "  /p\n", 0, false},
      {"12\n" + kDigest.substr(1) + "  /p\n", 0, false},
      {"12\n" + kDigest + "0  /p\n", 0, false},
      {"12\n0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef  /p\n", 0, false},
      {"abc\n" + kDigest + "\n", 0, false},
      // The size is plain decimal digits: no sign, no blank before it, nothing after it.
      {"-1\n" + kDigest + "  /p\n", 0, false},
      {"+5\n" + kDigest + "  /p\n", 0, false},
      {" 5\n" + kDigest + "  /p\n", 0, false},
      {"5x\n" + kDigest + "  /p\n", 0, false},
      {"18446744073709551616\n" + kDigest + "  /p\n", 0, false},
      {"", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    if (c.ok) {
      const CaptureMetadata m = parseCaptureMetadata(c.output);
      EXPECT_EQ(m.size, c.size);
      EXPECT_EQ(m.sha256, kDigest);
    } else {
      EXPECT_EQ(errorMessage([&] { parseCaptureMetadata(c.output); }), "Invalid capture metadata from headset");
    }
  }
}

}  // namespace
}  // namespace vl
