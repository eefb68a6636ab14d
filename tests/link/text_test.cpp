/*
 * Checks the quoting, replacing and UTF-8 helpers in two ways. Small tables pin the exact output
 * for chosen inputs, and words from randomWord() are quoted, handed to the platform's real parser
 * and compared with what comes back. Windows uses CommandLineToArgvW and also covers checkHr and
 * the conversions; other systems run bash.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "native/link/text.h"

#ifdef _WIN32
#include <shellapi.h>
#endif

namespace {

// Within single quotes the shell treats nothing as special except the closing quote. For it's, the
// quotes are closed, an escaped quote is added and they are opened again.
TEST(ShellQuote, QuotesEveryByteLiterally) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", "''"},
      {"abc", "'abc'"},
      {"it's", "'it'\\''s'"},
      {"-n $HOME `x` \"q\" \\", "'-n $HOME `x` \"q\" \\'"},
      {"a\nb", "'a\nb'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vl::shellQuote(c.in), c.out) << c.in;
  }
}

// The search goes on behind the inserted text: replacing a by aa in aaa ends at six letters
// instead of looping. An empty search string changes nothing.
TEST(ReplaceAll, ReplacesFromTheLeftWithoutRescanning) {
  struct Case {
    std::string text, find, with, out;
  } cases[] = {
      {"aaa", "a", "aa", "aaaaaa"},
      {"abc", "x", "y", "abc"},
      {"aaa", "aa", "b", "ba"},
      {"abc", "", "y", "abc"},
      {"__A__ and __A__", "__A__", "x", "x and x"},
  };
  // c is a copy because replaceAll edits its first argument in place.
  for (auto c : cases) {
    vl::replaceAll(c.text, c.find, c.with);
    EXPECT_EQ(c.text, c.out) << c.find;
  }
}

// Backslashes are doubled only in front of a quote, the closing one included: two backslashes and
// a quote become five backslashes and a quote, while C:\Program Files\x keeps its single ones.
TEST(QuoteWindowsArg, FollowsCommandLineToArgvRules) {
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {L"", L"\"\""},
      {L"plain", L"\"plain\""},
      {L"ends\\", L"\"ends\\\\\""},
      {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
      {L"C:\\Program Files\\x", L"\"C:\\Program Files\\x\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vl::quoteWindowsArg(c.in), c.out);
  }
}

// Random words built from the bytes that matter to a shell or a command line.
std::string randomWord(std::mt19937& rng) {
  static const std::string alphabet = "ab '\"\\$`\n\t-!*?;&|<>(){}#~=%\xc3\xa9\xe2\x82\xac";
  // Bytes are picked singly, so UTF-8 sequences may be torn. NUL is not in the alphabet, which
  // lets the bash test split its output on it.
  std::uniform_int_distribution<size_t> len(0, 24), pick(0, alphabet.size() - 1);
  std::string w;
  for (size_t n = len(rng); n > 0; --n) {
    w.push_back(alphabet[pick(rng)]);
  }
  return w;
}

#ifdef _WIN32

TEST(QuoteWindowsArg, RoundTripsThroughCommandLineToArgvW) {
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    std::wstring a, b;
    for (char ch : randomWord(rng)) {
      a.push_back(static_cast<unsigned char>(ch) < 0x80 ? ch : L'\u00e9');
    }
    // Puts a backslash before whatever a starts with, and another before the closing quote.
    b = L"x y\\" + a + L"\\";
    // The program name comes first because CommandLineToArgvW parses it by rules of its own.
    std::wstring line = L"prog.exe " + vl::quoteWindowsArg(a) + L" " + vl::quoteWindowsArg(b);
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(argc, 3) << vl::toUtf8(line);
    EXPECT_EQ(std::wstring(argv[1]), a);
    EXPECT_EQ(std::wstring(argv[2]), b);
    LocalFree(argv);
  }
}

TEST(CheckHr, SuccessPassesAndFailureNamesTheStep) {
  EXPECT_NO_THROW(vl::checkHr(S_OK, "x"));
  EXPECT_NO_THROW(vl::checkHr(S_FALSE, "x"));
  struct Case {
    HRESULT hr;
    const char* step;
    const char* text;
  } cases[] = {
      {E_INVALIDARG, "Find application data", "Find application data (0x80070057)"},
      {E_OUTOFMEMORY, "Create capture ID", "Create capture ID (0x8007000e)"},
      {E_FAIL, "Create capture ID", "Create capture ID (0x80004005)"},
  };
  for (const auto& c : cases) {
    try {
      vl::checkHr(c.hr, c.step);
      ADD_FAILURE() << "no exception for " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

TEST(Utf8, RoundTripsAndRejectsInvalidInput) {
  EXPECT_EQ(vl::toUtf8(L""), "");
  EXPECT_EQ(vl::fromUtf8(""), L"");
  const std::string text = "Gr\xc3\xbc\xc3\x9f \xf0\x9f\x8e\xa5 \xe2\x82\xac";
  EXPECT_EQ(vl::toUtf8(vl::fromUtf8(text)), text);
  EXPECT_EQ(vl::fromUtf8(text).size(), 9u);  // the camera emoji is a surrogate pair
  // In order: an invalid byte, a lone continuation byte, a cut-off sequence, an overlong slash and
  // an encoded surrogate.
  for (const char* bad : {"\xff", "\x80", "ab\xe2\x82", "\xc0\xaf", "\xed\xa0\x80"}) {
    EXPECT_EQ(vl::fromUtf8(bad), L"Invalid text") << bad;
  }
  EXPECT_EQ(vl::toUtf8(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));
  // A lone surrogate has no UTF-8 form and comes out as U+FFFD.
  EXPECT_EQ(vl::toUtf8(std::wstring(1, wchar_t(0xD800))), "\xef\xbf\xbd");
}

#else

// The shell reads every quoted word back exactly.
TEST(ShellQuote, RoundTripsThroughBash) {
  std::mt19937 rng(11);
  // printf repeats its format for each argument, so each word ends in a NUL.
  std::string script = "printf '%s\\0'";
  std::vector<std::string> words;
  for (int i = 0; i < 200; ++i) {
    words.push_back(randomWord(rng));
    script += " " + vl::shellQuote(words.back());
  }
  // Quoted a second time, as popen's own shell reads the line before bash does.
  std::string command = "bash -c " + vl::shellQuote(script);
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    out.append(buffer, n);
  }
  ASSERT_EQ(pclose(pipe), 0);
  std::vector<std::string> back;
  size_t start = 0;
  for (size_t end; (end = out.find('\0', start)) != std::string::npos; start = end + 1) {
    back.push_back(out.substr(start, end - start));
  }
  EXPECT_EQ(back, words);
}

#endif

}  // namespace
