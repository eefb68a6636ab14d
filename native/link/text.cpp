/*
 * Builds quoted words for two different command-line grammars and substitutes text in place.
 */
#include "native/link/text.h"

namespace vl {

std::string shellQuote(const std::string& word) {
  std::string out;
  out.reserve(word.size() + 2);
  out.push_back('\'');
  for (char c : word) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

std::wstring quoteWindowsArg(const std::wstring& arg) {
  std::wstring out;
  out.reserve(arg.size() + 2);
  out.push_back(L'"');
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Doubles the pending backslashes and adds one for the quote: one before it becomes three.
      out.append(2 * backslashes + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(c);
    backslashes = 0;
  }
  out.append(2 * backslashes, L'\\');
  out.push_back(L'"');
  return out;
}

void replaceAll(std::string& text, const std::string& find, const std::string& replacement) {
  if (find.empty()) {
    return;
  }
  size_t pos = 0;
  while ((pos = text.find(find, pos)) != std::string::npos) {
    text.replace(pos, find.size(), replacement);
    pos += replacement.size();
  }
}

}  // namespace vl
