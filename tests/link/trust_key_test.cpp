/*
 * Checks, without running a shell, how the text of a public key is reduced to its key data and how
 * that data is placed in the trust script. The refusal table covers the type word, the length, the
 * alphabet and the word order.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "native/link/trust.h"

namespace {

// 68 characters long, the length the refusals below miss by one in both directions. The '+' and
// '/' in it show that the standard Base64 alphabet passes.
const std::string kKey = "AAAAC3NzaC1lZDI1NTE5AAAAIK9zQ7mW3vLr+/pPa2xYb0J4cFh1eGq6uN8sTt5dEw1Z";

TEST(Ed25519KeyData, TakesTheSecondWordOfAnEd25519Key) {
  const std::string accepted[] = {
      "ssh-ed25519 " + kKey + " Vistrel\n",
      "ssh-ed25519 " + kKey,
      "ssh-ed25519\t" + kKey + "\r\n",
      "\n  ssh-ed25519   " + kKey + "   a comment with words\n",
  };
  for (const auto& text : accepted) {
    EXPECT_EQ(vl::ed25519KeyData(text), kKey) << text;
  }
}

TEST(Ed25519KeyData, RefusesEverythingElse) {
  const std::string refused[] = {
      "",
      "ssh-ed25519",
      "ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQC7 user@pc\n",
      "ssh-rsa " + kKey + " Vistrel\n",
      "SSH-ED25519 " + kKey + "\n",
      "ssh-ed25519 " + kKey.substr(1) + "\n",            // 67 characters
      "ssh-ed25519 " + kKey + "A\n",                      // 69 characters
      "ssh-ed25519 " + kKey.substr(0, 67) + "=\n",        // padding
      "ssh-ed25519 " + kKey.substr(0, 67) + "'\n",        // would leave the shell word
      "ssh-ed25519 " + kKey.substr(0, 67) + "-\n",        // URL-safe alphabet
      "ecdsa-sha2-nistp256 " + kKey + "\n",
      "Vistrel ssh-ed25519 " + kKey + "\n",
  };
  for (const auto& text : refused) {
    try {
      vl::ed25519KeyData(text);
      // Reached when nothing was thrown; an exception of another type passes the catch below and
      // gtest reports it as a failure.
      ADD_FAILURE() << "accepted: " << text;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Invalid Vistrel public key") << text;
    }
  }
}

TEST(TrustScript, HasTenLinesAndQuotesTheKey) {
  const std::string script = vl::trustScript(kKey);
  EXPECT_NE(script.back(), '\n');
  // Starts at 1 because the last line has no line feed: ten lines hold nine of them.
  size_t lines = 1;
  for (const char c : script) {
    lines += c == '\n';
  }
  EXPECT_EQ(lines, 10u);
  EXPECT_NE(script.find("\nkey_data='" + kKey + "'\n"), std::string::npos);
  EXPECT_NE(script.find("printf '\\nrestrict,pty %s Vistrel\\n' 'ssh-ed25519 " + kKey + "' >&9; fi"),
            std::string::npos);
}

}  // namespace
