#include "render/picture.h"

#include <algorithm>
#include <stdexcept>

namespace dappleorb {

Picture::Picture(std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0) {
        throw std::invalid_argument("picture size must not be negative");
    }
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kWhite);
}

void Picture::fillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                       ColourValue colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    for (std::int32_t y = top; y < bottom; ++y) {
        std::fill(row(y) + left, row(y) + std::max(left, right), colour);
    }
}

} // namespace dappleorb
