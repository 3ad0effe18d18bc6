/*
 * Builds solids as lists of flat polygons and turns them into flat-shaded triangles. The shape
 * functions produce faces in a local frame; addShape transforms them, checks that they enclose a
 * positive volume and passes them to addFace, which snaps the corners, derives the normal and
 * appends the triangles. Corner order carries the meaning throughout: normals, volume and indices
 * all follow from it, so a face listed the wrong way round is wrong in all three. Faces share no
 * vertices, which lets each keep its own normal.
 */
#include "MeshBuilder.h"

#include "Random.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

namespace {

constexpr float kPi = 3.14159265358979f;

// Positions land on a 1/4096 grid: the files then do not depend on the last bit
// of a sine, and nothing in the game is that small.
glm::vec3 snap(glm::vec3 p)
{
    // As 4096 is a power of two, the division is exact and grid values fit a float: 0.1 becomes
    // 410/4096 = 0.10009765625.
    return glm::vec3(std::round(p.x * 4096.0f), std::round(p.y * 4096.0f), std::round(p.z * 4096.0f)) / 4096.0f;
}

// Newell's method: robust for any planar polygon and follows its winding.
glm::vec3 polygonNormal(const std::vector<glm::vec3>& c)
{
    // Each component sums twice the polygon's area as projected along that axis. A unit square,
    // counter-clockwise in the xy plane, gives (0, 0, 2), which normalises to +z.
    glm::vec3 n(0.0f);
    for (size_t i = 0; i < c.size(); ++i) {
        const glm::vec3& a = c[i];
        const glm::vec3& b = c[(i + 1) % c.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    float len = glm::length(n);
    // The sum vanishes when the corners coincide or lie on one line, which snapping can cause for
    // very small faces; dividing would then give NaN.
    if (len <= 0.0f) throw std::runtime_error("degenerate face");
    return n / len;
}

Face quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) { return Face{{a, b, c, d}}; }
Face tri(glm::vec3 a, glm::vec3 b, glm::vec3 c) { return Face{{a, b, c}}; }

}  // namespace

// lo must lie below hi on each axis, or the fixed corner orders below no longer face outwards.
Shape boxShape(glm::vec3 lo, glm::vec3 hi)
{
    glm::vec3 p[8];
    // Bits 0, 1 and 2 of the index choose hi over lo for x, y and z, so p[5] is (hi.x, lo.y,
    // hi.z).
    for (int i = 0; i < 8; ++i) p[i] = glm::vec3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    return {
        quad(p[0], p[4], p[6], p[2]),  // -x
        quad(p[1], p[3], p[7], p[5]),  // +x
        quad(p[0], p[1], p[5], p[4]),  // -y
        quad(p[2], p[6], p[7], p[3]),  // +y
        quad(p[0], p[2], p[3], p[1]),  // -z
        quad(p[4], p[5], p[7], p[6]),  // +z
    };
}

// A radius of 0 turns that end into an apex with triangles and no cap, so five sides and a zero
// top give five triangles and a base. Only one radius may be 0, and y0 must be below y1.
Shape prismShape(int sides, float radiusBottom, float radiusTop, float y0, float y1, float phase)
{
    Shape shape;
    auto ring = [&](float r, float y, int i) {
        // The modulo makes the last corner identical to the first; the sine of a full turn in
        // floats would leave a tiny gap. The minus sign on z makes the ring counter-clockwise seen
        // from above.
        float a = phase + 2.0f * kPi * float(i % sides) / float(sides);
        return glm::vec3(r * std::cos(a), y, -r * std::sin(a));
    };
    for (int i = 0; i < sides; ++i) {
        glm::vec3 b0 = ring(radiusBottom, y0, i), b1 = ring(radiusBottom, y0, i + 1);
        glm::vec3 t0 = ring(radiusTop, y1, i), t1 = ring(radiusTop, y1, i + 1);
        if (radiusTop <= 0.0f)
            shape.push_back(tri(b0, b1, glm::vec3(0.0f, y1, 0.0f)));
        else if (radiusBottom <= 0.0f)
            shape.push_back(tri(glm::vec3(0.0f, y0, 0.0f), t1, t0));
        else
            shape.push_back(quad(b0, b1, t1, t0));
    }
    if (radiusTop > 0.0f) {
        Face top;
        for (int i = 0; i < sides; ++i) top.corners.push_back(ring(radiusTop, y1, i));
        shape.push_back(top);
    }
    if (radiusBottom > 0.0f) {
        Face bottom;
        // Walks the ring backwards so that the bottom cap faces down.
        for (int i = sides; i > 0; --i) bottom.corners.push_back(ring(radiusBottom, y0, i));
        shape.push_back(bottom);
    }
    return shape;
}

// Bands run from the +y pole to the -y pole. Those touching a pole are triangles, the rest flat
// trapezoids: 10 segments and 7 rings give 20 triangles and 50 quads. It takes at least 3 segments
// and 2 rings to enclose a volume.
Shape sphereShape(int segments, int rings)
{
    auto at = [&](int ring, int seg) {
        float theta = kPi * float(ring) / float(rings);
        float phi = 2.0f * kPi * float(seg % segments) / float(segments);
        return glm::vec3(std::sin(theta) * std::cos(phi), std::cos(theta), -std::sin(theta) * std::sin(phi));
    };
    Shape shape;
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            if (r == 0)
                shape.push_back(tri(glm::vec3(0, 1, 0), at(1, s), at(1, s + 1)));
            else if (r == rings - 1)
                shape.push_back(tri(at(r, s), glm::vec3(0, -1, 0), at(r, s + 1)));
            else
                shape.push_back(quad(at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s + 1)));
        }
    }
    return shape;
}

// Starts from the 12 corners and 20 faces of an icosahedron; each subdivision multiplies the faces
// by four, giving 80, then 320. jitterAmount must stay below 1 so that no vertex is pushed through
// the centre.
Shape icosphereShape(int subdivisions, Rng* jitter, float jitterAmount)
{
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<glm::vec3> v = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                                {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (auto& p : v) p = glm::normalize(p);
    std::vector<glm::uvec3> f = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                 {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                                 {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (int s = 0; s < subdivisions; ++s) {
        // Neighbouring triangles must share the vertex in the middle of their common edge. With
        // separate copies, the jitter would move each one differently and tear the surface open.
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> mid;
        auto midpoint = [&](uint32_t a, uint32_t b) {
            // Neighbours walk a shared edge in opposite directions, so the pair is sorted to give
            // both the same key.
            auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            v.push_back(glm::normalize(v[a] + v[b]));
            return mid[key] = uint32_t(v.size() - 1);
        };
        std::vector<glm::uvec3> next;
        for (auto& tr : f) {
            uint32_t ab = midpoint(tr.x, tr.y), bc = midpoint(tr.y, tr.z), ca = midpoint(tr.z, tr.x);
            // Three corner triangles and the middle one, all wound like their parent.
            next.insert(next.end(), {{tr.x, ab, ca}, {tr.y, bc, ab}, {tr.z, ca, bc}, {ab, bc, ca}});
        }
        f = std::move(next);
    }
    // Radial jitter keeps every vertex on its own ray, so the shape stays star-shaped and closed.
    if (jitter)
        for (auto& p : v) p *= 1.0f + jitter->range(-jitterAmount, jitterAmount);
    Shape shape;
    for (auto& tr : f) shape.push_back(tri(v[tr.x], v[tr.y], v[tr.z]));
    return shape;
}

Shape extrudeShape(const std::vector<glm::vec2>& outline, float z0, float z1)
{
    // The outline is convex and counter-clockwise in the xy plane; +z is the front cap.
    Shape shape;
    // The back cap lists the outline in reverse so that it faces -z; this and the side quads rely
    // on z1 being greater than z0.
    Face front, back;
    size_t n = outline.size();
    for (size_t i = 0; i < n; ++i) {
        front.corners.push_back(glm::vec3(outline[i], z1));
        back.corners.push_back(glm::vec3(outline[n - 1 - i], z0));
        glm::vec2 a = outline[i], b = outline[(i + 1) % n];
        shape.push_back(quad(glm::vec3(a, z0), glm::vec3(b, z0), glm::vec3(b, z1), glm::vec3(a, z1)));
    }
    shape.push_back(front);
    shape.push_back(back);
    return shape;
}

// Needs at least two centres and one radius per centre.
Shape tubeShape(const std::vector<glm::vec3>& centres, const std::vector<float>& radii, int sides)
{
    // Rings perpendicular to the path; a fixed reference vector avoids twisting along gentle curves.
    size_t n = centres.size();
    std::vector<std::vector<glm::vec3>> rings(n);
    glm::vec3 reference(1.0f, 0.0f, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        // Inner rings take the direction between both neighbours, which halves the bend; the end
        // rings have just one neighbour and use their own segment.
        glm::vec3 dir = glm::normalize(centres[std::min(i + 1, n - 1)] - centres[i > 0 ? i - 1 : 0]);
        // Removes the part of the reference that lies along the path. Nothing would be left on a
        // path running along x, so such a path cannot be used here.
        glm::vec3 side = glm::normalize(reference - dir * glm::dot(reference, dir));
        glm::vec3 up = glm::cross(dir, side);
        for (int s = 0; s < sides; ++s) {
            float a = 2.0f * kPi * float(s) / float(sides);
            rings[i].push_back(centres[i] + radii[i] * (std::cos(a) * side + std::sin(a) * up));
        }
    }
    Shape shape;
    for (size_t i = 0; i + 1 < n; ++i) {
        for (int s = 0; s < sides; ++s) {
            int s1 = (s + 1) % sides;
            // Rings need not be parallel, so each quad is split into two flat triangles.
            shape.push_back(tri(rings[i][s], rings[i][s1], rings[i + 1][s1]));
            shape.push_back(tri(rings[i][s], rings[i + 1][s1], rings[i + 1][s]));
        }
    }
    Face start, end;
    for (int s = 0; s < sides; ++s) {
        // Rings turn counter-clockwise about the path direction, so the start cap is reversed to
        // face backwards while the end cap keeps the order.
        start.corners.push_back(rings[0][sides - 1 - s]);
        end.corners.push_back(rings[n - 1][s]);
    }
    shape.push_back(start);
    shape.push_back(end);
    return shape;
}

// Fans each face into triangles and sums the triple products, each six times the volume of a
// tetrahedron with its tip at the origin. For a unit cube with a corner at the origin, three faces
// add 0 and three add 2, giving 6 / 6 = 1. Where the origin lies does not matter for a closed
// shape, and doubles keep the cancelling terms accurate.
float signedVolume(const Shape& shape)
{
    double volume = 0.0;
    for (const Face& face : shape)
        for (size_t i = 1; i + 1 < face.corners.size(); ++i)
            volume += glm::dot(glm::dvec3(face.corners[0]),
                               glm::cross(glm::dvec3(face.corners[i]), glm::dvec3(face.corners[i + 1])));
    return float(volume / 6.0);
}

void addFace(Mesh& mesh, const Face& face, const VertexStyle& style)
{
    std::vector<glm::vec3> corners;
    for (const glm::vec3& c : face.corners) corners.push_back(snap(c));
    // Taken from the snapped corners, so it matches the stored positions. It can throw, and does
    // so before this face has added anything to the mesh.
    glm::vec3 normal = polygonNormal(corners);
    uint32_t base = uint32_t(mesh.positions.size());
    for (const glm::vec3& c : corners) {
        mesh.positions.push_back(c);
        mesh.normals.push_back(normal);
        // Shapes added to one mesh need styles that fill the same streams, or a stream ends up
        // with fewer entries than there are positions.
        if (style.uv) mesh.uvs.push_back(style.uv(c, normal));
        if (style.color) mesh.colors.push_back(style.color(c));
        if (style.joint >= 0) {
            // The index is stored in a byte, so joints go up to 255. The full weight sits on the
            // first slot and the other three have no effect.
            mesh.joints.push_back(glm::u8vec4(uint8_t(style.joint), 0, 0, 0));
            mesh.weights.push_back(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f));
        }
    }
    // A fan around the first corner, valid because faces are convex: a quad with base 8 gives 8,
    // 9, 10 and 8, 10, 11.
    for (uint32_t i = 1; i + 1 < corners.size(); ++i)
        mesh.indices.insert(mesh.indices.end(), {base, base + i, base + i + 1});
}

// The whole shape is transformed and checked before any face is appended, so a failed volume check
// leaves the mesh untouched.
void addShape(Mesh& mesh, const Shape& shape, const glm::mat4& transform, const VertexStyle& style)
{
    // A negative determinant, as from S(-1, 1, 1), means the transform mirrors and flips the
    // winding; reversing the corners restores it.
    bool mirrored = glm::determinant(glm::mat3(transform)) < 0.0f;
    Shape placed;
    for (const Face& face : shape) {
        Face f;
        for (const glm::vec3& c : face.corners) f.corners.push_back(glm::vec3(transform * glm::vec4(c, 1.0f)));
        if (mirrored) f.corners.assign(f.corners.rbegin(), f.corners.rend());
        placed.push_back(std::move(f));
    }
    // Every solid must face outwards: the renderer culls back faces and the physics
    // mesh relies on the winding too.
    if (signedVolume(placed) <= 0.0f) throw std::runtime_error("shape turned inside out");
    for (const Face& f : placed) addFace(mesh, f, style);
}

// Products of these apply from right to left: T * Rx * S scales first, then rotates, then moves.
glm::mat4 T(float x, float y, float z) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)); }
glm::mat4 T(glm::vec3 v) { return glm::translate(glm::mat4(1.0f), v); }
glm::mat4 Rx(float degrees) { return glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::vec3(1, 0, 0)); }
glm::mat4 Ry(float degrees) { return glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::vec3(0, 1, 0)); }
glm::mat4 Rz(float degrees) { return glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::vec3(0, 0, 1)); }
glm::mat4 S(float x, float y, float z) { return glm::scale(glm::mat4(1.0f), glm::vec3(x, y, z)); }
glm::mat4 S(float s) { return S(s, s, s); }

// a and b must differ, since the axis is divided by its length, and a given widthHint must not be
// parallel to the segment.
glm::mat4 alongSegment(glm::vec3 a, glm::vec3 b, float thicknessX, float thicknessZ, glm::vec3 widthHint)
{
    glm::vec3 axis = b - a;
    float length = glm::length(axis);
    glm::vec3 y = axis / length;
    glm::vec3 x;
    if (glm::dot(widthHint, widthHint) > 0.0f) {
        x = glm::normalize(widthHint - y * glm::dot(widthHint, y));
    } else {
        // Near the vertical, a cross product with +y would shrink towards zero, so the x axis
        // steps in. A post pointing straight up gets its local x along +z.
        glm::vec3 helper = std::abs(y.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
        x = glm::normalize(glm::cross(helper, y));
    }
    // This order gives a right-handed frame, so positive thicknesses do not mirror the shape.
    glm::vec3 z = glm::cross(x, y);
    glm::mat4 m(1.0f);
    // The columns are the images of the local axes and origin: (0, 0, 0) lands on a, and (0, 1, 0)
    // on a + y * length, which is b.
    m[0] = glm::vec4(x * thicknessX, 0.0f);
    m[1] = glm::vec4(y * length, 0.0f);
    m[2] = glm::vec4(z * thicknessZ, 0.0f);
    m[3] = glm::vec4(a, 1.0f);
    return m;
}
