#pragma once
// The game's command-line options. Unknown arguments are ignored, so launchers may pass their own.
#include <cstdint>
#include <string>

struct CommandLineOptions {
    bool runHeadless = false;      // "--run_headless": no visible window, close after `frames` frames
    bool hasInitCamera = false;    // "--init_camera PATH"
    bool hasInitRenderer = false;  // "--init_renderer PATH"
    bool hasFilename = false;      // "--filename PATH"
    std::string filename;          // PNG written from the last presented frame at shutdown
    std::string initCamera;        // camera settings file used instead of camera_front.ini
    std::string initRenderer;      // renderer settings file used instead of renderer_standard.ini
    bool noUserOptions = false;    // "--no_user_options": the player's options.ini is neither read nor written

    // Automatic testing.
    bool hasFrames = false;     // "--frames N"
    int frames = 60;            // frames to run before closing as ESC would; never negative
    bool hasFixedDt = false;    // "--fixed_dt S"
    float fixedDt = 0.0f;       // seconds the game clock advances per frame, 0 to 3600
    bool hasSeed = false;       // "--seed N"
    uint32_t seed = 0;          // seed of the spawn random generator
    bool hasInputFile = false;  // "--input FILE"
    std::string inputFile;      // scripted keys and mouse motion per frame, or a recording

    // Recording the session.
    bool hasRecordFile = false;  // "--record FILE"
    std::string recordFile;      // every input and frame step, in the scripted-input format

    bool operator==(const CommandLineOptions&) const = default;
};

// Fills options from argv[1..argc-1]. A value argument is itself looked at as an option in its
// turn; a repeated option keeps the last value. A value option given last, or a number that
// does not parse or lies outside its row of kCommandLineRanges (SettingRanges.h), is ignored
// with a WARNING line.
void parseCommandLine(CommandLineOptions& options, int argc, const char* const* argv);
