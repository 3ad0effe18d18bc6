/*
 * Turns glTF accessor and buffer view indices into raw pointers with a known extent. An accessor
 * is resolved through its buffer view, whose range is checked against the buffer first; then the
 * accessor's last element is checked against the view. Failures return false and put the cause in
 * reason. The pointers lead into the model's own buffers, so they are valid only while those
 * buffers live and keep their storage.
 */
#include "GltfAccess.h"

#include <limits>

#include <tiny_gltf.h>

namespace {

// a + b, or false when the sum does not fit: offsets in a hostile file can be anything.
bool addChecked(size_t a, size_t b, size_t& sum)
{
    // Unsigned addition wraps silently, so the limit is compared by subtraction, which cannot wrap
    // here.
    if (a > std::numeric_limits<size_t>::max() - b) return false;
    sum = a + b;
    return true;
}

bool mulChecked(size_t a, size_t b, size_t& product)
{
    // Testing a for zero first avoids a division by zero; a product with zero always fits.
    if (a != 0 && b > std::numeric_limits<size_t>::max() / a) return false;
    product = a * b;
    return true;
}

}  // namespace

bool spanOfBufferView(const tinygltf::Model& model, int viewIndex, const unsigned char*& first, size_t& size,
                      std::string& reason)
{
    if (viewIndex < 0 || static_cast<size_t>(viewIndex) >= model.bufferViews.size()) {
        reason = "buffer view " + std::to_string(viewIndex) + " does not exist";
        return false;
    }
    const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(viewIndex)];
    if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) {
        reason = "buffer view " + std::to_string(viewIndex) + " names buffer " + std::to_string(view.buffer) +
                 ", which does not exist";
        return false;
    }
    const std::vector<unsigned char>& data = model.buffers[static_cast<size_t>(view.buffer)].data;
    size_t end = 0;
    // The range may end exactly at the buffer's end. If the sum overflows, end is not set and the
    // second test is skipped.
    if (!addChecked(view.byteOffset, view.byteLength, end) || end > data.size()) {
        reason =
            "buffer view " + std::to_string(viewIndex) + " runs past the end of buffer " + std::to_string(view.buffer);
        return false;
    }
    first = data.data() + view.byteOffset;
    size = view.byteLength;
    return true;
}

bool spanOfAccessor(const tinygltf::Model& model, int accessorIndex, size_t readSize, StrideRule rule,
                    AccessorSpan& span, std::string& reason)
{
    // Cleared first, so a failed call leaves an empty span and not the caller's previous one.
    span = {};
    if (accessorIndex < 0 || static_cast<size_t>(accessorIndex) >= model.accessors.size()) {
        reason = "accessor " + std::to_string(accessorIndex) + " does not exist";
        return false;
    }
    const tinygltf::Accessor& accessor = model.accessors[static_cast<size_t>(accessorIndex)];
    const std::string name = "accessor " + std::to_string(accessorIndex);
    if (accessor.bufferView < 0) {
        // Sparse-only or all-zero accessors: we have no reader for them.
        reason = name + " has no buffer view";
        return false;
    }
    const unsigned char* viewBytes = nullptr;
    size_t viewSize = 0;
    if (!spanOfBufferView(model, accessor.bufferView, viewBytes, viewSize, reason)) {
        // Prefixing the accessor gives a message such as "accessor 7: buffer view 2 does not
        // exist".
        reason = name + ": " + reason;
        return false;
    }
    const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(accessor.bufferView)];

    size_t stride = readSize;
    if (rule == StrideRule::bufferView) {
        // tinygltf reports an invalid stride or an unknown type as -1. The signs are tested before
        // the casts to size_t, which would turn -1 into a huge number.
        const int viewStride = accessor.ByteStride(view);
        const int componentSize = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(accessor.componentType));
        const int components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(accessor.type));
        // A stride shorter than one element would make neighbouring elements overlap.
        if (viewStride <= 0 || componentSize <= 0 || components <= 0 ||
            static_cast<size_t>(viewStride) < static_cast<size_t>(componentSize) * static_cast<size_t>(components)) {
            reason = name + " has an unusable byte stride";
            return false;
        }
        stride = static_cast<size_t>(viewStride);
    }
    if (stride == 0 || readSize == 0) {
        reason = name + " has an unusable byte stride";
        return false;
    }

    // Without this early return, count - 1 below would wrap around. The span's count stays 0 from
    // the reset, so there is no element to read.
    if (accessor.count == 0) {
        span.first = viewBytes;
        span.stride = stride;
        return true;
    }
    // The last element must end inside the view; the view itself was checked against its buffer.
    size_t lastStart = 0;
    size_t end = 0;
    // Only readSize bytes are needed after the last start, not a full stride. With count 3, stride
    // 16, byteOffset 8 and readSize 12, the last start is 32 + 8 = 40 and the end is 52, so a view
    // of 52 bytes passes and one of 51 fails.
    if (!mulChecked(accessor.count - 1, stride, lastStart) || !addChecked(lastStart, accessor.byteOffset, lastStart) ||
        !addChecked(lastStart, readSize, end) || end > viewSize) {
        reason = name + " runs past the end of buffer view " + std::to_string(accessor.bufferView);
        return false;
    }
    span.first = viewBytes + accessor.byteOffset;
    span.count = accessor.count;
    span.stride = stride;
    return true;
}
