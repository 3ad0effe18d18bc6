// The committed sound files: every sound the game plays, one file each.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string>& committedSoundNames()
{
    // Built once, on first use, and handed out by reference. The regeneration test expects the
    // generator to write exactly as many files as are listed, so a new sound needs its name here
    // too.
    static const std::vector<std::string> names = {
        "footstep_grass.wav", "footstep_wood.wav", "jump.wav",
        "land.wav",           "cluck.wav",         "squirrel_chatter.wav",
        "pick_up.wav",        "drop.wav",          "chicken_counted.wav",
        "tick.wav",           "win.wav",           "lose.wav",
        "farm_ambience.wav",
    };
    return names;
}

inline std::string soundPath(const std::string& name)
{
    return std::string(HENWARDEN_SOURCE_DIR) + "/assets/sounds/" + name;
}
