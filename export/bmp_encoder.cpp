#include "encoder.h"

#include "bmp_writer.h"
#include "parallel.h"

#include <algorithm>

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
    void encodeBand(const ColourValue* pixels, std::int32_t width, std::int32_t rows) override {
        const BmpLayout& layout = writer_.layout();
        if (width != layout.width || rows < 1) {
            throw std::logic_error("rows that do not fit the bitmap");
        }
        EncodedBand& band = encoded_[bandsEncoded_ % 2];
        band.bytes.resize(static_cast<std::size_t>(rows) * layout.rowSize);
        band.rows = rows;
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
                              band.bytes.data() + static_cast<std::size_t>(first) * layout.rowSize);
            },
            [] {});
        ++bandsEncoded_;
    }

    void writeEncoded() override {
        const EncodedBand& band = encoded_[bandsWritten_ % 2];
        writer_.writeEncodedRows(band.bytes.data(), band.rows);
        ++bandsWritten_;
    }

    void finish() override { writer_.finish(); }

  private:
    BmpRowWriter writer_;
    unsigned threads_;
    // A band's bytes wait here for writeEncoded while the next band is encoded into the other.
    struct EncodedBand {
        std::vector<std::uint8_t> bytes;
        std::int32_t rows = 0;
    };
    EncodedBand encoded_[2];
    std::uint64_t bandsEncoded_ = 0;
    std::uint64_t bandsWritten_ = 0;
};

} // namespace

std::unique_ptr<RowEncoder> makeBmpEncoder(OutputStream& out, std::int32_t width,
                                           std::int32_t height, int depth, unsigned threads) {
    return std::make_unique<BmpEncoder>(out, width, height, depth, threads);
}

} // namespace dappleorb
