// A strict checker for the pages the program ships: well-formed HTML with every element closed,
// a small element and attribute set, and no reference to anything outside the page.
#pragma once

#include <string>
#include <vector>

namespace vl::test {

struct HtmlElement {
  std::string name;
  std::string text;   // character data inside it, entities decoded, <var> parts replaced by '\x01'
};

struct HtmlReport {
  std::vector<std::string> errors;        // empty: the page passed
  std::vector<HtmlElement> elements;      // every element, in document order
};

HtmlReport checkHtml(const std::string& page);

}  // namespace vl::test
