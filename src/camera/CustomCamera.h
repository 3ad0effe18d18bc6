#pragma once
// The game's one first-person camera. It never moves by itself: each frame the game puts it at
// the player's eye, and mouse motion turns it. Angles in degrees; +y points down in this world,
// so a positive pitch looks down.
#include <glm/glm.hpp>

class CustomCamera {
public:
    glm::vec3 position;                  // eye position, world units
    glm::vec3 front{0.0f, 0.0f, -1.0f};  // unit viewing direction
    glm::vec3 up{0.0f, 1.0f, 0.0f};      // unit up vector of the view
    glm::vec3 right{1.0f, 0.0f, 0.0f};   // unit right vector of the view
    float yaw = -90.0f;                  // heading, degrees; never wrapped, only its sine and cosine matter
    float pitch = 0.0f;                  // elevation, degrees; mouse input keeps it within [-89, 89]
    bool initialized = false;            // set once constructed; input is ignored before that
    float viewportWidth = 1280.0f;       // for the aspect ratio, pixels
    float viewportHeight = 768.0f;       // for the aspect ratio, pixels
    float fov = 60.0f;                   // vertical field of view, degrees
    float nearPlane = 0.1f;              // near clipping distance, world units
    float farPlane = 100.0f;             // far clipping distance, world units
    float sensitivity = 0.1f;            // degrees of turn per pixel of cursor motion
    bool invertY = false;                // true: moving the cursor down looks up

    explicit CustomCamera(glm::vec3 eyePosition);

    // Cursor movement in pixels since the last frame (x right, y down), `sensitivity` degrees per pixel.
    void applyMouseDelta(float dx, float dy);
    // Turns by degrees: yaw to the right, pitch down (+y is down); the pitch stays within its limit.
    void turn(float yawDegrees, float pitchDegrees);
    // front, right and up from yaw and pitch.
    void recomputeBasis();
    glm::mat4 viewMatrix() const;
    // Right-handed perspective, depth -1..1, no y flip: world +y lands at the bottom of the screen.
    glm::mat4 viewProjectionMatrix() const;
};

extern CustomCamera camera;
