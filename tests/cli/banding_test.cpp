/*
 * Renders pictures band by band with renderInBands into an encoder that records the rows it
 * receives, then compares them with the picture drawReference paints whole from the same job. The
 * encoder also throws on overlapping calls, a wrong width or a band after finish, so a completed
 * run shows that the bands came one at a time. Further tests pin the band height, the memory
 * estimate, the refusal of zero rows and the text of the progress line.
 */
#include "banding.h"
#include "progress.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <vector>

namespace dappleorb::cli {
namespace {

// Keeps every row it is given, in the order given; one band at a time.
class RecordingEncoder : public RowEncoder {
  public:
    RecordingEncoder(std::int32_t width, bool bottomUp) : width_(width), bottomUp_(bottomUp) {}
    bool bottomUp() const override { return bottomUp_; }
    void writeRow(const ColourValue* pixels) override {
        // writeBand takes a pointer to mutable pixels, so the row goes through a copy; the
        // temporary vector lives until the call returns.
        writeBand(std::vector<ColourValue>(pixels, pixels + width_).data(), width_, 1);
    }
    void writeBand(ColourValue* pixels, std::int32_t width, std::int32_t rowCount) override {
        // The lock is tried, not waited for: a second thread arriving while a band is being
        // recorded gets the exception instead of a quiet place in the queue.
        const std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock() || finished || width != width_) {
            throw std::logic_error("a band written out of turn");
        }
        for (std::int32_t i = 0; i < rowCount; ++i) {
            // Pixels inside a band lie top row first in either case. A bottom-up file takes them
            // from the end: of a band of 6 rows, row 5 is recorded first and row 0 last.
            const std::int32_t row = bottomUp_ ? rowCount - 1 - i : i;
            const ColourValue* start = pixels + static_cast<std::size_t>(row) * width_;
            rows.emplace_back(start, start + width_);
        }
    }
    void finish() override { finished = true; }

    std::vector<std::vector<ColourValue>> rows;
    bool finished = false;

  private:
    std::int32_t width_;
    bool bottomUp_;
    std::mutex mutex_;
};

struct BandCase {
    std::int32_t width;
    std::int32_t height;
    std::int32_t step;
    std::int32_t bandRows;
    unsigned threads;
    bool bottomUp;
};

void PrintTo(const BandCase& c, std::ostream* os) {
    *os << c.width << 'x' << c.height << " step " << c.step << ", bands of " << c.bandRows
        << " rows, " << c.threads << " threads" << (c.bottomUp ? ", bottom up" : "");
}

class Banding : public ::testing::TestWithParam<BandCase> {};

TEST_P(Banding, WritesTheReferencePictureRowByRowInFileOrder) {
    const BandCase c = GetParam();
    RandomSource random(99);
    // The job already holds the seeds drawn from the generator, so the reference picture and the
    // banded one start from the same data.
    const DrawJob job =
        prepareDraw(c.width, c.height, c.step, 5, ChannelPositions{2, 6, 3}, random);
    Picture expected(c.width, c.height);
    drawReference(job, expected, nullptr);

    const auto painter = makePainter(Engine::Reference, job, c.width, c.height, c.threads);
    RecordingEncoder encoder(c.width, c.bottomUp);
    std::uint64_t pixelsReported = 0;
    renderInBands(*painter, c.width, c.height, c.bandRows, encoder, c.threads,
                  [&](std::uint64_t pixels) { pixelsReported += pixels; });

    EXPECT_TRUE(encoder.finished);
    EXPECT_EQ(pixelsReported,
              static_cast<std::uint64_t>(c.width) * static_cast<std::uint64_t>(c.height));
    ASSERT_EQ(encoder.rows.size(), static_cast<std::size_t>(c.height));
    for (std::int32_t i = 0; i < c.height; ++i) {
        // File row 0 of a bottom-up picture 29 rows high is picture row 28, and file row 28 is
        // picture row 0.
        const std::int32_t y = c.bottomUp ? c.height - 1 - i : i;
        const std::vector<ColourValue> row(expected.row(y), expected.row(y) + c.width);
        ASSERT_EQ(encoder.rows[static_cast<std::size_t>(i)], row) << "file row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Banding,
    ::testing::Values(BandCase{37, 29, 3, 6, 1, false},    // bands of whole block rows
                      BandCase{37, 29, 3, 6, 4, true},     // from the bottom, last band cut
                      BandCase{40, 31, 4, 5, 3, false},    // bands across block rows
                      BandCase{40, 31, 4, 5, 8, true},     // more threads than pieces
                      BandCase{23, 17, 1, 1, 2, true},     // one row a band
                      BandCase{12, 9, 7, 100, 4, false},   // one band, step beyond a side
                      BandCase{50, 20, 3, 20, 16, true})); // one band, the whole picture

TEST(Banding, BandsHoldAboutSixteenMebibytesOfWholeBlockRows) {
    EXPECT_EQ(bandRowsFor(16384, 16384, 3), 255); // 256 rows of 64 KiB, cut to a multiple of 3
    EXPECT_EQ(bandRowsFor(32768, 32768, 1), 128);
    EXPECT_EQ(bandRowsFor(504, 400, 3), 400); // the whole picture fits in one band
    EXPECT_EQ(bandRowsFor(504, 400, 1000), 400);
    // A row of 4194304 pixels of 4 bytes is 16 MiB by itself, yet the band grows to the 5 rows of
    // one block row.
    EXPECT_EQ(bandRowsFor(1 << 22, 100000, 5), 5); // stretched to one block row
    EXPECT_EQ(bandRowsFor(1 << 30, 100000, 5), 1); // too wide to stretch: one row
    // Memory follows the width and the band, not the height.
    EXPECT_EQ(workingBytes(16384, 16384, 3, 3, 1), workingBytes(16384, 1 << 30, 3, 3, 1));
    EXPECT_LT(workingBytes(32768, 32768, 3, 3, 16), std::uint64_t{64} << 20);
}

TEST(Banding, TooFewRowsIsRefused) {
    RandomSource random(1);
    const DrawJob job = prepareDraw(4, 4, 1, 1, ChannelPositions{}, random);
    const auto painter = makePainter(Engine::Reference, job, 4, 4, 1);
    RecordingEncoder encoder(4, false);
    EXPECT_THROW(renderInBands(*painter, 4, 4, 0, encoder, 1, [](std::uint64_t) {}),
                 std::invalid_argument);
}

TEST(Progress, LineShowsPercentageRateAndTimeLeft) {
    EXPECT_EQ(ProgressBar::line(0, 1000, 0.0, 1, 1),
              "[..............................]   0%  -- Mpixel/s  --:-- left");
    // 25 million pixels in 10 seconds make 2.5 Mpixel/s, and the 75 million left take 30 seconds.
    // A quarter of 30 cells is 7.5, shown as 7.
    EXPECT_EQ(ProgressBar::line(25'000'000, 100'000'000, 10.0, 1, 1),
              "[#######.......................]  25%  2.5 Mpixel/s  0:30 left");
    EXPECT_EQ(ProgressBar::line(100, 100, 2.0, 3, 3),
              "[##############################] 100%  0.0 Mpixel/s  0:00 left  picture 3/3");
    // 8199 million pixels at 1 million a second leave 8199 seconds, which is 2 hours, 16 minutes
    // and 39 seconds.
    EXPECT_EQ(ProgressBar::line(1'000'000, 8'200'000'000, 1.0, 2, 5),
              "[..............................]   0%  1.0 Mpixel/s  2:16:39 left  picture 2/5");
}

} // namespace
} // namespace dappleorb::cli
