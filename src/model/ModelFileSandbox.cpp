#include "ModelFileSandbox.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <system_error>

#include <tiny_gltf.h>

namespace fs = std::filesystem;

namespace {

// tinygltf's own way of taking a file's folder, so we can recognise the joins it makes.
std::string baseDirOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isWithin(const fs::path& candidate, const fs::path& folder)
{
    auto c = candidate.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++c) {
        if (f->empty()) continue;  // a trailing separator
        if (c == candidate.end() || *c != *f) return false;
    }
    return true;
}

// The URI part of a path tinygltf built as JoinPath(baseDir or ".", uri); empty if unrecognised.
bool uriOf(const ModelFileSandbox& sandbox, const std::string& joined, std::string& uri)
{
    for (const std::string& prefix : {sandbox.baseDir, std::string(".")}) {
        if (prefix.empty()) continue;
        const std::string withSlash = prefix.back() == '/' ? prefix : prefix + "/";
        if (joined.compare(0, withSlash.size(), withSlash) == 0) {
            uri = joined.substr(withSlash.size());
            return true;
        }
    }
    // An empty base directory joins nothing: the path is the URI itself.
    if (sandbox.baseDir.empty()) {
        uri = joined;
        return true;
    }
    return false;
}

bool climbsOrIsAbsolute(const std::string& uri)
{
    if (uri.empty()) return false;
    if (uri[0] == '/' || uri[0] == '\\') return true;
    if (uri.size() >= 2 && uri[1] == ':') return true;  // a drive letter
    size_t start = 0;
    while (start <= uri.size()) {
        size_t end = uri.find_first_of("/\\", start);
        if (end == std::string::npos) end = uri.size();
        if (uri.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

// Whether tinygltf may touch this path at all. Reports each refused path once.
bool allowed(ModelFileSandbox& sandbox, const std::string& path)
{
    if (path.empty()) return false;
    if (path == sandbox.modelPath) return true;
    std::string uri;
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(path), error).lexically_normal();
    bool ok = !error && !sandbox.folder.empty() && uriOf(sandbox, path, uri) && !climbsOrIsAbsolute(uri) &&
              isWithin(absolute, sandbox.folder);
    if (ok && fs::exists(absolute, error)) {
        // A symbolic link inside the folder must not lead out of it.
        const fs::path real = fs::canonical(absolute, error);
        const fs::path realFolder = fs::canonical(sandbox.folder, error);
        ok = !error && isWithin(real, realFolder);
    }
    if (!ok && sandbox.refusedPaths.insert(path).second) {
        std::cerr << "Error: Refused to read \"" << path << "\" for " << sandbox.modelPath
                  << ": a model may only read files in its own folder" << std::endl;
    }
    return ok;
}

// tinygltf's JSON handling recurses once per nesting level, so a few hundred kilobytes of
// brackets overflow the stack. No glTF file needs more than a handful of levels.
constexpr size_t kMaxJsonDepth = 256;

bool jsonNestedTooDeep(const unsigned char* text, size_t size)
{
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxJsonDepth) return true;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// The JSON of the model file itself: the whole of a .gltf, the first chunk of a .glb.
bool modelJsonNestedTooDeep(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() >= 20 && std::memcmp(bytes.data(), "glTF", 4) == 0) {
        uint32_t jsonLength = 0;
        std::memcpy(&jsonLength, bytes.data() + 12, 4);  // little-endian, as on every machine we build for
        return jsonNestedTooDeep(bytes.data() + 20, std::min<size_t>(jsonLength, bytes.size() - 20));
    }
    return jsonNestedTooDeep(bytes.data(), bytes.size());
}

bool sandboxFileExists(const std::string& path, void* user)
{
    ModelFileSandbox& sandbox = *static_cast<ModelFileSandbox*>(user);
    if (!allowed(sandbox, path)) return false;
    std::error_code error;
    return fs::is_regular_file(fs::path(path), error);
}

// No expansion of "~" or environment variables: a URI means exactly what it says.
std::string sandboxExpandFilePath(const std::string& path, void*) { return path; }

bool sandboxReadWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user)
{
    ModelFileSandbox& sandbox = *static_cast<ModelFileSandbox*>(user);
    if (!allowed(sandbox, path)) {
        if (err) *err += "File outside the model's folder refused : " + path + "\n";
        return false;
    }
    std::error_code error;
    if (!fs::exists(fs::path(path), error)) {
        if (err) *err += "File not found : " + path + "\n";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    const auto size = fs::file_size(fs::path(path), error);
    if (!file || error || !fs::is_regular_file(fs::path(path), error)) {
        if (err) *err += "File open error : " + path + "\n";
        return false;
    }
    // tinygltf indexes the first byte of what it reads, so an empty file must fail here.
    if (size == 0) {
        if (err) *err += "File is empty : " + path + "\n";
        return false;
    }
    out->resize(static_cast<size_t>(size));
    file.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(size));
    if (static_cast<uintmax_t>(file.gcount()) != size) {
        if (err) *err += "File read error : " + path + "\n";
        out->clear();
        return false;
    }
    if (path == sandbox.modelPath && modelJsonNestedTooDeep(*out)) {
        if (err) *err += "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels : " + path + "\n";
        out->clear();
        return false;
    }
    return true;
}

bool refuseWriteWholeFile(std::string* err, const std::string& path, const std::vector<unsigned char>&, void*)
{
    if (err) *err += "Writing is not allowed while loading a model : " + path + "\n";
    return false;
}

}  // namespace

void initModelFileSandbox(ModelFileSandbox& sandbox, const std::string& modelPath)
{
    sandbox.modelPath = modelPath;
    sandbox.baseDir = baseDirOf(modelPath);
    std::error_code error;
    fs::path folder = fs::absolute(fs::path(modelPath), error).lexically_normal().parent_path();
    sandbox.folder = error ? fs::path() : folder;
    sandbox.refusedPaths.clear();
}

void installModelFileSandbox(tinygltf::TinyGLTF& loader, ModelFileSandbox& sandbox)
{
    tinygltf::FsCallbacks callbacks{};
    callbacks.FileExists = &sandboxFileExists;
    callbacks.ExpandFilePath = &sandboxExpandFilePath;
    callbacks.ReadWholeFile = &sandboxReadWholeFile;
    callbacks.WriteWholeFile = &refuseWriteWholeFile;
    callbacks.user_data = &sandbox;
    loader.SetFsCallbacks(callbacks);
}
