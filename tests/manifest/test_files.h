/*
 * Shared file helpers for the manifest tests: read or write a whole file in binary mode, throwing
 * on failure, and the source folder given by VANTOMA_SOURCE_DIR at build time.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace assets_test {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // The stream state is checked after writing, so both a failed open and a failed write throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::filesystem::path source_dir() { return VANTOMA_SOURCE_DIR; }

}  // namespace assets_test
