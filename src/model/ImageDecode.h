#pragma once
// Image decoding for the model library (internal). Only PNG and JPEG are decoded, and only up
// to kMaxImageSide pixels a side: the stb_image we link has known faults in its other decoders,
// and a few bytes of a hostile file may declare an image of gigabytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kMaxImageSide = 8192;

// True when the bytes start like a PNG or JPEG whose declared size is within the limit;
// otherwise false with the reason ("not a PNG or JPEG image").
bool isDecodableImage(const unsigned char* bytes, size_t size, std::string& reason);

// RGBA8 pixels of an image that passed isDecodableImage; empty when stb_image fails.
std::vector<uint8_t> decodeImageRgba8(const unsigned char* bytes, size_t size, int& width, int& height);
