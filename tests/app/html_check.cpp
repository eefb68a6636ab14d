/*
 * Reads a page once from front to back and gathers the rules it breaks, along with its elements
 * and their text. run() looks at what starts at offset i_ and hands over to startTag(), endTag()
 * or text(), which move i_ past what they read. They share the stack of open elements, so nesting,
 * end tags and text all depend on its being up to date. Link targets and required elements can
 * only be judged at the end, so run() checks them after the loop. A failure is recorded rather
 * than thrown, and reading goes on where it can.
 */
#include "html_check.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace vl::test {

namespace {

const std::set<std::string> kElements = {"html", "head", "meta", "title", "style", "body", "main", "nav",
                                         "section", "h1", "h2", "h3", "p", "ol", "ul", "li", "a", "b",
                                         "i", "em", "strong", "code", "kbd", "samp", "var", "dl", "dt",
                                         "dd", "br", "span"};
const std::set<std::string> kVoid = {"meta", "br"};
const std::set<std::string> kAttributes = {"lang", "charset", "name", "content", "href", "id", "class"};
const std::set<std::string> kBlocks = {"main", "nav", "section", "h1", "h2", "h3", "p", "ol", "ul", "li",
                                       "dl", "dt", "dd"};
// Elements that may only sit directly in one of the listed parents.
const std::map<std::string, std::set<std::string>> kParents = {
    {"head", {"html"}},  {"body", {"html"}},  {"meta", {"head"}}, {"title", {"head"}},
    {"style", {"head"}}, {"li", {"ol", "ul"}}, {"dt", {"dl"}},    {"dd", {"dl"}}};
const std::map<std::string, std::string> kEntities = {{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

class Checker {
 public:
  explicit Checker(const std::string& page) : s_(page) {}

  HtmlReport run() {
    if (lower(s_.substr(0, 15)) != "<!doctype html>") {
      fail("the page does not start with <!DOCTYPE html>");
    }
    i_ = std::min<size_t>(15, s_.size());
    while (i_ < s_.size()) {
      if (s_.compare(i_, 4, "<!--") == 0) {
        const size_t end = s_.find("-->", i_ + 4);
        if (end == std::string::npos) {
          fail("unterminated comment");
          break;
        }
        i_ = end + 3;
      } else if (s_.compare(i_, 2, "</") == 0) {
        endTag();
      } else if (s_[i_] == '<') {
        startTag();
      } else {
        text();
      }
    }
    for (const auto& open : stack_) {
      fail("<" + report_.elements[open].name + "> is never closed");
    }
    for (const auto& href : hrefs_) {
      if (!ids_.count(href)) {
        fail("link to #" + href + " has no target");
      }
    }
    for (const char* needed : {"html", "head", "title", "body"}) {
      if (!seen_.count(needed)) {
        fail(std::string("no <") + needed + ">");
      }
    }
    if (!charset_) {
      fail("no <meta charset=\"utf-8\">");
    }
    return report_;
  }

 private:
  // The offset is that of i_ when the rule is checked, so the closing checks give the place where
  // reading stopped.
  void fail(const std::string& what) { report_.errors.push_back(what + " (at " + std::to_string(i_) + ")"); }

  std::string name() {
    size_t b = i_;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-')) {
      ++i_;
    }
    return s_.substr(b, i_ - b);
  }

  void skipBlanks() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) {
      ++i_;
    }
  }

  void startTag() {
    ++i_;
    const std::string tag = name();
    if (tag.empty() || tag != lower(tag) || !kElements.count(tag)) {
      fail("element <" + tag + "> is not allowed");
    }
    // Taken before this element is pushed, so the top of the stack is still its parent; empty at
    // the root.
    const std::string parent = stack_.empty() ? "" : report_.elements[stack_.back()].name;
    // The first half fails for a root other than html and for a nested html. The second catches
    // another html after the first has closed, which is why seen_ is filled only below.
    if (stack_.empty() != (tag == "html") || (seen_.count("html") && tag == "html")) {
      fail("<html> must be the one root element");
    }
    if (auto it = kParents.find(tag); it != kParents.end() && !it->second.count(parent)) {
      fail("<" + tag + "> inside <" + parent + ">");
    }
    // Looks at every open element, not just the parent, so a ul in a b in a p is caught too.
    // Browsers end a p by themselves when such a block starts.
    if (kBlocks.count(tag) && inside("p")) {
      fail("<" + tag + "> inside <p>");
    }
    if (tag == "body" && !seen_.count("head")) {
      fail("<body> before <head>");
    }
    seen_.insert(tag);
    std::map<std::string, std::string> attributes;
    while (true) {
      skipBlanks();
      if (i_ >= s_.size()) {
        fail("unterminated tag <" + tag + ">");
        return;
      }
      if (s_[i_] == '>') {
        ++i_;
        break;
      }
      const std::string attribute = name();
      if (attribute.empty()) {
        fail("bad character in <" + tag + ">");
        // Step over the character, or the loop would meet it again for ever. The slash of a
        // self-closing br ends up here.
        ++i_;
        continue;
      }
      if (!kAttributes.count(attribute)) {
        fail("attribute " + attribute + " is not allowed");
      }
      if (attributes.count(attribute)) {
        fail("attribute " + attribute + " given twice");
      }
      std::string value;
      if (i_ < s_.size() && s_[i_] == '=') {
        if (s_.compare(i_, 2, "=\"") != 0) {
          fail("attribute " + attribute + " is not quoted");
          // i_ stays on the equals sign, so run() reads the rest of the tag as text. The element
          // is neither recorded nor pushed.
          return;
        }
        const size_t end = s_.find('"', i_ + 2);
        if (end == std::string::npos) {
          fail("unterminated attribute " + attribute);
          return;
        }
        value = s_.substr(i_ + 2, end - i_ - 2);
        if (value.find('<') != std::string::npos) {
          fail("< in attribute " + attribute);
        }
        i_ = end + 1;
      }
      attributes[attribute] = value;
    }
    if (attributes.count("href")) {
      const std::string& href = attributes["href"];
      if (href.size() < 2 || href[0] != '#') {
        fail("reference outside the page: " + href);
      } else {
        hrefs_.push_back(href.substr(1));
      }
    }
    if (attributes.count("id") && !ids_.insert(attributes["id"]).second) {
      fail("id " + attributes["id"] + " given twice");
    }
    if (tag == "meta" && attributes.count("charset")) {
      charset_ = lower(attributes["charset"]) == "utf-8";
    }
    // operator[] gives an empty string for a missing lang, so absent and empty fail alike.
    if (tag == "html" && attributes["lang"].empty()) {
      fail("<html> has no lang");
    }
    report_.elements.push_back({tag, {}});
    const size_t index = report_.elements.size() - 1;
    // The var is not on the stack yet, so the marker goes to its ancestors only. A p holding "set
    // ", a var with "n" and " now" gets "set \x01 now", while the var's own text is "n".
    if (tag == "var") {
      for (size_t open : stack_) {
        report_.elements[open].text += '\x01';
      }
    }
    if (tag == "style") {
      // Style content is raw text, so it is taken whole instead of being parsed. i_ is left on the
      // end tag for endTag() to pop the element; if there is none, reading ends and style is
      // reported as never closed.
      const size_t end = s_.find("</style>", i_);
      const std::string css = lower(s_.substr(i_, end == std::string::npos ? std::string::npos : end - i_));
      for (const char* banned : {"url(", "@import", "//", "expression(", "image-set("}) {
        if (css.find(banned) != std::string::npos) {
          fail(std::string("style sheet holds ") + banned);
        }
      }
      report_.elements[index].text = css;
      i_ = end == std::string::npos ? s_.size() : end;
    }
    if (!kVoid.count(tag)) {
      stack_.push_back(index);
    }
  }

  bool inside(const std::string& tag) const {
    return std::any_of(stack_.begin(), stack_.end(), [&](size_t e) { return report_.elements[e].name == tag; });
  }

  void endTag() {
    i_ += 2;
    const std::string tag = name();
    skipBlanks();
    if (i_ >= s_.size() || s_[i_] != '>') {
      fail("bad end tag </" + tag + ">");
    }
    ++i_;
    if (kVoid.count(tag)) {
      fail("end tag of the void element <" + tag + ">");
      return;
    }
    // The stack is left alone on a mismatch, so one missing end tag also makes the end tags
    // further out fail.
    if (stack_.empty() || report_.elements[stack_.back()].name != tag) {
      fail("</" + tag + "> does not close the open element");
      return;
    }
    stack_.pop_back();
  }

  void text() {
    const size_t end = std::min(s_.find('<', i_), s_.size());
    std::string decoded;
    for (size_t k = i_; k < end; ++k) {
      if (s_[k] != '&') {
        decoded += s_[k];
        continue;
      }
      // An entity must end before the next tag. For &lt; at k = 0 the semicolon is at 3 and the
      // name is the 2 characters from 1; k then moves to 3 and the loop steps past it.
      const size_t semi = s_.find(';', k);
      const std::string entity = semi == std::string::npos || semi > end ? "" : s_.substr(k + 1, semi - k - 1);
      if (!kEntities.count(entity)) {
        i_ = k;
        fail("unknown or bare & in text");
        continue;
      }
      decoded += kEntities.at(entity);
      k = semi;
    }
    if (stack_.empty() && decoded.find_first_not_of(" \t\r\n") != std::string::npos) {
      fail("text outside <html>");
    }
    const bool inVar = inside("var");
    for (size_t open : stack_) {
      // Text in a var reaches only the var, as its ancestors already hold the marker in its place.
      if (!inVar || report_.elements[open].name == "var") {
        report_.elements[open].text += decoded;
      }
    }
    i_ = end;
  }

  const std::string& s_;
  size_t i_ = 0;
  // Indexes into report_.elements, outermost first. Pointers would dangle when that vector grows.
  std::vector<size_t> stack_;
  std::set<std::string> seen_;
  std::set<std::string> ids_;
  std::vector<std::string> hrefs_;
  bool charset_ = false;
  HtmlReport report_;
};

}  // namespace

HtmlReport checkHtml(const std::string& page) { return Checker(page).run(); }

}  // namespace vl::test
