// assetpreview: a small software rasteriser to look at our generated models without the game.
//   assetpreview OUT.png MODEL.glb [--eye x y z] [--target x y z] [--fov deg | --ortho halfHeight]
//                [--size w h] [--chicken static|animated] [--time t] [--strip n]
// --strip n draws n panels side by side over the clip (animated chicken), each w × h.
// Back faces are painted magenta, so a face wound the wrong way shows up at once. Colours are
// treated as the game treats them: factors and texels lit as linear values, then sRGB-encoded.

#include "AssetInspect.h"

#include <stb_image_write.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// A positive ortho takes precedence over fov. The negative default time selects the nodes' own
// pose rather than a moment of the clip.
struct Options {
    std::string out, model;
    glm::vec3 eye{10.0f, 8.0f, 10.0f}, target{0.0f};
    float fov = 50.0f, ortho = 0.0f;
    int width = 800, height = 600;
    std::string chicken;  // "", "static" or "animated"
    float time = -1.0f;
    int strip = 1;
};

bool parse(int argc, char** argv, Options& o)
{
    if (argc < 3) return false;
    o.out = argv[1];
    o.model = argv[2];
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        // True when n values follow the option. With argc = 6 and --eye at index 3, 3 + 3 < 6 is
        // false, so no branch matches and the final else rejects the command line just as it does
        // an unknown option.
        auto need = [&](int n) { return i + n < argc; };
        if (a == "--eye" && need(3)) {
            o.eye = {std::atof(argv[i + 1]), std::atof(argv[i + 2]), std::atof(argv[i + 3])};
            i += 3;
        } else if (a == "--target" && need(3)) {
            o.target = {std::atof(argv[i + 1]), std::atof(argv[i + 2]), std::atof(argv[i + 3])};
            i += 3;
        } else if (a == "--fov" && need(1))
            o.fov = float(std::atof(argv[++i]));
        else if (a == "--ortho" && need(1))
            o.ortho = float(std::atof(argv[++i]));
        else if (a == "--size" && need(2)) {
            o.width = std::atoi(argv[i + 1]);
            o.height = std::atoi(argv[i + 2]);
            i += 2;
        } else if (a == "--chicken" && need(1))
            o.chicken = argv[++i];
        else if (a == "--time" && need(1))
            o.time = float(std::atof(argv[++i]));
        else if (a == "--strip" && need(1))
            o.strip = std::max(1, std::atoi(argv[++i]));
        else
            return false;
    }
    return true;
}

}  // namespace

// Loads the model, projects each triangle and fills pixels against a depth buffer, then writes the
// PNG. Returns 2 for a bad command line, 1 when loading or writing fails and 0 on success.
int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: assetpreview OUT.png MODEL.glb [--eye x y z] [--target x y z] [--fov deg | --ortho h] "
                     "[--size w h] [--chicken static|animated] [--time t] [--strip n]\n");
        return 2;
    }
    InspectModel model;
    std::string error;
    if (!loadInspectModel(o.model, model, error)) {
        std::fprintf(stderr, "assetpreview: %s\n", error.c_str());
        return 1;
    }
    // Only the first image is used, for any primitive that has texture coordinates. The pointer
    // refers into model, which lives until main returns.
    const tinygltf::Image* texture = model.gltf.images.empty() ? nullptr : &model.gltf.images[0];
    const int panelWidth = o.width;
    // From here o.width is the whole image, the row length for pixel indexing, while panelWidth
    // sets the aspect ratio and each panel's bounds.
    o.width = panelWidth * o.strip;

    // lookAt cannot build its axes from an up vector parallel to the view direction, so a view
    // within about 8° of vertical uses -z as up.
    glm::vec3 up = std::abs(glm::normalize(o.target - o.eye).y) > 0.99f ? glm::vec3(0, 0, -1) : glm::vec3(0, 1, 0);
    glm::mat4 view = glm::lookAt(o.eye, o.target, up);
    float aspect = float(panelWidth) / float(o.height);
    glm::mat4 proj = o.ortho > 0.0f ? glm::ortho(-o.ortho * aspect, o.ortho * aspect, -o.ortho, o.ortho, 0.01f, 1000.0f)
                                    : glm::perspective(glm::radians(o.fov), aspect, 0.05f, 1000.0f);
    glm::mat4 vp = proj * view;

    std::vector<float> depth(size_t(o.width * o.height), std::numeric_limits<float>::max());
    std::vector<unsigned char> rgb(size_t(o.width * o.height * 3));
    for (int y = 0; y < o.height; ++y)
        for (int x = 0; x < o.width; ++x) {
            // k grows from 0 at the top row towards 1 at the bottom, making a vertical gradient:
            // halfway down, the colour is (180, 210, 235).
            float k = float(y) / float(o.height);
            unsigned char* p = &rgb[size_t((y * o.width + x) * 3)];
            p[0] = (unsigned char)(150 + 60 * k);
            p[1] = (unsigned char)(190 + 40 * k);
            p[2] = 235;
        }
    const glm::vec3 light = glm::normalize(glm::vec3(0.4f, 1.0f, 0.3f));

    for (int panel = 0; panel < o.strip; ++panel) {
        const int x0Panel = panel * panelWidth;
        // A one-second clip in four panels is sampled at 0, 0.25, 0.5 and 0.75. The end is left
        // out because in a looping clip it repeats the start. With several panels, --time has no
        // effect.
        float time = o.strip > 1 ? clipLength(model.gltf) * float(panel) / float(o.strip) : o.time;
        std::vector<glm::mat4> skin;
        if (o.chicken == "animated") skin = skinMatrices(model.gltf, time);
        for (const InspectPrimitive& prim : model.primitives) {
            std::vector<glm::vec3> world(prim.positions.size());
            for (size_t i = 0; i < world.size(); ++i) {
                if (o.chicken == "static")
                    world[i] = staticChickenPoint(prim.positions[i]);
                else if (o.chicken == "animated")
                    world[i] = animatedChickenPoint(prim.positions[i], prim.joints[i], prim.weights[i], skin);
                else
                    world[i] = prim.positions[i];
            }
            // Three indices make a triangle; one or two left over at the end are ignored.
            for (size_t t = 0; t + 2 < prim.indices.size(); t += 3) {
                uint32_t id[3] = {prim.indices[t], prim.indices[t + 1], prim.indices[t + 2]};
                glm::vec3 sp[3];
                bool clipped = false;
                for (int k = 0; k < 3; ++k) {
                    glm::vec4 c = vp * glm::vec4(world[id[k]], 1.0f);
                    // A vertex at or behind the eye has no usable projection. Triangles are not
                    // cut at the near plane, so one such vertex drops the whole triangle, and the
                    // divided values are never used.
                    if (c.w <= 0.01f) clipped = true;
                    c /= c.w;
                    // Maps -1..1 to the panel's pixels, with y flipped because image rows run
                    // downwards. In the second 800-pixel panel, c.x = 0 lands at 800 + 400 = 1200.
                    sp[k] = glm::vec3(float(x0Panel) + (c.x * 0.5f + 0.5f) * float(panelWidth),
                                      (0.5f - c.y * 0.5f) * float(o.height), c.z);
                }
                if (clipped) continue;
                // One normal per face, taken from the placed vertices, so shading follows the pose
                // and the file's own normals play no part.
                glm::vec3 n = glm::normalize(glm::cross(world[id[1]] - world[id[0]], world[id[2]] - world[id[0]]));
                // Twice the signed area. Corners (0, 0), (0, 10), (10, 10) run counter-clockwise
                // on screen and give 0 × 10 - 10 × 10 = -100, a front face.
                float area = (sp[1].x - sp[0].x) * (sp[2].y - sp[0].y) - (sp[2].x - sp[0].x) * (sp[1].y - sp[0].y);
                bool back = area >= 0.0f;  // screen y points down, so front faces have negative area here
                float shade = 0.25f + 0.75f * std::max(0.0f, glm::dot(n, light));
                // The bounding box is clamped to the panel as well as the image, so a shape
                // leaving one panel cannot paint into its neighbour.
                int x0 = std::max(x0Panel, int(std::floor(std::min({sp[0].x, sp[1].x, sp[2].x}))));
                int x1 = std::min(x0Panel + panelWidth - 1, int(std::ceil(std::max({sp[0].x, sp[1].x, sp[2].x}))));
                int y0 = std::max(0, int(std::floor(std::min({sp[0].y, sp[1].y, sp[2].y}))));
                int y1 = std::min(o.height - 1, int(std::ceil(std::max({sp[0].y, sp[1].y, sp[2].y}))));
                // A triangle seen edge-on covers no pixels, and skipping it here keeps the
                // divisions by area below from dividing by zero.
                if (area == 0.0f) continue;
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) {
                        float px = float(x) + 0.5f, py = float(y) + 0.5f;
                        // The weights are tested at the pixel's centre. Dividing by the signed
                        // area makes them positive inside for either winding, so back faces are
                        // filled too.
                        float w0 = ((sp[1].x - px) * (sp[2].y - py) - (sp[2].x - px) * (sp[1].y - py)) / area;
                        float w1 = ((sp[2].x - px) * (sp[0].y - py) - (sp[0].x - px) * (sp[2].y - py)) / area;
                        float w2 = 1.0f - w0 - w1;
                        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                        float z = w0 * sp[0].z + w1 * sp[1].z + w2 * sp[2].z;
                        size_t pi = size_t(y * o.width + x);
                        // The smaller depth wins; on a tie the triangle drawn first keeps the
                        // pixel.
                        if (z >= depth[pi]) continue;
                        depth[pi] = z;
                        glm::vec3 c(prim.baseColor);
                        if (!prim.colors.empty())
                            c *= w0 * prim.colors[id[0]] + w1 * prim.colors[id[1]] + w2 * prim.colors[id[2]];
                        if (texture && !prim.uvs.empty() && !texture->image.empty()) {
                            glm::vec2 uv = w0 * prim.uvs[id[0]] + w1 * prim.uvs[id[1]] + w2 * prim.uvs[id[2]];
                            // A coordinate of exactly 1 on a 256-pixel texture gives 256, which
                            // the clamp brings back to 255. Values outside 0..1 take the edge
                            // texel.
                            int tx = std::clamp(int(uv.x * float(texture->width)), 0, texture->width - 1);
                            int ty = std::clamp(int(uv.y * float(texture->height)), 0, texture->height - 1);
                            const unsigned char* tp =
                                &texture->image[size_t((ty * texture->width + tx) * texture->component)];
                            c *= glm::vec3(tp[0], tp[1], tp[2]) / 255.0f;
                        }
                        // The encoding is a plain 2.2 power: a linear 0.5 becomes about 0.73 and
                        // is stored as 186. Magenta replaces the finished colour, so light never
                        // darkens it.
                        c = back ? glm::vec3(1.0f, 0.0f, 1.0f) : glm::pow(c * shade, glm::vec3(1.0f / 2.2f));
                        unsigned char* p = &rgb[pi * 3];
                        for (int k = 0; k < 3; ++k) p[k] = (unsigned char)std::clamp(int(c[k] * 255.0f), 0, 255);
                    }
            }
        }
    }
    if (!stbi_write_png(o.out.c_str(), o.width, o.height, 3, rgb.data(), o.width * 3)) {
        std::fprintf(stderr, "assetpreview: cannot write %s\n", o.out.c_str());
        return 1;
    }
    return 0;
}
