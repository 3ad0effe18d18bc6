// The table of object kinds: what the rows must agree on for the pen, the walk and the carry to
// hold together when a kind is added.
#include <gtest/gtest.h>

#include <string>

#include "kinds/ObjectKinds.h"

namespace {

TEST(ObjectKinds, RowsAreFoundByContentAndACarriedNameIsAnAnimalThatNeitherWalksNorCounts)
{
    const std::string squirrelCopy = "squirrel";
    EXPECT_EQ(objectKind(squirrelCopy.c_str()).name, kNameSquirrel);
    // No kind: scenery that does nothing.
    for (const char* unknown : {static_cast<const char*>(nullptr), "tractor", kNamePickedUp}) {
        const ObjectKind& none = objectKind(unknown);
        EXPECT_FALSE(none.animal);
        EXPECT_EQ(none.pen, PenRole::Ignored);
        EXPECT_FALSE(none.walksToPen);
    }
    for (const char* name : {kNameFarm, kNameChicken, kNameAnimated, kNameSquirrel, kNamePickedUpSquirrel}) {
        SCOPED_TRACE(name);
        const ObjectKind& kind = objectKind(name);
        ASSERT_EQ(kind.name, name);
        EXPECT_GT(kind.scale, 0.0f);
        EXPECT_GT(kind.density, 0.0f);
        // Only animals count, walk or call; the farm is scenery.
        if (!kind.animal) {
            EXPECT_EQ(kind.pen, PenRole::Ignored);
            EXPECT_FALSE(kind.walksToPen);
            EXPECT_EQ(kind.call, AnimalCall::None);
        }
        if (kind.carriedName == nullptr) continue;
        const ObjectKind& carried = objectKind(kind.carriedName);
        EXPECT_EQ(carried.name, kind.carriedName);
        EXPECT_TRUE(carried.animal);
        EXPECT_EQ(carried.pen, PenRole::Ignored);
        EXPECT_FALSE(carried.walksToPen);
        EXPECT_EQ(carried.carriedName, nullptr);
    }
}

}  // namespace
