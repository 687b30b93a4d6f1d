#pragma once
// What the pack builder asks of the platform, answered by the renderer's own pieces: the
// picture check is the renderer's decoder (with its size and inflation limits), the system
// font is the dialogue font the renderer falls back on without a pack.
#include <yvex_vantry/build.hpp>

namespace yvex {

// The system font is looked up once, on the first glyph asked.
yvex_vantry::BuildProbes importer_probes();

}  // namespace yvex
