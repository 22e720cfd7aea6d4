/*
 * Turns XPM text held as an array of C strings into a pixel image. The strings are read in a fixed
 * order: one header line, then one line per colour, then one line per row, so a 2-colour image has
 * its first row at index 3. Input that breaks the format gives an image without pixels.
 */
#include "platform/xpm.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace platform {

PointerImage ReadXpm(const char* const* xpm) {
    int width = 0, height = 0, colours = 0, perPixel = 0;
    if (!xpm || std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &perPixel) != 4 || width <= 0 ||
        height <= 0 || colours <= 0 || perPixel <= 0)
        return {};
    std::map<std::string, Colour> palette;
    for (int i = 1; i <= colours; ++i) {
        const std::string line = xpm[i];
        // The search starts past the pixel key, because the key itself may contain spaces or the
        // letter c.
        const auto c = line.find(" c ", std::size_t(perPixel));
        if (line.size() < std::size_t(perPixel) || c == std::string::npos) return {};
        const std::string value = line.substr(c + 3);
        // The text has red in the high byte, Colour has it in the low one: "#FF8000" is stored as
        // 0x0080FF.
        unsigned rgb = 0;
        if (value == "None") palette[line.substr(0, std::size_t(perPixel))] = TransparentPixel;
        else if (std::sscanf(value.c_str(), "#%6x", &rgb) == 1)
            palette[line.substr(0, std::size_t(perPixel))] = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
        else return {};
    }
    PointerImage image{width, height, {}};
    image.Pixels.reserve(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const char* row = xpm[1 + colours + y];
        if (std::strlen(row) < std::size_t(width * perPixel)) return {};
        for (int x = 0; x < width; ++x) {
            const auto found = palette.find(std::string(row + x * perPixel, std::size_t(perPixel)));
            if (found == palette.end()) return {};
            image.Pixels.push_back(found->second);
        }
    }
    return image;
}

}  // namespace platform
