#pragma once
// The fuzz targets of the seed runner, by name: each target's entry point and its optional
// initialisation (the libFuzzer pair, renamed per target when they share the seed runner).
#include <cstddef>
#include <cstdint>

struct SeedTarget {
  const char* name;
  int (*one_input)(const std::uint8_t* data, std::size_t size);
  int (*initialize)(int* argc, char*** argv);  // null when the target has none
};

extern const SeedTarget kSeedTargets[];
extern const std::size_t kSeedTargetCount;
