// What the HUD shows given the game's state, checked without a window.
#include "hud/HudLogic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "camera/CustomCamera.h"

namespace {

std::string describe(const HudRect& r)
{
    std::ostringstream text;
    text << "(" << r.x0 << ", " << r.y0 << ")-(" << r.x1 << ", " << r.y1 << ")";
    return text.str();
}

bool overlap(const HudRect& a, const HudRect& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

// The rows of the README's controls table, key and action, without the header.
std::vector<std::pair<std::string, std::string>> readmeControls()
{
    std::ifstream readme(std::string(HENWARDEN_SOURCE_DIR) + "/README.md");
    std::vector<std::pair<std::string, std::string>> rows;
    bool inSection = false;
    const auto trim = [](std::string text) {
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    };
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("## ", 0) == 0) inSection = line == "## Controls";
        if (!inSection || line.rfind("| ", 0) != 0) continue;
        const size_t middle = line.find(" | ", 2);
        if (middle == std::string::npos) continue;
        const std::string key = trim(line.substr(2, middle - 2));
        const std::string action = trim(line.substr(middle + 3, line.rfind(" |") - middle - 3));
        if (key == "key" || key.find("---") != std::string::npos) continue;
        rows.emplace_back(key, action);
    }
    return rows;
}

}  // namespace

TEST(HudText, TimeLeftReadsAsAClockThatTurnsRedForTheLastTenSeconds)
{
    struct Case {
        float seconds;
        const char* text;
        bool urgent;
    };
    const Case cases[] = {
        {120.0f, "02:00", false},   {119.3f, "02:00", false},  // rounded up: 00:00 only once the time is gone
        {119.0f, "01:59", false},   {10.01f, "00:11", false},    {10.0f, "00:10", true}, {0.4f, "00:01", true},
        {0.0f, "00:00", true},      {-0.2f, "00:00", true},       // the last frame may overshoot
        {7505.0f, "125:05", false}, {INFINITY, "999:59", false},  // an endless round
        {NAN, "00:00", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timeLeftText(c.seconds), c.text) << c.seconds;
        EXPECT_EQ(timeLeftIsUrgent(c.seconds), c.urgent) << c.seconds;
    }
    EXPECT_EQ(chickenCountText(3, 12), "3 / 12");
}

TEST(HudText, GoalLineAndBannerFadeOnTime)
{
    const std::pair<float, float> goal[] = {{0.0f, 1.0f}, {3.99f, 1.0f}, {4.5f, 0.5f}, {5.0f, 0.0f}, {60.0f, 0.0f}};
    for (const auto& [seconds, alpha] : goal) EXPECT_NEAR(goalTextAlpha(seconds), alpha, 1e-5f) << seconds;
    // About two seconds on screen, the last half second fading.
    const std::pair<float, float> banner[] = {{0.0f, 1.0f},  {1.5f, 1.0f},  {1.75f, 0.5f}, {2.0f, 0.0f},
                                              {30.0f, 0.0f}, {-1.0f, 0.0f}, {NAN, 0.0f}};
    for (const auto& [seconds, alpha] : banner) EXPECT_NEAR(bannerAlpha(seconds), alpha, 1e-5f) << seconds;

    EXPECT_TRUE(showsHelpHint(1, false));
    EXPECT_FALSE(showsHelpHint(1, true));
    EXPECT_FALSE(showsHelpHint(2, false));
}

TEST(HudText, BannerAndPromptWording)
{
    EXPECT_STREQ(bannerTitle(BannerKind::Won), "You win!");
    EXPECT_STREQ(bannerTitle(BannerKind::TimeUp), "Time is up!");
    EXPECT_STREQ(bannerTitle(BannerKind::Squirrel), "The squirrel got into the pen!");
    EXPECT_EQ(bannerDetail(83.8f), "Round time 01:23");
    EXPECT_EQ(bannerDetail(120.0f), "Round time 02:00");

    EXPECT_EQ(pickPrompt(false, false), nullptr);
    EXPECT_STREQ(pickPrompt(false, true), "E: pick up");
    // While carrying, E drops whatever the ray would find.
    EXPECT_STREQ(pickPrompt(true, false), "E: drop");
    EXPECT_STREQ(pickPrompt(true, true), "E: drop");
    // The pad's button when the pad was used last.
    EXPECT_EQ(pickPrompt(false, false, true), nullptr);
    EXPECT_STREQ(pickPrompt(false, true, true), "X: pick up");
    EXPECT_STREQ(pickPrompt(true, true, true), "X: drop");
}

// The camera's own projection at the eye (0, 0, 0), looking along +x: its right is +z, and the
// screen's down is the world's +y.
TEST(SquirrelPointer, MarksASquirrelInViewAndPointsAlongTheEdgeToOneOutOfView)
{
    CustomCamera eye(glm::vec3(0.0f));
    eye.yaw = 0.0f;
    eye.pitch = 0.0f;
    eye.viewportWidth = 800.0f;
    eye.viewportHeight = 600.0f;
    eye.recomputeBasis();
    const glm::mat4 viewProjection = eye.viewProjectionMatrix();
    const glm::vec2 screen(800.0f, 600.0f);
    const float margin = 20.0f;

    // Worked by hand: tan(30 degrees) = 0.5774 and an aspect of 4/3 put a point (d ahead, r right,
    // b below) at (400 + 400 r / (0.7698 d), 300 + 300 b / (0.5774 d)) pixels.
    struct Case {
        const char* what;
        glm::vec3 world;
        bool onScreen;
        glm::vec2 position;
        glm::vec2 direction;
    };
    const Case cases[] = {
        {"straight ahead", {10, 0, 0}, true, {400, 300}, {0, 1}},
        {"ahead, to the right and below", {10, 1, 2}, true, {503.9f, 351.96f}, {0.894f, 0.447f}},
        {"far to the right", {1, 0, 10}, false, {780, 300}, {1, 0}},
        {"far to the left", {1, 0, -10}, false, {20, 300}, {-1, 0}},
        {"high above, ahead", {1, -10, 0}, false, {400, 20}, {0, -1}},
        {"straight behind: turn around", {-10, 0, 0}, false, {400, 580}, {0, 1}},
        {"behind, to the right", {-10, 0, 3}, false, {780, 300}, {1, 0}},
        // Behind, the undivided clip coordinates keep their sides: left and up, as much of each.
        {"behind, to the left and above", {-10, -3, -3}, false, {120, 20}, {-0.7071f, -0.7071f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScreenPointer pointer = pointTowards(viewProjection, c.world, screen, margin);
        EXPECT_EQ(pointer.onScreen, c.onScreen);
        EXPECT_NEAR(pointer.position.x, c.position.x, 0.5f);
        EXPECT_NEAR(pointer.position.y, c.position.y, 0.5f);
        EXPECT_NEAR(pointer.direction.x, c.direction.x, 0.002f);
        EXPECT_NEAR(pointer.direction.y, c.direction.y, 0.002f);
    }
}

TEST(HudLayout, GrowsWithTheWindowAndKeepsEveryElementApartAndOnScreen)
{
    struct Case {
        float width, height;
        int scale;
    };
    const Case cases[] = {{256, 256, 1},   {800, 800, 2},   {1280, 1024, 2},
                          {1920, 1080, 2}, {2560, 1440, 3}, {3840, 2160, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.width)) + " x " + std::to_string(int(c.height)));
        const HudLayout layout = layoutHud(c.width, c.height);
        EXPECT_EQ(layout.scale, c.scale);
        EXPECT_GT(layout.timeFont, layout.textFont);
        EXPECT_LE(layout.bannerFont, kLargestFontMultiple);
        // The longest banner title (30 characters, 7 pixels each per 13) fits on one line.
        EXPECT_LE(30.0f * 7.0f * layout.bannerFont, c.width - 2.0f * layout.status.x0);
        // The help panel's 80 characters fit the width (but for the smallest font, which has to do).
        if (layout.panelFont > 1) {
            EXPECT_LE(80.0f * 7.0f * layout.panelFont, 0.9f * c.width);
        }

        const std::pair<const char*, HudRect> rects[] = {{"status", layout.status},       {"goal", layout.goal},
                                                         {"crosshair", layout.crosshair}, {"prompt", layout.prompt},
                                                         {"banner", layout.banner},       {"hint", layout.hint}};
        for (const auto& [name, r] : rects) {
            EXPECT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= c.width && r.y1 <= c.height && r.x0 < r.x1 && r.y0 < r.y1)
                << name << " " << describe(r);
        }
        // From 800 x 800 on, where the game is played, no two elements share a pixel.
        if (c.width < 800) continue;
        for (size_t i = 0; i < std::size(rects); ++i)
            for (size_t j = i + 1; j < std::size(rects); ++j)
                EXPECT_FALSE(overlap(rects[i].second, rects[j].second))
                    << rects[i].first << " " << describe(rects[i].second) << " and " << rects[j].first << " "
                    << describe(rects[j].second);
    }
}

TEST(HelpPanel, ListsTheControlsExactlyAsTheReadmeDoes)
{
    const std::vector<std::pair<std::string, std::string>> readme = readmeControls();
    std::vector<std::pair<std::string, std::string>> panel;
    for (const ControlRow& row : controlRows()) panel.emplace_back(row.keys, row.action);
    EXPECT_EQ(panel, readme);
}
