#pragma once
// What every number the game reads from a settings file or its command line may be, one row per
// key with the reason beside it, and the one check they all go through. A value outside its row
// is replaced, by the nearest end of the range or by the key's default as the row says, with one
// WARNING line naming the file, the key, the value read and the value used; the game goes on with
// the replacement. Text that does not convert to a number at all never gets here: the reader's
// default takes its place, silently. Booleans and strings have no range: whatever converts is usable.
//
// Another file's values use the same check: give them a table of their own (or a row in one below)
// and a SettingsSource naming the file.
#include <climits>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

// What replaces a value outside its range. NaN has no nearest end: it always takes the default.
enum class OutsideRange {
    Nearest,  // the end of the range on the value's side: -5 chickens are 0, a 7 volume is 1
    Default,  // the key's built-in default
};

struct SettingRange {
    std::string_view key;  // as written in the file, or the command-line option
    double low = 0.0;      // smallest usable value
    double high = 0.0;     // largest usable value
    bool lowIncluded = true;
    bool highIncluded = true;
    OutsideRange outside = OutsideRange::Nearest;
    std::string_view unit;    // of low and high, for the warning: "seconds"
    std::string_view wanted;  // what the key wants, for the warning; empty: "between <low> and <high> <unit>"

    // [low, high], the nearest end replacing a value outside; the rest by the modifiers below.
    constexpr SettingRange(std::string_view name, double lowest, double highest) : key(name), low(lowest), high(highest)
    {}
    // Each modifier returns a changed copy, so a row reads as one expression. (Written out rather
    // than through one helper template: clang 14, which builds the fuzzers, cannot evaluate a
    // member template defined after its callers in a constant expression.)
    constexpr SettingRange above() const
    {
        SettingRange changed = *this;
        changed.lowIncluded = false;
        return changed;
    }
    constexpr SettingRange below() const
    {
        SettingRange changed = *this;
        changed.highIncluded = false;
        return changed;
    }
    constexpr SettingRange orTheDefault() const
    {
        SettingRange changed = *this;
        changed.outside = OutsideRange::Default;
        return changed;
    }
    constexpr SettingRange in(std::string_view units) const
    {
        SettingRange changed = *this;
        changed.unit = units;
        return changed;
    }
    constexpr SettingRange wanting(std::string_view words) const
    {
        SettingRange changed = *this;
        changed.wanted = words;
        return changed;
    }

    bool contains(double value) const;  // false for NaN
    std::string describe() const;       // `wanted`, or the range in words
};

// The most animals a settings file may ask for, chickens of both kinds and squirrels together:
// the largest crowd the frame-time benchmark measures. Loading grows faster than the number of
// animals (every one is a body, a descriptor set and, for a walking chicken, a skeleton; squirrels
// are the dearest kind), so a count in the millions would never reach its first frame.
// docs/settings.md has the start-up figures. Raise it as crowds get cheaper.
inline constexpr int kMostAnimals = 500;

// The smallest window side the game draws on: smaller windows are not drawn until they grow.
inline constexpr int kSmallestWindowSide = 128;

// window.ini, section [window]. The width and height are checked once the device is known
// (windowSideRange below); the rest as the file is read.
inline constexpr SettingRange kWindowRanges[] = {
    // Every animal is loaded before the first frame: see kMostAnimals. The three counts share it,
    // in this order: each may have what the ones before it left (Settings.cpp).
    SettingRange("static_chickens", 0, kMostAnimals).in("animals"),
    SettingRange("animated_chickens", 0, kMostAnimals).in("animals"),
    SettingRange("squirrels", 0, kMostAnimals).in("animals"),
    // A round of 0 s is lost (or won) in every frame, which is allowed. The clock is a 32-bit float
    // taken down by each frame's dt; above an hour a frame of a millisecond no longer moves it reliably.
    SettingRange("time", 0, 3600).in("seconds"),
    // A gain: 0 is silence (no device opened), 1 the sounds as they were made.
    SettingRange("volume", 0, 1),
};

// window.ini's width or height: from the smallest side drawn on to the largest image side the
// device makes (a window larger than its swapchain's images cannot be presented to).
SettingRange windowSideRange(std::string_view key, uint32_t largestImageSide);

// camera_front.ini (or --init_camera), section [camera]. A camera value that makes no picture
// takes its default. "far" depends on "near", so it is checked after this table (Settings.cpp).
inline constexpr SettingRange kCameraRanges[] = {
    // The projection divides by tan(fov / 2): 0 and 180 degrees leave no view volume.
    SettingRange("fov", 0, 180).above().below().orTheDefault().in("degrees"),
    // The projection divides by near; a float beyond the largest finite one is no distance.
    SettingRange("near", 0, std::numeric_limits<float>::max()).above().orTheDefault().wanting("a positive distance"),
    // A heading of millions of degrees leaves the float no bits for a mouse's tenth of a degree.
    SettingRange("yaw", -360, 360).orTheDefault().in("degrees"),
    // Straight up or down the camera has no right vector; mouse look stops at 89 as well.
    SettingRange("pitch", -89, 89).orTheDefault().in("degrees"),
    // 0 turns nothing; past 10 degrees a pixel, a full turn is a 36-pixel flick of the mouse.
    SettingRange("sensitivity", 0, 10).above().orTheDefault().in("degrees per pixel"),
    // The right stick at full deflection: 0 turns nothing; past 3600 a full turn takes a tenth of a second.
    SettingRange("pad_look_speed", 0, 3600).above().orTheDefault().in("degrees per second"),
};

// The command line. A value outside its row is ignored like one that does not parse: the option
// keeps its default.
inline constexpr SettingRange kCommandLineRanges[] = {
    SettingRange("--frames", 0, INT_MAX).wanting("a frame count (0 or more)"),
    // A step as long as the longest round ends any round in its first frame; a longer one tests
    // nothing more, and far beyond it the clock and the physics leave the range of a float.
    SettingRange("--fixed_dt", 0, 3600).wanting("a time step in seconds (0 to 3600)"),
    SettingRange("--seed", 0, UINT32_MAX).wanting("an unsigned 32-bit seed"),
};

// The row for `key`; a key without one is a mistake in the game (std::logic_error).
const SettingRange& rangeOf(std::span<const SettingRange> table, std::string_view key);

// The value the game uses for `value`: itself when its row contains it, else the nearest end of
// the range or `fallback`, as the row says.
double usableValue(const SettingRange& row, double value, double fallback);

// Names the file in a warning: "<title> setting '<key>' = <read> in '<path>' ...".
struct SettingsSource {
    std::string title;  // "Window", "Camera"
    std::string path;   // the file as the player named it
};

// The value the game uses; a replaced one is reported in one line on standard output:
// "WARNING: <title> setting '<key>' = <value> in '<path>' is not <describe()>; using [the default ]<used> instead."
template <typename Number>
Number checkedSetting(const SettingsSource& source, const SettingRange& row, Number value, Number fallback);
