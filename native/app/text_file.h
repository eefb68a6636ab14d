// Text files the self-tests and the error report write: UTF-8 as it is, each line feed stored as
// a carriage return and a line feed (what a text-mode stream does on Windows), no line end added.
#pragma once

#include <filesystem>
#include <string>

namespace vl {

// The text with every "\n" written as "\r\n".
std::string windowsLineEnds(const std::string& text);

// Creates or truncates the file and writes the text with Windows line ends. Returns false when
// the file cannot be opened or written.
bool writeTextFile(const std::filesystem::path& path, const std::string& text);

}  // namespace vl
