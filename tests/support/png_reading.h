// PNG files read back by code that shares nothing with the renderer's writer: a strict reader of
// its own, and libpng.
#pragma once

#include "render/colour.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dappleorb::testing {

struct DecodedPng {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<ColourValue> pixels; // row after row, top row first
    std::size_t imageDataChunks = 0;
};

// Reads an 8-bit RGB PNG, checking every chunk's CRC-32 and the chunks' order, inflating the
// image data with zlib, checking its Adler-32 by a sum of its own, and undoing the row filters.
// Throws std::runtime_error naming the first fault.
DecodedPng readPngStrictly(const std::vector<std::uint8_t>& file);

// The same file as libpng decodes it. Throws std::runtime_error when libpng refuses it.
DecodedPng readPngWithLibpng(const std::filesystem::path& file);

} // namespace dappleorb::testing
