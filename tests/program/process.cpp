// The parts of the end-to-end test support that are the same on every platform.
#include "program/process.hpp"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

// Turns UTF-8 text into native paths and back, reads and writes whole files as raw bytes, and
// gives a test a folder of its own. Paths are kept as UTF-8 strings and go through native_path
// just before they reach the file system, because a path built from plain char text is read in the
// platform's narrow encoding, which on Windows need not be UTF-8.
std::filesystem::path native_path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_path(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string read_file(const std::string& path) {
  std::ifstream in(native_path(path), std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(native_path(path), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

temp_dir::temp_dir() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path folder = base / ("facetor-test-" + std::to_string(random()));
    // create_directory answers false when the folder exists already: another test's.
    if (std::filesystem::create_directory(folder)) {
      path = utf8_path(folder);
      return;
    }
  }
  throw std::runtime_error("no fresh folder in " + utf8_path(base));
}

temp_dir::~temp_dir() {
  // The error_code overload reports a failed removal without throwing; an exception leaving a
  // destructor would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(native_path(path), ignored);
}
