#pragma once
// Writing seed files for the fuzz corpora, shared by the seed-making programs.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline void write_seed(const std::filesystem::path& dir, const std::string& name,
                       const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
