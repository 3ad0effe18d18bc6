#include "kinds/ObjectKinds.h"

#include <cstring>

const char kNameFarm[] = "farm";
const char kNameChicken[] = "chicken";
const char kNameAnimated[] = "animated";
const char kNameSquirrel[] = "squirrel";
const char kNamePickedUpSquirrel[] = "pickedUpSquirrel";
const char kNamePickedUp[] = "pickedUp";

namespace {

// The chicken's model file is ten times the size of the chickens in the world.
constexpr float kChickenScale = 0.1f;

// A carried squirrel goes by its own name, so it neither walks nor loses the round from the
// player's hands; it is still outlined and still an animal.
const ObjectKind kKinds[] = {
    {.name = kNameFarm},
    {.name = kNameChicken,
     .animal = true,
     .pen = PenRole::Collected,
     .outlined = true,
     .scale = kChickenScale,
     .call = AnimalCall::Chicken},
    {.name = kNameAnimated,
     .animal = true,
     .pen = PenRole::Collected,
     .scale = kChickenScale,
     .skinned = true,
     .call = AnimalCall::Chicken},
    {.name = kNameSquirrel,
     .animal = true,
     .pen = PenRole::LosesRound,
     .walksToPen = true,
     .outlined = true,
     .call = AnimalCall::Squirrel,
     .carriedName = kNamePickedUpSquirrel},
    {.name = kNamePickedUpSquirrel, .animal = true, .outlined = true, .call = AnimalCall::Squirrel},
};

const ObjectKind kNoKind{};

}  // namespace

const ObjectKind& objectKind(const void* name)
{
    if (name == nullptr) return kNoKind;
    for (const ObjectKind& kind : kKinds)
        if (kind.name == name || std::strcmp(kind.name, static_cast<const char*>(name)) == 0) return kind;
    return kNoKind;
}
