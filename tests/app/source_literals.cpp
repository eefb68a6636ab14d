/*
 * Scans C++ source text once from left to right and collects the contents of its string literals
 * as UTF-8 bytes. A single position, shared by all the scanning methods, moves past comments and
 * character literals, so quotes inside them never open a string. Each string found is decoded as
 * raw or plain, merged with adjacent ones, and written out with a line feed. The folder version
 * runs a fresh scan for each matching file and appends the results.
 */
#include "source_literals.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace vl::test {

namespace {

// The cast matters because isalnum is undefined for negative values, which a signed char gives for
// UTF-8 bytes.
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Picks one to four bytes by the size of the code point: 0x2026 takes the three-byte branch and
// becomes E2 80 A6.
void appendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Keeps a reference to the source, which must outlive the object. The position is never rewound,
// so one object serves one run.
class Lexer {
 public:
  explicit Lexer(const std::string& s) : s_(s) {}

  std::string run() {
    std::string out;
    while (i_ < s_.size()) {
      // Comments are tested first, so an apostrophe or quote in one is not taken for a literal.
      if (skipComment()) {
        continue;
      }
      const char c = s_[i_];
      if (c == '\'') {
        skipCharLiteral();
      } else if (c == '"') {
        out += joinedLiteral();
        out += '\n';
      } else {
        ++i_;
      }
    }
    return out;
  }

 private:
  bool skipComment() {
    if (s_.compare(i_, 2, "//") == 0) {
      const size_t end = s_.find('\n', i_);
      i_ = end == std::string::npos ? s_.size() : end;
      return true;
    }
    if (s_.compare(i_, 2, "/*") == 0) {
      const size_t end = s_.find("*/", i_ + 2);
      i_ = end == std::string::npos ? s_.size() : end + 2;
      return true;
    }
    return false;
  }

  void skipCharLiteral() {
    // In 1'000 the quote follows a digit, so only the quote is passed; reading on would swallow
    // code up to the next quote or line end.
    if (i_ > 0 && std::isxdigit(static_cast<unsigned char>(s_[i_ - 1]))) {
      ++i_;  // digit separator
      return;
    }
    ++i_;
    while (i_ < s_.size() && s_[i_] != '\'' && s_[i_] != '\n') {
      i_ += s_[i_] == '\\' ? 2 : 1;
    }
    ++i_;
  }

  // The identifier just before the quote at i_ (a literal's prefix).
  std::string prefix() const {
    size_t b = i_;
    while (b > 0 && identChar(s_[b - 1])) {
      --b;
    }
    return s_.substr(b, i_ - b);
  }

  // Expects the position on an opening quote. The prefix was already passed by then, so it is
  // found by looking backwards.
  std::string joinedLiteral() {
    std::string text;
    while (true) {
      const std::string p = prefix();
      const bool raw = !p.empty() && p.back() == 'R' && (p == "R" || p == "LR" || p == "uR" || p == "UR" || p == "u8R");
      text += raw ? rawLiteral() : plainLiteral();
      // Adjacent literals, with only blanks and comments between, are one literal.
      size_t save = i_;
      while (i_ < s_.size()) {
        if (std::isspace(static_cast<unsigned char>(s_[i_]))) {
          ++i_;
        } else if (!skipComment()) {
          break;
        }
      }
      size_t j = i_;
      while (j < s_.size() && identChar(s_[j])) {
        ++j;
      }
      const std::string next = s_.substr(i_, j - i_);
      const bool literalFollows = j < s_.size() && s_[j] == '"' &&
                                  (next.empty() || next == "L" || next == "u8" || next == "u" || next == "U" ||
                                   next == "R" || next == "LR" || next == "uR" || next == "UR" || next == "u8R");
      if (!literalFollows) {
        // What follows is not a string, so the look-ahead is undone and the main loop scans it
        // normally.
        i_ = save;
        return text;
      }
      // Landing on the quote itself lets the next turn find its prefix, so each piece is decoded
      // as raw or plain by itself.
      i_ = j;
    }
  }

  std::string rawLiteral() {
    const size_t open = s_.find('(', i_ + 1);
    if (open == std::string::npos) {
      i_ = s_.size();
      return {};
    }
    // The delimiter is part of the terminator: in R"x(a)b)x" the text ends at )x", giving a)b.
    const std::string close = ")" + s_.substr(i_ + 1, open - i_ - 1) + "\"";
    const size_t end = s_.find(close, open + 1);
    const size_t stop = end == std::string::npos ? s_.size() : end;
    std::string text = s_.substr(open + 1, stop - open - 1);
    i_ = end == std::string::npos ? s_.size() : end + close.size();
    return text;
  }

  std::string plainLiteral() {
    std::string text;
    ++i_;
    while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\n') {
      if (s_[i_] != '\\') {
        text += s_[i_++];
        continue;
      }
      ++i_;
      if (i_ >= s_.size()) {
        break;
      }
      const char e = s_[i_++];
      // Reads at most max digits and leaves the first character that does not fit the base unread.
      auto digits = [&](int max, int base) {
        unsigned long v = 0;
        int n = 0;
        while (n < max && i_ < s_.size()) {
          const char d = s_[i_];
          const int value = std::isdigit(static_cast<unsigned char>(d))           ? d - '0'
                            : base == 16 && std::isxdigit(static_cast<unsigned char>(d)) ? (std::tolower(d) - 'a' + 10)
                                                                                  : -1;
          if (value < 0 || value >= base) {
            break;
          }
          v = v * static_cast<unsigned long>(base) + static_cast<unsigned long>(value);
          ++i_;
          ++n;
        }
        return v;
      };
      switch (e) {
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case 'x': text += static_cast<char>(digits(8, 16) & 0xFF); break;
        case 'u': appendUtf8(text, digits(4, 16)); break;
        case 'U': appendUtf8(text, digits(8, 16)); break;
        default:
          if (e >= '0' && e <= '7') {
            // The first octal digit was already consumed, so it is stepped back over to be
            // counted: \101 gives 64 + 0 + 1 = 65, the letter A.
            --i_;
            text += static_cast<char>(digits(3, 8) & 0xFF);
          } else {
            text += e;  // \\ \" \' \?
          }
      }
    }
    ++i_;
    return text;
  }

  const std::string& s_;
  size_t i_ = 0;
};

}  // namespace

std::string sourceLiterals(const std::string& source) { return Lexer(source).run(); }

// Files come in the directory iterator's unspecified order, so callers cannot rely on it. A folder
// that does not exist makes the iterator throw.
std::string sourceLiteralsUnder(const std::filesystem::path& root, std::initializer_list<const char*> folders) {
  std::string all;
  for (const char* folder : folders) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) {
        continue;
      }
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      all += sourceLiterals(text.str());
    }
  }
  return all;
}

}  // namespace vl::test
