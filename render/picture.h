// A picture as the Draw command paints it: one colour value per pixel, rows top to bottom.
#pragma once

#include "render/colour.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dappleorb {

class Picture {
  public:
    Picture() = default;
    // A white picture of width x height pixels (both at least 0).
    Picture(std::int32_t width, std::int32_t height);

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    ColourValue pixel(std::int32_t x, std::int32_t y) const { return pixels_[index(x, y)]; }
    void setPixel(std::int32_t x, std::int32_t y, ColourValue colour) {
        pixels_[index(x, y)] = colour;
    }
    // Fills left <= x < right, top <= y < bottom, clipped to the picture.
    void fillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                  ColourValue colour);

    const ColourValue* row(std::int32_t y) const { return pixels_.data() + index(0, y); }
    ColourValue* row(std::int32_t y) { return pixels_.data() + index(0, y); }
    const std::vector<ColourValue>& pixels() const { return pixels_; }

    friend bool operator==(const Picture&, const Picture&) = default;

  private:
    std::size_t index(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<ColourValue> pixels_;
};

} // namespace dappleorb
