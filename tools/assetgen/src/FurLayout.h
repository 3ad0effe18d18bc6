// The squirrel's fur atlas, shared by the texture painter and the squirrel's texture coordinates.
#pragma once

constexpr int kFurSize = 256;       // square, a power of two
constexpr int kFurTailRow = 160;    // body fur above, tail fur from here
constexpr int kFurDetailRow = 224;  // dark and tan patches from here to the bottom

// Texture coordinates of the bands (v grows downwards in the image).
constexpr float kFurBodyV0 = 0.02f;                                  // middle of the back
constexpr float kFurBodyV1 = float(kFurTailRow) / kFurSize - 0.02f;  // middle of the belly
constexpr float kFurTailV0 = float(kFurTailRow) / kFurSize + 0.02f;
constexpr float kFurTailV1 = float(kFurDetailRow) / kFurSize - 0.02f;
constexpr float kFurDetailV = (float(kFurDetailRow) / kFurSize + 1.0f) / 2.0f;
