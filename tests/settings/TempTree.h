/*
 * Each object makes a fresh folder of its own when built and deletes it with everything inside
 * when destroyed. The other methods resolve paths against that root; write and mkdir also create
 * the folders they need and return the full path.
 */
#pragma once
// A throw-away directory tree under the system's temporary folder, removed with the object.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "PortableTestSupport.h"

class TempTree {
public:
    TempTree() { root_ = testsupport::makeTemporaryFolder("henwarden-test"); }
    ~TempTree()
    {
        // With an error_code, a removal that fails is reported there instead of thrown out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path operator/(const std::string& relative) const { return root_ / relative; }

    // A file with the given text, its folders created as needed.
    std::filesystem::path write(const std::string& relative, const std::string& text = "") const
    {
        const std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::filesystem::path mkdir(const std::string& relative) const
    {
        const std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path);
        return path;
    }

private:
    std::filesystem::path root_;
};
