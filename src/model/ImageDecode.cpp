/*
 * Screens encoded images by signature and header, then decodes them to RGBA8 through stb_image.
 * Callers run isDecodableImage first: decodeImageRgba8 repeats only the null and byte-count
 * checks, not the format or side limits.
 */
#include "ImageDecode.h"

#include <climits>
#include <cstring>

// The stb_image implementation comes from Debian's libstb (linked through pkg-config "stb").
#include <stb_image.h>

namespace {

bool startsWith(const unsigned char* bytes, size_t size, const unsigned char* signature, size_t length)
{
    // The length is compared first, so memcmp never reads past short input.
    return size >= length && std::memcmp(bytes, signature, length) == 0;
}

}  // namespace

bool isDecodableImage(const unsigned char* bytes, size_t size, std::string& reason)
{
    static const unsigned char png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF};
    if (bytes == nullptr || !(startsWith(bytes, size, png, sizeof png) || startsWith(bytes, size, jpeg, sizeof jpeg))) {
        reason = "not a PNG or JPEG image";
        return false;
    }
    // stb_image takes the byte count as an int, so a larger one would not survive the cast below.
    if (size > static_cast<size_t>(INT_MAX)) {
        reason = "image data too large";
        return false;
    }
    int width = 0, height = 0, channels = 0;
    // Only the header is parsed here, so the side limit applies before memory for the pixels is
    // allocated.
    if (!stbi_info_from_memory(bytes, static_cast<int>(size), &width, &height, &channels)) {
        reason = "unreadable image header";
        return false;
    }
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
        reason = "image size " + std::to_string(width) + " x " + std::to_string(height) + " exceeds " +
                 std::to_string(kMaxImageSide) + " x " + std::to_string(kMaxImageSide);
        return false;
    }
    return true;
}

std::vector<uint8_t> decodeImageRgba8(const unsigned char* bytes, size_t size, int& width, int& height)
{
    width = 0;
    height = 0;
    if (bytes == nullptr || size == 0 || size > static_cast<size_t>(INT_MAX)) return {};
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for four channels whatever the file holds; channels receives the file's own
    // count.
    stbi_uc* decoded = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &channels, 4);
    if (decoded == nullptr) return {};
    std::vector<uint8_t> pixels;
    if (w > 0 && h > 0) {
        // Widening before multiplying keeps the product out of int range limits. A 2 x 3 image
        // copies 24 bytes.
        pixels.assign(decoded, decoded + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        width = w;
        height = h;
    }
    // The decoded buffer belongs to stb_image and is released here, after the copy.
    stbi_image_free(decoded);
    return pixels;
}
