#pragma once
// What each kind of placed object is, one row per kind, keyed by the name literals below. Every
// model instance and every body of a kind points to its literal, so names compare equal by
// pointer exactly when they do by content; the table itself is searched by content.
//
// Adding an animal kind is one new row here (with its literal), then its model and its
// placement in the game's assembly.

extern const char kNameFarm[];              // "farm"
extern const char kNameChicken[];           // "chicken": a chicken drawn without a skeleton
extern const char kNameAnimated[];          // "animated": the walking (skinned) chicken
extern const char kNameSquirrel[];          // "squirrel"
extern const char kNamePickedUpSquirrel[];  // "pickedUpSquirrel": the name a carried squirrel goes by
extern const char kNamePickedUp[];          // "pickedUp": carriedName before the first pick-up, no kind

// What a body of the kind does to the pen's count while it is inside.
enum class PenRole {
    Ignored,     // the farm, a carried squirrel
    Collected,   // counts as collected
    LosesRound,  // the round is lost as soon as one gets in
};

// The call an animal makes now and then (the sounds themselves are the game's).
enum class AnimalCall { None, Chicken, Squirrel };

struct ObjectKind {
    const char* name = nullptr;  // the name literal
    // A dynamic body that can be carried, comes back at a spawn point at a restart and counts
    // among the animals; the rest is the farm's scenery, which casts the shadows.
    bool animal = false;
    PenRole pen = PenRole::Ignored;
    bool walksToPen = false;  // heads for the pen by itself
    bool outlined = false;    // drawn with an outline that shows through walls
    // World size over the model file's size. A skinned kind is drawn from the file's vertices
    // with this scale in its model matrix; any other kind has its vertices scaled once, as it is
    // placed. Its body collides at the scaled size either way.
    float scale = 1.0f;
    bool skinned = false;
    float density = 0.1f;  // mass per unit of hull volume
    AnimalCall call = AnimalCall::None;
    // The name its body goes by while carried, when that differs (null: its own).
    const char* carriedName = nullptr;
};

// The row of `name` (compared by content); a row of no kind (scenery that does nothing) for a
// null or unknown name.
const ObjectKind& objectKind(const void* name);
