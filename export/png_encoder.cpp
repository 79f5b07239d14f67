// PNG files compressed on the renderer's threads. The filtered rows are cut into slices of a
// number of rows that only the width decides; each slice is deflated on its own, every slice but
// the last ends on a byte boundary (a sync flush), and so the slices in order form one zlib
// stream whose checksum is joined from theirs. The bytes never depend on the number of threads.
// Every level is zlib's: a faster deflate that was tried (ISA-L's) gave bytes that varied with
// where its state lay in memory, which would break that promise.
#include "export/encoder.h"

#include "threads/parallel.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace dappleorb {

namespace {

// Filtered bytes a slice holds at least (unless the picture is smaller): large enough that the
// lost history at its start costs little, small enough that a 4K picture gives every thread work.
constexpr std::uint64_t kSliceBytes = std::uint64_t{256} << 10;
// Pixels filtered at a time, so that a thread's buffer stays small however wide the picture.
constexpr std::size_t kPiecePixels = std::size_t{16} << 10;
// About what one thread's deflate state takes: zlib's at window 15 and memory level 8 is 256 KiB
// and its header; the fast deflate's with its level buffer is no larger.
constexpr std::uint64_t kDeflaterBytes = std::uint64_t{272} << 10;

std::uint64_t filteredRowBytes(std::int32_t width) {
    return 1 + 3 * static_cast<std::uint64_t>(width);
}

// Rows a slice holds: kSliceBytes of filtered bytes or more, only the width deciding.
std::int64_t rowsPerSliceFor(std::int32_t width) {
    const std::uint64_t filteredRow = filteredRowBytes(width);
    return static_cast<std::int64_t>(
        std::max<std::uint64_t>(1, (kSliceBytes + filteredRow - 1) / filteredRow));
}
// An IDAT chunk carries at most this much of the stream (the format's limit is 2^31 - 1).
constexpr std::size_t kChunkLimit = std::size_t{1} << 30;
// Every row is filtered "up": a row equal to the one above, which block rows make common,
// becomes zeros; the first row sees zeros above it. Measured against the other filters, it gave
// the smallest files of these pictures at the same speed.
constexpr std::uint8_t kFilterUp = 2;

void putBigEndian(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

// The two bytes that open the zlib stream: deflate with a 32 KiB window, and the level class
// zlib itself would record for this level.
std::array<std::uint8_t, 2> zlibHeader(int level) {
    const unsigned levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (0x78u << 8) | (levelClass << 6);
    header += 31 - header % 31;
    return {static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header)};
}

// One slice's share of the zlib stream, kept until its turn to be written.
struct CompressedSlice {
    // The first `size` bytes of buffer; the buffer is kept from band to band.
    std::vector<std::uint8_t> buffer;
    std::size_t size = 0;
    uLong adler = 1;
    std::uint64_t filteredBytes = 0;

    // Makes room for at least `more` bytes after the first size.
    void reserve(std::size_t more) {
        if (buffer.size() - size < more) {
            buffer.resize(std::max(2 * buffer.size(), size + more));
        }
    }
    void append(const std::uint8_t* data, std::size_t count) {
        reserve(count);
        std::memcpy(buffer.data() + size, data, count);
        size += count;
    }
};

// One thread's zlib deflate state, kept from slice to slice; every slice starts afresh. The
// slice's stream goes after what `into` holds already; the last slice ends the stream, every
// other one ends on a byte boundary.
class ZlibDeflater {
  public:
    explicit ZlibDeflater(int level) {
        if (deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~ZlibDeflater() { deflateEnd(&stream_); }
    ZlibDeflater(const ZlibDeflater&) = delete;
    ZlibDeflater& operator=(const ZlibDeflater&) = delete;

    void start(CompressedSlice& into) {
        into_ = &into;
        if (deflateReset(&stream_) != Z_OK) {
            throw std::logic_error("deflateReset failed");
        }
    }
    void feed(const std::uint8_t* data, std::size_t size) {
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(size);
        deflateAll(Z_NO_FLUSH);
    }
    void end(bool last) { deflateAll(last ? Z_FINISH : Z_SYNC_FLUSH); }

  private:
    // Runs deflate until it has taken all its input and, for a flush, put out everything.
    void deflateAll(int flush) {
        for (;;) {
            into_->reserve(64 << 10);
            const std::size_t room = into_->buffer.size() - into_->size;
            stream_.next_out = into_->buffer.data() + into_->size;
            stream_.avail_out =
                static_cast<uInt>(std::min<std::size_t>(room, std::numeric_limits<uInt>::max()));
            const uInt offered = stream_.avail_out;
            const int result = deflate(&stream_, flush);
            into_->size += offered - stream_.avail_out;
            if (result == Z_STREAM_ERROR) {
                throw std::logic_error("deflate refused its state");
            }
            // Room left over means deflate has nothing more to give for this flush.
            if (stream_.avail_out != 0 && (flush != Z_FINISH || result == Z_STREAM_END)) {
                return;
            }
        }
    }

    z_stream stream_{};
    CompressedSlice* into_ = nullptr;
};

// One thread's deflater and filter buffer, kept from slice to slice.
class SliceCompressor {
  public:
    explicit SliceCompressor(int level) : deflater_(level), piece_(1 + 3 * kPiecePixels) {}

    // Filters and deflates the picture's rows firstRow <= y < firstRow + count, which rowAt(y)
    // gives (and the row above the first, unless it is the picture's first), after what `into`
    // holds already; the last slice ends the stream, every other one ends on a byte boundary.
    template <typename RowAt>
    void compress(std::int64_t firstRow, std::int64_t count, std::int32_t width, const RowAt& rowAt,
                  bool last, CompressedSlice& into) {
        into.adler = adler32_z(0, nullptr, 0);
        into.filteredBytes = 0;
        deflater_.start(into);
        for (std::int64_t y = firstRow; y < firstRow + count; ++y) {
            const ColourValue* row = rowAt(y);
            const ColourValue* above = y > 0 ? rowAt(y - 1) : nullptr;
            for (std::int32_t x = 0; x < width;) {
                const auto pixels =
                    static_cast<std::int32_t>(std::min<std::int64_t>(kPiecePixels, width - x));
                std::uint8_t* out = piece_.data();
                if (x == 0) {
                    *out++ = kFilterUp;
                }
                out = filterUp(row + x, above ? above + x : nullptr, pixels, out);
                const auto size = static_cast<std::size_t>(out - piece_.data());
                into.adler = adler32_z(into.adler, piece_.data(), size);
                into.filteredBytes += size;
                deflater_.feed(piece_.data(), size);
                x += pixels;
            }
        }
        deflater_.end(last);
    }

  private:
    static std::uint8_t* filterUp(const ColourValue* row, const ColourValue* above,
                                  std::int32_t pixels, std::uint8_t* out) {
        for (std::int32_t x = 0; x < pixels; ++x) {
            const ColourValue up = above ? above[x] : 0;
            out[0] = static_cast<std::uint8_t>(redOf(row[x]) - redOf(up));
            out[1] = static_cast<std::uint8_t>(greenOf(row[x]) - greenOf(up));
            out[2] = static_cast<std::uint8_t>(blueOf(row[x]) - blueOf(up));
            out += 3;
        }
        return out;
    }

    ZlibDeflater deflater_;
    std::vector<std::uint8_t> piece_;
};

class PngEncoder : public RowEncoder {
  public:
    PngEncoder(OutputStream& out, std::int32_t width, std::int32_t height, int level,
               unsigned threads)
        : out_(out), width_(width), height_(height), level_(level),
          threads_(resolveThreadCount(threads)), compressors_(threads_) {
        rowsPerSlice_ = rowsPerSliceFor(width);
        static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        out_.write(kSignature, sizeof kSignature);
        std::uint8_t header[13] = {};
        putBigEndian(header, static_cast<std::uint32_t>(width));
        putBigEndian(header + 4, static_cast<std::uint32_t>(height));
        header[8] = 8;  // bits per channel
        header[9] = 2;  // RGB
        header[10] = 0; // deflate
        header[11] = 0; // the five filters
        header[12] = 0; // no interlacing
        writeChunk("IHDR", header, sizeof header);
    }

    bool bottomUp() const override { return false; }

    void writeRow(const ColourValue* pixels) override { compressBand(pixels, width_, 1); }

    void writeBand(ColourValue* pixels, std::int32_t width, std::int32_t rows) override {
        compressBand(pixels, width, rows);
    }

    void finish() override {
        if (rowsDone_ != height_) {
            throw std::logic_error("the picture is not complete");
        }
        writeChunk("IEND", nullptr, 0);
    }

  private:
    // The band's rows, filtered and deflated in slices on the threads, and the slices complete
    // with them written; the rows are only read.
    void compressBand(const ColourValue* pixels, std::int32_t width, std::int32_t rows) {
        const std::int64_t bandTop = rowsDone_;
        const std::int64_t bandEnd = bandTop + rows;
        if (width != width_ || rows < 1 || bandEnd > height_) {
            throw std::logic_error("rows that do not fit the picture");
        }
        const auto rowAt = [&](std::int64_t y) -> const ColourValue* {
            const bool inBand = y >= bandTop;
            return (inBand ? pixels : carry_.data()) +
                   static_cast<std::size_t>(y - (inBand ? bandTop : carryTop_)) *
                       static_cast<std::size_t>(width_);
        };
        const std::int64_t firstSlice = slicesDone_;
        std::int64_t endSlice = firstSlice;
        while (sliceEnd(endSlice) <= bandEnd && sliceTop(endSlice) < height_) {
            ++endSlice;
        }
        const auto count = static_cast<std::size_t>(endSlice - firstSlice);
        if (slices_.size() < count) {
            slices_.resize(count);
        }
        runParallel(
            count, threads_,
            [&](std::size_t item, unsigned worker) {
                const std::int64_t slice = firstSlice + static_cast<std::int64_t>(item);
                CompressedSlice& into = slices_[item];
                into.size = 0;
                if (slice == 0) {
                    const auto opening = zlibHeader(level_);
                    into.append(opening.data(), opening.size());
                }
                compressorFor(worker).compress(sliceTop(slice), sliceEnd(slice) - sliceTop(slice),
                                               width_, rowAt, sliceEnd(slice) == height_, into);
            },
            [] {});
        for (std::size_t i = 0; i < count; ++i) {
            joinChecksum(slices_[i], firstSlice + static_cast<std::int64_t>(i));
        }
        slicesDone_ = endSlice;
        keepForNextBand(rowAt, bandEnd);
        rowsDone_ = bandEnd;
        for (std::size_t i = 0; i < count; ++i) {
            const CompressedSlice& slice = slices_[i];
            for (std::size_t at = 0; at < slice.size; at += kChunkLimit) {
                writeChunk("IDAT", slice.buffer.data() + at,
                           std::min(kChunkLimit, slice.size - at));
            }
        }
    }

    std::int64_t sliceTop(std::int64_t slice) const { return slice * rowsPerSlice_; }
    std::int64_t sliceEnd(std::int64_t slice) const {
        return std::min<std::int64_t>(height_, (slice + 1) * rowsPerSlice_);
    }

    SliceCompressor& compressorFor(unsigned worker) {
        std::unique_ptr<SliceCompressor>& compressor = compressors_.at(worker);
        if (!compressor) {
            compressor = std::make_unique<SliceCompressor>(level_);
        }
        return *compressor;
    }

    // The rows a later band's slices still need: those of the slice not yet complete and the
    // row above it, which its first row is filtered against.
    template <typename RowAt> void keepForNextBand(const RowAt& rowAt, std::int64_t bandEnd) {
        if (bandEnd == height_) {
            carry_.clear();
            return;
        }
        const std::int64_t top =
            std::max<std::int64_t>(0, std::min(sliceTop(slicesDone_), bandEnd) - 1);
        std::vector<ColourValue> kept(static_cast<std::size_t>(bandEnd - top) *
                                      static_cast<std::size_t>(width_));
        for (std::int64_t y = top; y < bandEnd; ++y) {
            std::memcpy(kept.data() + static_cast<std::size_t>(y - top) * width_, rowAt(y),
                        static_cast<std::size_t>(width_) * sizeof(ColourValue));
        }
        carry_.swap(kept);
        carryTop_ = top;
    }

    // The stream's checksum, joined from the slices' in their order; the last slice ends the
    // stream with it.
    void joinChecksum(CompressedSlice& slice, std::int64_t number) {
        if (slice.filteredBytes > static_cast<std::uint64_t>(std::numeric_limits<z_off_t>::max())) {
            throw std::length_error("a slice too long for zlib's checksum");
        }
        adler_ = adler32_combine(adler_, slice.adler, static_cast<z_off_t>(slice.filteredBytes));
        if (sliceEnd(number) == height_) {
            std::uint8_t trailer[4];
            putBigEndian(trailer, static_cast<std::uint32_t>(adler_));
            slice.append(trailer, sizeof trailer);
        }
    }

    void writeChunk(const char (&type)[5], const std::uint8_t* data, std::size_t size) {
        std::uint8_t head[8];
        putBigEndian(head, static_cast<std::uint32_t>(size));
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32_z(0, head + 4, 4);
        if (size > 0) {
            crc = crc32_z(crc, data, size); // a null buffer would restart the checksum
        }
        std::uint8_t tail[4];
        putBigEndian(tail, static_cast<std::uint32_t>(crc));
        out_.write(head, sizeof head);
        if (size > 0) {
            out_.write(data, size);
        }
        out_.write(tail, sizeof tail);
    }

    OutputStream& out_;
    std::int32_t width_;
    std::int32_t height_;
    int level_;
    unsigned threads_;
    std::int64_t rowsPerSlice_ = 1;
    std::int64_t rowsDone_ = 0;
    std::int64_t slicesDone_ = 0;
    uLong adler_ = 1; // the checksum of no bytes
    std::vector<ColourValue> carry_;
    std::int64_t carryTop_ = 0;
    std::vector<std::unique_ptr<SliceCompressor>> compressors_;
    std::vector<CompressedSlice> slices_;
};

} // namespace

std::uint64_t pngEncoderBytes(std::int32_t width, std::int32_t bandRows, unsigned threads) {
    const std::uint64_t slices = static_cast<std::uint64_t>(rowsPerSliceFor(width));
    // The slices that end in a band, compressed: at worst stored, their filtered bytes.
    const std::uint64_t compressed =
        filteredRowBytes(width) *
        std::max<std::uint64_t>(slices, static_cast<std::uint64_t>(std::max(bandRows, 1)));
    // An unfinished slice's rows and the row above them, kept as colour values.
    const std::uint64_t carried =
        (slices + 1) * static_cast<std::uint64_t>(width) * sizeof(ColourValue);
    const std::uint64_t compressor = kDeflaterBytes + 1 + 3 * kPiecePixels;
    return compressed + carried + compressor * resolveThreadCount(threads);
}

std::unique_ptr<RowEncoder> makePngEncoder(OutputStream& out, std::int32_t width,
                                           std::int32_t height, int compressionLevel,
                                           unsigned threads) {
    if (compressionLevel < 0 || compressionLevel > 9) {
        throw std::invalid_argument("compression level outside 0 to 9");
    }
    return std::make_unique<PngEncoder>(out, width, height, compressionLevel, threads);
}

std::string pngDeflateName() {
    return std::string("zlib ") + zlibVersion();
}

} // namespace dappleorb
