#include "encoder.h"

#include "bmp_writer.h"
#include "parallel.h"

#include <algorithm>
#include <memory>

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

    // The band's rows go into the file's order, bottom row first, in pieces on the threads.
    void writeBand(const ColourValue* pixels, std::int32_t width, std::int32_t rows) override {
        const BmpLayout& layout = writer_.layout();
        if (width != layout.width || rows < 1) {
            throw std::logic_error("rows that do not fit the bitmap");
        }
        const std::size_t size = static_cast<std::size_t>(rows) * layout.rowSize;
        if (capacity_ < size) {
            // Every byte is written before it is read: no need to clear them first.
            bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
            capacity_ = size;
        }
        const auto rowsPerItem = static_cast<std::int32_t>(std::clamp<std::uint64_t>(
            kItemBytes / layout.rowSize, 1, static_cast<std::uint64_t>(rows)));
        const auto items = static_cast<std::size_t>((rows + rowsPerItem - 1) / rowsPerItem);
        runParallel(
            items, threads_,
            [&](std::size_t item, unsigned) {
                // Item 0 holds the file's first rows: the band's lowest.
                const std::int32_t first = static_cast<std::int32_t>(item) * rowsPerItem;
                const std::int32_t count = std::min(rowsPerItem, rows - first);
                const std::int32_t top = rows - first - count;
                encodeBmpRows(layout, pixels + static_cast<std::size_t>(top) * layout.width, count,
                              bytes_.get() + static_cast<std::size_t>(first) * layout.rowSize);
            },
            [] {});
        writer_.writeEncodedRows(bytes_.get(), rows);
    }

    void finish() override { writer_.finish(); }

  private:
    BmpRowWriter writer_;
    unsigned threads_;
    // The band's rows in the file's bytes.
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t capacity_ = 0;
};

} // namespace

std::unique_ptr<RowEncoder> makeBmpEncoder(OutputStream& out, std::int32_t width,
                                           std::int32_t height, int depth, unsigned threads) {
    return std::make_unique<BmpEncoder>(out, width, height, depth, threads);
}

} // namespace dappleorb
