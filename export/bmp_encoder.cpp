#include "encoder.h"

#include "bmp_writer.h"
#include "parallel.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace dappleorb {

namespace {

// Rows converted by one work item: enough to be worth handing to a thread.
constexpr std::uint64_t kItemBytes = std::uint64_t{256} << 10;

class BmpEncoder : public RowEncoder {
  public:
    BmpEncoder(OutputStream& out, std::int32_t width, std::int32_t height, int depth,
               unsigned threads)
        : writer_(out, width, height, depth), threads_(resolveThreadCount(threads)) {}

    bool bottomUp() const override { return true; }
    void writeRow(const ColourValue* pixels) override { writer_.writeRow(pixels); }

    // Each row becomes its file bytes where it lies, in pieces of rows on the threads: at 32 bits
    // a pixel the bytes take the pixel's own place, at fewer they are made beside the row and
    // put at its start. The rows then go out from the band, its bottom row first.
    void writeBand(ColourValue* pixels, std::int32_t width, std::int32_t rows) override {
        const BmpLayout& layout = writer_.layout();
        if (width != layout.width || rows < 1) {
            throw std::logic_error("rows that do not fit the bitmap");
        }
        const auto rowPixels = static_cast<std::size_t>(width);
        const auto rowsPerItem = static_cast<std::int32_t>(std::clamp<std::uint64_t>(
            kItemBytes / (rowPixels * sizeof(ColourValue)), 1, static_cast<std::uint64_t>(rows)));
        const auto items = static_cast<std::size_t>((rows + rowsPerItem - 1) / rowsPerItem);
        runParallel(
            items, threads_,
            [&](std::size_t item, unsigned) {
                const std::int32_t top = static_cast<std::int32_t>(item) * rowsPerItem;
                const std::int32_t end = std::min(rows, top + rowsPerItem);
                std::vector<std::uint8_t> converted(layout.depth == 32 ? 0 : layout.rowSize);
                for (std::int32_t y = top; y < end; ++y) {
                    ColourValue* row = pixels + static_cast<std::size_t>(y) * rowPixels;
                    auto* bytes = reinterpret_cast<std::uint8_t*>(row);
                    if (layout.depth == 32) {
                        encodeBmpRows(layout, row, 1, bytes);
                    } else {
                        encodeBmpRows(layout, row, 1, converted.data());
                        std::memcpy(bytes, converted.data(), converted.size());
                    }
                }
            },
            [] {});
        const auto* bottomRow = reinterpret_cast<const std::uint8_t*>(
            pixels + static_cast<std::size_t>(rows - 1) * rowPixels);
        writer_.writeEncodedRows(bottomRow, rows,
                                 -static_cast<std::ptrdiff_t>(rowPixels * sizeof(ColourValue)));
    }

    void finish() override { writer_.finish(); }

  private:
    BmpRowWriter writer_;
    unsigned threads_;
};

} // namespace

std::unique_ptr<RowEncoder> makeBmpEncoder(OutputStream& out, std::int32_t width,
                                           std::int32_t height, int depth, unsigned threads) {
    return std::make_unique<BmpEncoder>(out, width, height, depth, threads);
}

} // namespace dappleorb
