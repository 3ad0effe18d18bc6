/* The stb parts the game uses, compiled once, as Debian's libstb provides them on Linux. */
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
