// The setup guide shipped beside the program: a strict, self-contained page whose quoted
// messages (<samp>, with <var> for the variable parts) are all texts the program holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "html_check.h"
#include "source_literals.h"

namespace {

using vl::test::checkHtml;
using vl::test::sourceLiterals;

// Without VL_SOURCE_DIR the paths are taken from the current directory, so the tests then have to
// run from the source root.
std::filesystem::path sourceDir() {
  const char* dir = std::getenv("VL_SOURCE_DIR");
  return dir ? dir : ".";
}

// A file that cannot be opened reads as empty text, which is why the page test asserts that it got
// some.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string page() { return readFile(sourceDir() / "native/app/Setup.html"); }

std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  const size_t e = s.find_last_not_of(" \t\r\n");
  // Text of blanks only has no first character to keep and gives an empty string.
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) {
    all += l + "\n";
  }
  return all;
}

TEST(SetupGuide, IsAStrictPageWithNothingFromOutside) {
  const std::string text = page();
  ASSERT_FALSE(text.empty());
  const auto report = checkHtml(text);
  EXPECT_TRUE(report.errors.empty()) << joined(report.errors);
  // The style elements are joined before the search, so the dark scheme may stand in whichever of
  // them.
  std::string css;
  for (const auto& e : report.elements) {
    if (e.name == "style") {
      css += e.text;
    }
  }
  EXPECT_NE(css.find("@media (prefers-color-scheme: dark)"), std::string::npos) << "no dark scheme";
}

TEST(SetupGuide, EveryMessageItExplainsIsOneTheProgramShows) {
  // The capture script's own lines reach the window as it prints them.
  const std::string literals = vl::test::sourceLiteralsUnder(sourceDir(), {"native", "launcher", "common"}) +
                               readFile(sourceDir() / "native/session/stream.sh");
  const auto report = checkHtml(page());
  int messages = 0;
  for (const auto& e : report.elements) {
    if (e.name != "samp") {
      continue;
    }
    ++messages;
    std::stringstream parts(e.text);
    std::string part;
    // checkHtml puts the character 1 where a <var> stood. "Cannot find \x01. Install & retry." is
    // therefore looked up as "Cannot find" and ". Install & retry.", each by itself.
    while (std::getline(parts, part, '\x01')) {
      part = trim(part);
      // A part is empty when a message opens with a variable or has only blanks between two of
      // them.
      EXPECT_TRUE(part.empty() || literals.find(part) != std::string::npos)
          << "not a text of the program: \"" << part << "\"";
    }
  }
  // Without this floor the test would pass on a page where no <samp> was found at all.
  EXPECT_GE(messages, 25);
}

// A null error marks a page that must pass; otherwise it is a piece of the expected error text.
struct BadPage {
  const char* body;
  const char* error;
};

TEST(HtmlCheck, RejectsWhatAShippedPageMustNotHold) {
  // The head is left open so that a case can add a <link> or <style> to it before closing it.
  const std::string head = "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>t</title>";
  const BadPage cases[] = {
      {"</head><body><p>fine</p></body></html>", nullptr},
      {"</head><body><script>x()</script></body></html>", "<script> is not allowed"},
      {"<link href=\"a.css\"></head><body></body></html>", "<link> is not allowed"},
      {"</head><body><a href=\"https://example.invalid/\">x</a></body></html>", "reference outside the page"},
      {"</head><body><a href=\"#nowhere\">x</a></body></html>", "has no target"},
      {"<style>body{background:url(x.png)}</style></head><body></body></html>", "url("},
      {"<style>@import \"x.css\";</style></head><body></body></html>", "@import"},
      {"</head><body><p onclick=\"x\">a</p></body></html>", "attribute onclick"},
      {"</head><body><p>a<b>b</p></b></body></html>", "does not close"},
      {"</head><body><p>a</body></html>", "does not close"},
      {"</head><body><p><ul><li>a</li></ul></p></body></html>", "<ul> inside <p>"},
      {"</head><body><li>a</li></body></html>", "<li> inside <body>"},
      {"</head><body><p id=\"a\">a</p><p id=\"a\">b</p></body></html>", "given twice"},
      {"</head><body><p class=x>a</p></body></html>", "not quoted"},
      {"</head><body><p>a & b</p></body></html>", "bare &"},
      {"</head><body><br/></body></html>", "bad character"},
      {"</head><body><p>a</p></body></html>trailing", "text outside"},
      {"</head><body><p>a</p></body>", "never closed"},
  };
  for (const auto& c : cases) {
    const auto report = checkHtml(head + c.body);
    if (c.error == nullptr) {
      EXPECT_TRUE(report.errors.empty()) << c.body << "\n" << joined(report.errors);
    } else {
      // Only the named error has to be among those reported; one mistake may cause others too.
      EXPECT_NE(joined(report.errors).find(c.error), std::string::npos) << c.body << "\n" << joined(report.errors);
    }
  }
  // These two pages are written out in full because they lack what the shared head supplies.
  EXPECT_NE(joined(checkHtml("<html lang=\"en\"></html>").errors).find("DOCTYPE"), std::string::npos);
  EXPECT_NE(joined(checkHtml("<!DOCTYPE html><html lang=\"en\"><head><title>t</title></head><body></body></html>").errors)
                .find("charset"),
            std::string::npos);
}

TEST(HtmlCheck, VariablePartsOfAMessageAreMarked) {
  const auto report = checkHtml(
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>t</title></head><body>"
      "<p><samp>Cannot find <var>x.exe</var>. Install &amp; retry.</samp></p></body></html>");
  ASSERT_TRUE(report.errors.empty()) << joined(report.errors);
  for (const auto& e : report.elements) {
    if (e.name == "samp") {
      EXPECT_EQ(e.text, "Cannot find \x01. Install & retry.");
    }
  }
}

TEST(SourceLiterals, AreJoinedDecodedAndTakenOnlyFromCode) {
  // Each literal ends in a line feed, and neighbours merge first, even across a comment: "a" and
  // "b" give one line, ab. In the fifth row the literal's own \n comes before that line feed,
  // hence two. A quote in a character literal or a digit separator must not open a string.
  const struct {
    const char* source;
    const char* literals;
  } cases[] = {
      {"f(\"one \"\n   \"two\");", "one two\n"},
      {"f(L\"wide \" L\"text\", \"b\");", "wide text\nb\n"},
      {"// \"in a comment\"\nx = \"real\"; /* \"also not\" */", "real\n"},
      {"x = \"a\" /* between */ \"b\";", "ab\n"},
      {"x = \"dash \\u2013 dots \\xE2\\x80\\xA6 quote \\\" end\\n\";", "dash \xE2\x80\x93 dots \xE2\x80\xA6 quote \" end\n\n"},
      {"x = R\"sh(echo \"$tool\" // not a comment)sh\";", "echo \"$tool\" // not a comment\n"},
      {"c = '\"'; n = 1'000; s = \"after\";", "after\n"},
      {"s = std::string(\"head \") + name + \" tail.\";", "head \n tail.\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sourceLiterals(c.source), c.literals) << c.source;
  }
}

}  // namespace
