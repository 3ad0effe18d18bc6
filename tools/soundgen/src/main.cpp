// soundgen OUTPUT_DIR: writes the game's sounds into OUTPUT_DIR.
// The output depends on nothing but this code, so every run gives the same bytes.

#include "Sounds.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: soundgen OUTPUT_DIR\n");
        return 2;
    }
    try {
        std::filesystem::path dir(argv[1]);
        std::filesystem::create_directories(dir);
        for (const SoundFile& file : buildAllSounds()) {
            std::ofstream out(dir / file.name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
            if (!out) {
                std::fprintf(stderr, "soundgen: cannot write %s\n", (dir / file.name).c_str());
                return 1;
            }
            std::printf("%s: %zu bytes\n", file.name.c_str(), file.bytes.size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soundgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
