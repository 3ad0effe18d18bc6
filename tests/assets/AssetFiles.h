// The committed model files, loaded once per test binary.
#pragma once

#include "AssetInspect.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

// Turns bare file names into paths under the source tree's model folder and parses a model the
// first time it is asked for.
inline std::string modelPath(const std::string& name)
{
    return std::string(HENWARDEN_SOURCE_DIR) + "/assets/models/" + name;
}

inline const InspectModel& committedModel(const std::string& name)
{
    // Map entries never move, so references handed out earlier stay valid as more models are
    // added.
    static std::map<std::string, InspectModel> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        InspectModel model;
        std::string error;
        bool ok = loadInspectModel(modelPath(name), model, error);
        EXPECT_TRUE(ok) << name << ": " << error;
        it = cache.emplace(name, std::move(model)).first;
    }
    return it->second;
}
