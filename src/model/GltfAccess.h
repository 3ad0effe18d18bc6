#pragma once
// Bounds-checked views of glTF accessors, shared by the mesh and the skin readers.
// Internal to the model library: a file is untrusted, so nothing reads an accessor's bytes
// before its buffer view, buffer and byte range have been checked here.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tinygltf {
class Model;
}

// The bytes of one accessor: element i starts at first + i * stride, and readSize bytes from
// each element start are known to lie inside the accessor's buffer view and buffer.
struct AccessorSpan {
    const unsigned char* first = nullptr;
    size_t count = 0;
    size_t stride = 0;
};

enum class StrideRule {
    bufferView,    // the view's byteStride, or tightly packed elements of the accessor's own type
    tightlyPacked  // readSize bytes per element, whatever the view says
};

// Fills span, or returns false with a short reason ("accessor 7 runs past the end of buffer
// view 2") when the accessor cannot be read readSize bytes at a time.
bool spanOfAccessor(const tinygltf::Model& model, int accessorIndex, size_t readSize, StrideRule rule,
                    AccessorSpan& span, std::string& reason);

// The byte range of a buffer view, checked against its buffer.
bool spanOfBufferView(const tinygltf::Model& model, int viewIndex, const unsigned char*& first, size_t& size,
                      std::string& reason);
