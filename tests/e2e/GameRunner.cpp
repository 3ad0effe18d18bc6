/*
 * Builds throwaway game folders, runs a game binary in a child process and gives the tests its
 * console output, validation log and captured picture to check. A GameTree is a scratch directory
 * laid out like the repository; runGame starts an executable with a prepared argument list and
 * environment, polls until it ends or the timeout passes, and returns a GameRun. The remaining
 * functions are helpers for judging that result. Text and picture readers return empty results
 * when a file cannot be read, so a test has to assert on contents to notice a missing file.
 */
#include "GameRunner.h"

#include <stb_image.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The process id keeps test binaries running side by side apart, and the counter separates calls
// within one process: process 4120 gets "4120-1", then "4120-2".
std::string uniqueSuffix()
{
    static int counter = 0;
    return std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

}  // namespace

fs::path repositoryRoot() { return fs::path(HENWARDEN_SOURCE_DIR); }

fs::path makeScratchDirectory(const std::string& name)
{
    const fs::path directory = fs::temp_directory_path() / ("henwarden-" + name + "-" + uniqueSuffix());
    // Process ids are reused, so a killed run may have left a directory of this name; removing it
    // guarantees an empty start.
    fs::remove_all(directory);
    fs::create_directories(directory);
    return directory;
}

// executablePath is computed from rootDirectory, so rootDirectory must stay declared first in the
// class: members are initialised in declaration order.
GameTree::GameTree(const fs::path& binary, const std::string& name)
    : rootDirectory(makeScratchDirectory(name)), executablePath(rootDirectory / binary.filename())
{
    std::ofstream(rootDirectory / "CMakeLists.txt") << "# marks the root of a test's game tree\n";
    fs::copy_file(binary, executablePath, fs::copy_options::overwrite_existing);
    fs::create_directories(rootDirectory / "assets" / "settings");
    // The large asset folders are linked rather than copied. settings is a real directory, so what
    // a test writes there stays in its own tree.
    for (const char* shared : {"models", "shaders", "sounds"})
        fs::create_directory_symlink(repositoryRoot() / "assets" / shared, rootDirectory / "assets" / shared);
    // The HUD's typeface is put beside the binary by the build, not kept in the repository; the
    // Windows package keeps it in the assets beside its bin/ folder.
    for (const fs::path& fonts :
         {binary.parent_path() / "assets" / "fonts", binary.parent_path().parent_path() / "assets" / "fonts"})
        if (fs::exists(fonts)) {
            // The first folder found wins. Without the break, a second match would throw because
            // the link already exists; with no match the tree simply has no fonts link.
            fs::create_directory_symlink(fonts, rootDirectory / "assets" / "fonts");
            break;
        }
}

GameTree::~GameTree()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    // remove_all removes the links to the real assets, not what they point to.
    fs::remove_all(rootDirectory, ignored);
}

void GameTree::copyShippedSettings() const
{
    for (const char* file : {"window.ini", "camera_front.ini", "renderer_standard.ini"})
        writeFile(std::string("assets/settings/") + file,
                  readTextFile(repositoryRoot() / "assets" / "settings" / file));
}

void GameTree::writeFile(const std::string& relativePath, const std::string& contents) const
{
    // relativePath must not be absolute: operator/ would then drop rootDirectory and write outside
    // the tree.
    const fs::path path = rootDirectory / relativePath;
    fs::create_directories(path.parent_path());
    // Never write through a link into the repository's own assets.
    if (fs::is_symlink(path)) fs::remove(path);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << contents;
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

GameRun runGame(const fs::path& executable, const std::vector<std::string>& arguments, const GameRunOptions& options)
{
    // Output goes to a file rather than a pipe, so a chatty game can never block on a full pipe.
    const fs::path outputFile = makeScratchDirectory("output") / "output.txt";
    std::vector<std::string> argvStorage{executable.string()};
    argvStorage.insert(argvStorage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into argvStorage, which must not change from here until execve has used
    // them. The closing null marks the end of the list.
    for (std::string& argument : argvStorage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The child's environment is put together here: between fork and exec only plain system
    // calls are safe.
    std::vector<std::string> environmentStorage;
    // Inherited variables that the caller sets are left out here, because with two entries of one
    // name the child could pick up the old value.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const auto& added : options.environment) replaced = replaced || added.first == name;
        if (!replaced) environmentStorage.push_back(variable);
    }
    for (const auto& [name, value] : options.environment) environmentStorage.push_back(name + "=" + value);
    // The player's options file is never the developer's: a run reads and writes a config folder
    // of its own, empty at start, unless the test names one to carry options from run to run.
    bool configNamed = false;
    for (const auto& added : options.environment) configNamed = configNamed || added.first == "XDG_CONFIG_HOME";
    if (!configNamed) environmentStorage.push_back("XDG_CONFIG_HOME=" + (outputFile.parent_path() / "config").string());
    std::vector<char*> envp;
    for (std::string& variable : environmentStorage) envp.push_back(variable.data());
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // The child leaves through _exit, so buffers and exit handlers copied from the test
        // process do not run twice. Code 126 means the set-up failed, 127 that execve did.
        const int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) ::_exit(126);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
        // With /dev/null as standard input, a read ends at once instead of waiting on the
        // terminal.
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
        // This comes before execve, so a relative executable path is looked up from
        // workingDirectory, not from the test's own directory.
        if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    GameRun run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    for (;;) {
        struct rusage usage {};
        // WNOHANG returns 0 while the child still runs. wait4 reports the usage of this one child,
        // where getrusage would mix in earlier runs; Linux gives ru_maxrss in KiB.
        const pid_t done = ::wait4(child, &status, WNOHANG, &usage);
        if (done == child) {
            run.peakMemoryKiB = usage.ru_maxrss;
            break;
        }
        // Checked after wait4, so a child that has already ended is not counted as timed out. The
        // blocking waitpid after the kill reaps the child before its output is read.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // -1 stands for a timeout or for death by a signal; a crash therefore shows as -1 with
    // timedOut still false.
    run.exitCode = !run.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = readTextFile(outputFile);
    std::error_code ignored;
    fs::remove_all(outputFile.parent_path(), ignored);
    return run;
}

std::vector<std::pair<std::string, std::string>> validationLogEnvironment(const fs::path& settingsDirectory,
                                                                          const fs::path& logFile)
{
    // The directory must exist first, since ofstream creates files but not folders. The returned
    // pair belongs in GameRunOptions::environment.
    fs::create_directories(settingsDirectory);
    std::ofstream settings(settingsDirectory / "vk_layer_settings.txt", std::ios::trunc);
    settings << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
             << "khronos_validation.log_filename = " << logFile.string() << "\n"
             << "khronos_validation.report_flags = error,warn\n";
    return {{"VK_LAYER_SETTINGS_PATH", settingsDirectory.string()}};
}

bool hasValidationErrorOrWarning(const std::string& output)
{
    // The spacing is part of the match: both prefixes are padded to nine characters. Errors
    // without a messageIdNumber do not count.
    return output.find("ERROR:   messageIdNumber[") != std::string::npos ||
           output.find("WARNING: messageIdNumber[") != std::string::npos;
}

bool containsLines(const std::string& output, const std::vector<std::string>& lines)
{
    // The lines must appear consecutively and whole. Looking for "jump" in "no jump\n" finds it at
    // 3, after a space, so the result is false. An empty list gives true.
    std::string block;
    for (const std::string& line : lines) block += line + "\n";
    const size_t at = output.find(block);
    return at != std::string::npos && (at == 0 || output[at - 1] == '\n');
}

std::string readTextFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

RgbaImage readPng(const fs::path& path)
{
    RgbaImage image;
    int channels = 0;
    // The final 4 makes stb_image expand any PNG to RGBA, so the size below holds whatever the
    // file's own channel count is.
    stbi_uc* data = stbi_load(path.c_str(), &image.width, &image.height, &channels, 4);
    if (data == nullptr) return {};
    image.pixels.assign(data, data + size_t(image.width) * size_t(image.height) * 4);
    stbi_image_free(data);
    return image;
}

double shareOfPixelsNear(const RgbaImage& image, int r, int g, int b, int tolerance)
{
    // Alpha is ignored. An empty image scores 0.0, so a failed readPng cannot pass as a match;
    // when every pixel fits, the result is exactly 1.0.
    const size_t count = image.pixels.size() / 4;
    if (count == 0) return 0.0;
    size_t near = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &image.pixels[i * 4];
        if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance)
            ++near;
    }
    return double(near) / double(count);
}

ClearColour clearColourAsStored()
{
    // The swapchain is sRGB: the render pass stores the linear clear colour sRGB-encoded.
    const auto encode = [](double linear) {
        const double encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
        return static_cast<int>(std::lround(encoded * 255.0));
    };
    // Works out to 105, 170 and 164: for 0.14, the power gives about 0.4408, the curve 0.4100, and
    // times 255 that is 104.56, rounded to 105.
    return {encode(0.14), encode(0.4), encode(0.37)};
}

const std::vector<std::string>& bannerLines()
{
    // Order and wording both matter, as containsLines joins these into one block that must match
    // the game's console text exactly.
    static const std::vector<std::string> lines = {
        "Welcome to Henwarden!",
        "Controls:",
        "  - Press ESC to exit the application.",
        "  - Press R to restart the game.",
        "  - Use mouse to look around.",
        "  - Use WASD for movement.",
        "  - Press SPACE to jump.",
        "  - Press SHIFT to sprint.",
        "  - Press E to pick up or drop items.",
        "  - Press F1 to toggle wireframe mode.",
        "  - Press F2 to toggle backface culling.",
    };
    return lines;
}
