// The string literals of C++ sources, as the program holds them: adjacent literals joined,
// escapes decoded to UTF-8, raw strings taken as written, comments left out.
#pragma once

#include <filesystem>
#include <string>

namespace vl::test {

// Every literal of one source text, each followed by a line feed.
std::string sourceLiterals(const std::string& source);

// The literals of every .cpp and .h file under the folders given (relative to root).
std::string sourceLiteralsUnder(const std::filesystem::path& root, std::initializer_list<const char*> folders);

}  // namespace vl::test
