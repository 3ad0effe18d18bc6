#include "tavrin/SpirvOptimizer.h"

#include <spirv-tools/libspirv.h>
#include <spirv-tools/optimizer.hpp>

std::vector<uint32_t> tvrOptimizeSpirv(const std::vector<uint32_t>& spirv)
{
    // glslang targets Vulkan 1.1 (SPIR-V 1.3); a Vulkan 1.0 environment would refuse the module.
    spvtools::Optimizer optimizer(SPV_ENV_VULKAN_1_1);
    // Its complaints are not the player's business: a refused module is used as it came.
    optimizer.SetMessageConsumer([](spv_message_level_t, const char*, const spv_position_t&, const char*) {});
    optimizer.RegisterPerformancePasses();
    std::vector<uint32_t> optimized;
    if (spirv.empty() || !optimizer.Run(spirv.data(), spirv.size(), &optimized) || optimized.empty()) return spirv;
    return optimized;
}

std::string tvrSpirvOptimizerVersion() { return std::string("SPIRV-Tools ") + spvSoftwareVersionString(); }
