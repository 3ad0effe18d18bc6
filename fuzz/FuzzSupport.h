#pragma once
// What the fuzzing targets share: a private folder for the files they hand to a reader, and quiet
// report lines.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <streambuf>
#include <string>

#include <stdlib.h>

namespace fuzzsupport {

// A folder of this process's own under the system's temporary one, made on first use and
// removed at exit.
inline const std::filesystem::path& scratchFolder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "henwarden-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        return std::filesystem::absolute(pattern);
    }();
    // Registered after the path's own destructor, so it runs before it.
    static const bool removedAtExit = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return true;
    }();
    (void)removedAtExit;
    return folder;
}

// Swallows the readers' report lines unless HENWARDEN_FUZZ_VERBOSE is set: printing thousands
// of them per second slows the fuzzer.
inline void silenceReportsUnlessVerbose()
{
    struct NullBuffer : std::streambuf {
        int overflow(int c) override { return c; }
    };
    static NullBuffer sink;
    if (std::getenv("HENWARDEN_FUZZ_VERBOSE") == nullptr) {
        std::cout.rdbuf(&sink);
        std::cerr.rdbuf(&sink);
    }
}

}  // namespace fuzzsupport
