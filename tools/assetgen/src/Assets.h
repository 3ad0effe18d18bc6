// The game's generated assets, one function per file. Each returns the file's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// An 8-bit RGB image, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

Image makeFurImage();
Bytes encodePng(const Image& image);

Bytes buildFarm();
Bytes buildChicken();
Bytes buildSquirrel(const Bytes& furPng);

// Where each file goes under the output folder (the game reads these names).
struct AssetFile {
    std::string name;
    Bytes bytes;
};
std::vector<AssetFile> buildAllAssets();
