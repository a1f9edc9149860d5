#pragma once
// Whole files as text, for tests that set up or check what a program reads and writes.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qvtest {

// Empty when the file cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the file, making the folders on its way.
inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace qvtest
