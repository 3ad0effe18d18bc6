// TinyGLTF's implementation, compiled once as Debian's libtinygltf provides it on Linux. The image
// decoder and writer come from the stb library beside it, not a second copy.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_INCLUDE_STB_IMAGE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE_WRITE
#include <stb_image.h>
#include <stb_image_write.h>
#include <tiny_gltf.h>
