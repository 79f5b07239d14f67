#include "banding.h"

#include <algorithm>
#include <future>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace dappleorb::cli {

namespace {
constexpr std::uint64_t kBandBytes = std::uint64_t{16} << 20;
// A band stretched to a whole block row may grow to this before it gives up the alignment.
constexpr std::uint64_t kAlignedBandLimit = std::uint64_t{256} << 20;
// About what the PNG encoder holds besides the bands and their slices: a slice's rows, and one
// thread's deflate state with its filter buffer.
constexpr std::uint64_t kEncoderSliceBytes = std::uint64_t{384} << 10;
constexpr std::uint64_t kEncoderBytesPerThread = std::uint64_t{320} << 10;
} // namespace

std::int32_t bandRowsFor(std::int32_t width, std::int32_t height, std::int32_t step) {
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * sizeof(ColourValue);
    std::uint64_t rows = std::max<std::uint64_t>(1, kBandBytes / rowBytes);
    if (rows >= static_cast<std::uint64_t>(step)) {
        rows -= rows % static_cast<std::uint64_t>(step);
    } else if (rowBytes * static_cast<std::uint64_t>(step) <= kAlignedBandLimit) {
        rows = static_cast<std::uint64_t>(step);
    }
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(rows, static_cast<std::uint64_t>(height)));
}

std::uint64_t workingBytes(std::int32_t width, std::int32_t height, std::int32_t step,
                           std::uint64_t seedCount, unsigned threads) {
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * sizeof(ColourValue);
    const std::uint64_t bandBytes =
        rowBytes * static_cast<std::uint64_t>(bandRowsFor(width, height, step));
    // Two bands (one painted while the other is encoded and written) and a PNG's compressed
    // slices of one, which stored uncompressed take about as much; a bitmap is made in the band.
    const std::uint64_t bands = 3 * bandBytes;
    // The PNG encoder keeps the rows of an unfinished slice from band to band, and a
    // compressor for every thread.
    const std::uint64_t encoder =
        rowBytes + kEncoderSliceBytes + kEncoderBytesPerThread * std::max(1u, threads);
    const std::uint64_t engineRows = rowBytes * std::max(1u, threads);
    const std::uint64_t seeds = seedCount * sizeof(SeedPoint);
    return bands + encoder + engineRows + seeds;
}

void renderInBands(BandPainter& painter, std::int32_t width, std::int32_t height,
                   std::int32_t bandRows, RowEncoder& encoder, unsigned threads,
                   const std::function<void(std::uint64_t)>& pixelsDone) {
    if (bandRows < 1) {
        throw std::invalid_argument("a band needs at least one row");
    }
    const std::size_t bandPixels =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(bandRows);
    // Every pixel is painted before it is read: no need to clear them first.
    const std::unique_ptr<ColourValue[]> buffers[2] = {
        std::make_unique_for_overwrite<ColourValue[]>(bandPixels),
        threads > 1 ? std::make_unique_for_overwrite<ColourValue[]>(bandPixels) : nullptr};
    const std::int32_t bandCount =
        static_cast<std::int32_t>((static_cast<std::int64_t>(height) + bandRows - 1) / bandRows);
    const bool bottomUp = encoder.bottomUp();

    // While one band is encoded and written, the next is painted; the future waits for its
    // writer even when painting fails. On one processor the two would only take turns, so each
    // band is written before the next is painted, with no thread of its own.
    std::future<void> writing;
    for (std::int32_t n = 0; n < bandCount; ++n) {
        const std::int32_t band = bottomUp ? bandCount - 1 - n : n;
        const std::int32_t top =
            static_cast<std::int32_t>(static_cast<std::int64_t>(band) * bandRows);
        const std::int32_t bottom =
            static_cast<std::int32_t>(std::min<std::int64_t>(height, std::int64_t{top} + bandRows));
        ColourValue* const pixels = buffers[threads > 1 ? n % 2 : 0].get();
        painter.paint(top, bottom, pixels);
        if (writing.valid()) {
            writing.get();
        }
        const auto write = [&encoder, &pixelsDone, pixels, width, top, bottom]() {
            encoder.writeBand(pixels, width, bottom - top);
            pixelsDone(static_cast<std::uint64_t>(bottom - top) *
                       static_cast<std::uint64_t>(width));
        };
        if (threads <= 1) {
            write();
            continue;
        }
        // Where the system starts no more threads, the band is written here before the next
        // one is painted.
        try {
            writing = std::async(std::launch::async, write);
        } catch (const std::system_error&) {
            write();
        }
    }
    if (writing.valid()) {
        writing.get();
    }
    encoder.finish();
}

} // namespace dappleorb::cli
