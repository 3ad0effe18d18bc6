#pragma once
// Smaller SPIR-V for the same shader, made once when a stage is compiled (the shader cache keeps
// the result).
//
// glslang writes SPIR-V as it parses: every local a variable in memory, every helper a function
// call. A driver turns that into its own form again for every pipeline it builds, and a software
// driver spends most of a pipeline's build doing so: lavapipe built the game's thirteen pipelines
// in about a fifth less time from optimised SPIR-V, for pictures identical to the byte. The
// optimiser changes no result (no reassociation, nothing an exact float would notice).

#include <cstdint>
#include <string>
#include <vector>

// The SPIR-V optimised for speed, or `spirv` as it is when the optimiser refuses it (an invalid
// module, an unknown instruction): the driver then gets what glslang wrote.
std::vector<uint32_t> tvrOptimizeSpirv(const std::vector<uint32_t>& spirv);

// Names the optimiser and its version, for the shader cache's key.
std::string tvrSpirvOptimizerVersion();
