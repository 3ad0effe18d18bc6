/*
 * Pins down the conventions of the camera that the rest of the game builds on: yaw -90 looks along
 * -z, positive pitch looks towards +y, which is down in the world, and clip depth runs from -1 to
 * 1. Tests write yaw and pitch straight into the fields, and the basis follows only once
 * recomputeBasis() or applyMouseDelta() has run. The matrices are then checked by sending known
 * points through them, and against values worked out by hand or by glm.
 */
#include "camera/CustomCamera.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <initializer_list>
#include <string>

namespace {

constexpr float kTolerance = 1e-5f;

void expectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = kTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void expectOrthonormal(const CustomCamera& c)
{
    // Unit length and right angles are what let the view matrix turn the world without stretching
    // or skewing it.
    EXPECT_NEAR(glm::length(c.front), 1.0f, kTolerance);
    EXPECT_NEAR(glm::length(c.right), 1.0f, kTolerance);
    EXPECT_NEAR(glm::length(c.up), 1.0f, kTolerance);
    EXPECT_NEAR(glm::dot(c.front, c.right), 0.0f, kTolerance);
    EXPECT_NEAR(glm::dot(c.front, c.up), 0.0f, kTolerance);
    EXPECT_NEAR(glm::dot(c.right, c.up), 0.0f, kTolerance);
}

glm::vec3 transformPoint(const glm::mat4& m, const glm::vec3& p)
{
    const glm::vec4 r = m * glm::vec4(p, 1.0f);
    // The division matters for projection matrices, where w grows with distance; for a pure view
    // matrix w is 1 and it changes nothing.
    return glm::vec3(r) / r.w;
}

}  // namespace

TEST(Camera, ConstructionGivesTheDefaultBasisAndProjection)
{
    const CustomCamera local(glm::vec3(0.0f));
    // The global one is built during static initialisation, before any test runs.
    for (const CustomCamera* c : std::initializer_list<const CustomCamera*>{&camera, &local}) {
        EXPECT_TRUE(c->initialized);
        EXPECT_EQ(c->yaw, -90.0f);
        EXPECT_EQ(c->pitch, 0.0f);
        expectNear(c->front, {0.0f, 0.0f, -1.0f});
        expectNear(c->right, {1.0f, 0.0f, 0.0f});
        expectNear(c->up, {0.0f, 1.0f, 0.0f});

        // At the origin looking down -z the view is the identity, leaving the projection alone.
        const glm::mat4 p = c->viewProjectionMatrix();
        // Half of the 60 degree vertical field of view. The tangent is about 0.577, so p[1][1] is
        // about 1.732, and dividing by the aspect of 1.667 gives about 1.039 for p[0][0].
        const float t = std::tan(glm::radians(30.0f));
        EXPECT_NEAR(p[0][0], 1.0f / ((1280.0f / 768.0f) * t), kTolerance);
        EXPECT_NEAR(p[1][1], 1.0f / t, kTolerance);
        // With near 0.1 and far 100 this is -(100 + 0.1) / (100 - 0.1), and p[3][2] below is -2 *
        // 100 * 0.1 / 99.9.
        EXPECT_NEAR(p[2][2], -1.002002f, kTolerance);
        // glm indexes the column first: this entry copies -z into w, which makes the later
        // division by w shrink distant things.
        EXPECT_NEAR(p[2][3], -1.0f, kTolerance);
        EXPECT_NEAR(p[3][2], -0.2002002f, kTolerance);
        EXPECT_NEAR(p[3][3], 0.0f, kTolerance);
        EXPECT_NEAR(p[1][0] + p[2][0] + p[3][0] + p[0][1] + p[2][1] + p[3][1], 0.0f, kTolerance);
    }
}

TEST(Camera, MouseTurnsAndClampsPitch)
{
    struct Case {
        const char* what;
        float yaw, pitch;  // as written before the first mouse delta
        float dx, dy;
        float expectedYaw, expectedPitch;
        glm::vec3 expectedFront;
        float sensitivity = 0.1f;
        bool invertY = false;
    };
    // The front vector is (cos pitch * cos yaw, sin pitch, cos pitch * sin yaw), so at yaw 0 the
    // expected values need only the pitch's sine and cosine.
    const float s10 = std::sin(glm::radians(10.0f)), c10 = std::cos(glm::radians(10.0f));
    const float s89 = std::sin(glm::radians(89.0f)), c89 = std::cos(glm::radians(89.0f));
    // Pixels times sensitivity give degrees: 900 * 0.1 = 90 takes yaw from -90 to 0. In the
    // unwrapped row, -90 + 3600 = 3510, which is nine full turns plus 270 and so looks along -z
    // again. Five thousand pixels would be 500 degrees of pitch, which the clamp holds at 89.
    const Case cases[] = {
        {"yaw 0 looks along +x", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, {1.0f, 0.0f, 0.0f}},
        {"moving right turns towards the right vector", -90.0f, 0.0f, 900.0f, 0.0f, 0.0f, 0.0f, {1.0f, 0.0f, 0.0f}},
        {"moving down looks down, towards +y", 0.0f, 0.0f, 0.0f, 100.0f, 0.0f, 10.0f, {c10, s10, 0.0f}},
        {"a settings pitch of 100 is clamped by the first, motionless delta",
         0.0f,
         100.0f,
         0.0f,
         0.0f,
         0.0f,
         89.0f,
         {c89, s89, 0.0f}},
        {"far down", 0.0f, 0.0f, 0.0f, 5000.0f, 0.0f, 89.0f, {c89, s89, 0.0f}},
        {"far up", 0.0f, 0.0f, 0.0f, -5000.0f, 0.0f, -89.0f, {c89, -s89, 0.0f}},
        {"yaw is never wrapped", -90.0f, 0.0f, 36000.0f, 0.0f, 3510.0f, 0.0f, {0.0f, 0.0f, -1.0f}},
        {"twice the sensitivity turns twice as far", -90.0f, 0.0f, 450.0f, 50.0f, 0.0f, 10.0f, {c10, s10, 0.0f}, 0.2f},
        {"inverted, moving down looks up", 0.0f, 0.0f, 0.0f, 100.0f, 0.0f, -10.0f, {c10, -s10, 0.0f}, 0.1f, true},
        {"inverted pitch is clamped too", 0.0f, 0.0f, 0.0f, -5000.0f, 0.0f, 89.0f, {c89, s89, 0.0f}, 0.1f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CustomCamera cam(glm::vec3(0.0f));
        cam.yaw = c.yaw;
        cam.pitch = c.pitch;
        cam.sensitivity = c.sensitivity;
        cam.invertY = c.invertY;
        // Even a delta of zero has to clamp the pitch and rebuild the basis, since the fields were
        // written directly just above.
        cam.applyMouseDelta(c.dx, c.dy);
        EXPECT_FLOAT_EQ(cam.yaw, c.expectedYaw);
        EXPECT_FLOAT_EQ(cam.pitch, c.expectedPitch);
        // Looser than the default, because a large yaw such as 3510 degrees leaves a float less
        // precision for the angle.
        expectNear(cam.front, c.expectedFront, 1e-4f);
        expectOrthonormal(cam);
        // Right stays level: the camera never rolls.
        EXPECT_NEAR(cam.right.y, 0.0f, kTolerance);
    }
}

TEST(Camera, ViewMatrixPutsTheEyeAtTheOriginLookingDownMinusZ)
{
    // Away from the origin and turned on both axes, so a swapped sign, a transposed rotation or a
    // forgotten translation cannot go unnoticed.
    CustomCamera cam(glm::vec3(3.0f, -2.0f, 5.0f));
    cam.yaw = 30.0f;
    cam.pitch = 20.0f;
    // Without this call front, right and up would still belong to the constructor's yaw and pitch.
    cam.recomputeBasis();
    const glm::mat4 view = cam.viewMatrix();

    expectNear(transformPoint(view, cam.position), {0.0f, 0.0f, 0.0f});
    expectNear(transformPoint(view, cam.position + cam.front), {0.0f, 0.0f, -1.0f});
    expectNear(transformPoint(view, cam.position + cam.right), {1.0f, 0.0f, 0.0f});
    expectNear(transformPoint(view, cam.position + cam.up), {0.0f, 1.0f, 0.0f});

    // An independent check of all sixteen entries. The camera's own up is already perpendicular to
    // front, so lookAtRH() arrives at the same basis.
    const glm::mat4 reference = glm::lookAtRH(cam.position, cam.position + cam.front, cam.up);
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) EXPECT_NEAR(view[column][row], reference[column][row], 1e-5f);
}

TEST(Camera, ViewProjectionMapsTheFrustumToClipSpace)
{
    // A square viewport: aspect 1, not the constructor's 1280/768.
    CustomCamera cam(glm::vec3(1.0f, -1.7f, 4.0f));
    cam.viewportWidth = 800.0f;
    cam.viewportHeight = 800.0f;
    cam.yaw = 0.0f;
    cam.recomputeBasis();
    // No movement, so yaw and pitch both stay 0 and the camera looks level along +x.
    cam.applyMouseDelta(0.0f, 0.0f);
    const glm::mat4 vp = cam.viewProjectionMatrix();

    // Near and far planes on the axis land on depth -1 and 1.
    expectNear(transformPoint(vp, cam.position + cam.front * cam.nearPlane), {0.0f, 0.0f, -1.0f}, 1e-4f);
    expectNear(transformPoint(vp, cam.position + cam.front * cam.farPlane), {0.0f, 0.0f, 1.0f}, 1e-4f);
    // A point on the top/right edge of the 60 degree cone at distance 10 lands on the edge of
    // clip space; world +y (down) lands at clip +y, the bottom of a Vulkan screen.
    const float edge = 10.0f * std::tan(glm::radians(30.0f));
    // At distance 10 the cone's half-height is 10 * tan(30°), about 5.77, and the square viewport
    // makes the half-width equal. The level pitch matters too: it makes world y run exactly along
    // the screen's vertical.
    const glm::vec3 ahead = cam.position + cam.front * 10.0f;
    EXPECT_NEAR(transformPoint(vp, ahead + cam.right * edge).x, 1.0f, 1e-4f);
    EXPECT_NEAR(transformPoint(vp, ahead + glm::vec3(0.0f, edge, 0.0f)).y, 1.0f, 1e-4f);
}
