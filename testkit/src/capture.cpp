/*
 * Gives tests whole-file reads and writes, a temporary folder that goes away with its object, and
 * a record of log output. LogCapture puts its own writer in place when made and puts the former
 * one back when destroyed, so nested captures must end in reverse order. Its lines are kept under
 * a mutex, as logging may come from several threads.
 */
#include "yvex_testkit/capture.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <iterator>
#include <sstream>

namespace yvex_testkit {

// A file that cannot be opened reads as empty text, with no error.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir(std::string_view name) {
  // Made by mkdtemp: a name of its own (no run, concurrent or earlier, shares it) and mode 0700.
  std::string pattern = (std::filesystem::temp_directory_path() / ("yvex-" + std::string(name) + "-XXXXXX")).string();
  // Replaces the X's in place, so the pattern holds the folder's real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("temporary folder " + pattern + ": " + std::strerror(errno));
  }
  path_ = pattern;
  owner_ = ::getpid();
}

TempDir::~TempDir() {
  // A forked child has a copy of this object; only the process that made the folder may remove it.
  if (::getpid() != owner_) return;
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path test_output_path(std::string_view name) {
  const std::filesystem::path folder(YVEX_TEST_OUTPUT_DIR);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder / name;
}

LogCapture::LogCapture(std::string_view filter) {
  yvex::set_log_filter(filter);
  // The writer holds this object's address, so the object must stay where it is until the
  // destructor takes the writer out.
  previous_ = yvex::set_log_writer([this](yvex::LogLevel level, std::string_view target, std::string_view message) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(target), std::string(message)});
  });
}

LogCapture::~LogCapture() {
  yvex::set_log_writer(previous_);
  yvex::set_log_filter("");
}

std::vector<std::string> LogCapture::messages() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& l : lines_) out.push_back(l.message);
  return out;
}

std::vector<std::string> LogCapture::target_lines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& l : lines_) out.push_back(l.target + ": " + l.message);
  return out;
}

bool LogCapture::has(std::string_view text) const {
  // Searches target and message joined, so a text such as "net: up" can span both. The lock is
  // taken inside target_lines, not here.
  for (const auto& l : target_lines()) {
    if (l.find(text) != std::string::npos) return true;
  }
  return false;
}

std::size_t LogCapture::count(std::string_view text) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  // Looks at the message alone, unlike has, and counts a line once however often the text occurs
  // in it.
  for (const auto& l : lines_) n += l.message.find(text) != std::string::npos;
  return n;
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace yvex_testkit
