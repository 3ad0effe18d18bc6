// The squirrel's fur: a small atlas the squirrel's texture coordinates point into.
//   rows   0..159  body fur, dark brown along the back, chestnut flanks, cream belly
//   rows 160..223  tail fur, longer strands with pale tips towards the bottom
//   rows 224..255  left half near-black (eyes, nose), right half pale tan (paws, inner ears)

#include "Assets.h"
#include "FurLayout.h"
#include "Random.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

struct Rgb {
    float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

float smoothstep(float e0, float e1, float x)
{
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Base colour of a texel before noise and strands.
Rgb baseColour(int x, int y)
{
    // Deep tones: the game samples the picture as plain (not sRGB) values and its sRGB target
    // lightens them on the way out, so these come out as a chestnut squirrel, not a grey one.
    const Rgb back{66, 38, 22}, flank{128, 70, 34}, belly{214, 190, 150};
    const Rgb tail{112, 62, 32}, tailTip{170, 130, 95};
    const Rgb dark{20, 14, 12}, tan{190, 140, 115};
    if (y < kFurTailRow) {
        float f = float(y) / float(kFurTailRow);
        Rgb c = mix(back, flank, smoothstep(0.0f, 0.6f, f));
        return mix(c, belly, smoothstep(0.68f, 0.8f, f));
    }
    if (y < kFurDetailRow)
        return mix(tail, tailTip, smoothstep(0.6f, 1.0f, float(y - kFurTailRow) / float(kFurDetailRow - kFurTailRow)));
    return x < kFurSize / 2 ? dark : tan;
}

// Value noise on a wrapping lattice, so the atlas tiles along u.
struct ValueNoise {
    int cells;
    std::vector<float> lattice;

    ValueNoise(Rng& rng, int cells) : cells(cells), lattice(size_t(cells * cells))
    {
        for (float& v : lattice) v = rng.unit();
    }

    float at(float u, float v) const
    {
        float x = u * float(cells), y = v * float(cells);
        int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        float fx = x - float(x0), fy = y - float(y0);
        auto L = [&](int i, int j) {
            return lattice[size_t(((j % cells + cells) % cells) * cells + (i % cells + cells) % cells)];
        };
        fx = fx * fx * (3.0f - 2.0f * fx);
        fy = fy * fy * (3.0f - 2.0f * fy);
        float top = L(x0, y0) + (L(x0 + 1, y0) - L(x0, y0)) * fx;
        float bottom = L(x0, y0 + 1) + (L(x0 + 1, y0 + 1) - L(x0, y0 + 1)) * fx;
        return top + (bottom - top) * fy;
    }
};

// Which band a row belongs to: strands stay inside their band so the eyes keep clean edges.
int band(int y) { return y < kFurTailRow ? 0 : (y < kFurDetailRow ? 1 : 2); }

}  // namespace

Image makeFurImage()
{
    const int n = kFurSize;
    Rng rng(0x5EED'F0A7ull);
    std::vector<float> shade(size_t(n * n), 1.0f);

    // Strands: short bright or dark streaks lying along u, which runs nose to tail on the
    // body and root to tip on the tail; longer in the tail.
    for (int s = 0; s < 9000; ++s) {
        int x0 = rng.below(n), y0 = rng.below(kFurDetailRow);
        int b = band(y0);
        float length = b == 1 ? rng.range(6.0f, 14.0f) : rng.range(3.0f, 8.0f);
        float angle = rng.range(-0.35f, 0.35f);
        float factor = rng.unit() < 0.5f ? rng.range(0.72f, 0.9f) : rng.range(1.1f, 1.3f);
        float dx = std::cos(angle), dy = std::sin(angle);
        for (float t = 0.0f; t < length; t += 0.5f) {
            int x = ((int(std::lround(float(x0) + dx * t)) % n) + n) % n;
            int y = int(std::lround(float(y0) + dy * t));
            if (y < 0 || y >= n || band(y) != b) break;
            // Strands fade towards their tips.
            float w = 1.0f - t / length;
            shade[size_t(y * n + x)] = shade[size_t(y * n + x)] * (1.0f + (factor - 1.0f) * w * 0.5f);
        }
    }

    ValueNoise coarse(rng, 8), fine(rng, 32);
    Image image;
    image.width = n;
    image.height = n;
    image.rgb.resize(size_t(n * n * 3));
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float u = (float(x) + 0.5f) / float(n), v = (float(y) + 0.5f) / float(n);
            float noise = 0.88f + 0.16f * coarse.at(u, v) + 0.08f * fine.at(u, v);
            if (band(y) == 2) noise = 0.95f + 0.1f * fine.at(u, v);  // small, flat patches
            float k = noise * shade[size_t(y * n + x)];
            Rgb c = baseColour(x, y);
            uint8_t* p = &image.rgb[size_t((y * n + x) * 3)];
            p[0] = uint8_t(std::clamp(std::lround(c.r * k), 0L, 255L));
            p[1] = uint8_t(std::clamp(std::lround(c.g * k), 0L, 255L));
            p[2] = uint8_t(std::clamp(std::lround(c.b * k), 0L, 255L));
        }
    }
    return image;
}

Bytes encodePng(const Image& image)
{
    Bytes out;
    auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<Bytes*>(context);
        auto* p = static_cast<unsigned char*>(data);
        bytes->insert(bytes->end(), p, p + size);
    };
    if (!stbi_write_png_to_func(append, &out, image.width, image.height, 3, image.rgb.data(), image.width * 3))
        throw std::runtime_error("PNG encoding failed");
    return out;
}
