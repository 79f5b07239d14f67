#include "encoder.h"

#include <png.h>

#include <csetjmp>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace dappleorb::cli {

namespace {

// libpng reports failures by a long jump; every call into it sits in a function whose frame
// owns nothing that needs a destructor, and the failure becomes an exception only outside.
class PngEncoder : public RowEncoder {
  public:
    PngEncoder(OutputStream& out, std::int32_t width, std::int32_t height)
        : out_(out), width_(width), rgb_(static_cast<std::size_t>(width) * 3) {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &PngEncoder::onError,
                                       &PngEncoder::onWarning);
        if (png_) {
            info_ = png_create_info_struct(png_);
        }
        if (!png_ || !info_) {
            png_destroy_write_struct(png_ ? &png_ : nullptr, nullptr);
            throw std::bad_alloc();
        }
        if (!writeHeader(width, height)) {
            png_destroy_write_struct(&png_, &info_);
            raise();
        }
    }

    ~PngEncoder() override { png_destroy_write_struct(&png_, &info_); }
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    bool bottomUp() const override { return false; }

    void writeRow(const TColor* pixels) override {
        png_byte* out = rgb_.data();
        for (std::int32_t x = 0; x < width_; ++x) {
            out[0] = redOf(pixels[x]);
            out[1] = greenOf(pixels[x]);
            out[2] = blueOf(pixels[x]);
            out += 3;
        }
        if (!writeRgbRow(rgb_.data())) {
            raise();
        }
    }

    void finish() override {
        if (!writeEnd()) {
            raise();
        }
    }

  private:
    bool writeHeader(std::int32_t width, std::int32_t height) {
        if (setjmp(png_jmpbuf(png_))) {
            return false;
        }
        png_set_write_fn(png_, this, &PngEncoder::onWrite, &PngEncoder::onFlush);
        png_set_user_limits(png_, 0x7FFFFFFF, 0x7FFFFFFF);
        png_set_IHDR(png_, info_, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // The pictures are flat blocks and smooth shades: "up" turns every repeated row into
        // zeros. Trying several filters a row, or a higher level, costs time for little gain.
        png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_compression_level(png_, 6);
        png_write_info(png_, info_);
        return true;
    }

    bool writeRgbRow(png_byte* row) {
        if (setjmp(png_jmpbuf(png_))) {
            return false;
        }
        png_write_row(png_, row);
        return true;
    }

    bool writeEnd() {
        if (setjmp(png_jmpbuf(png_))) {
            return false;
        }
        png_write_end(png_, nullptr);
        return true;
    }

    [[noreturn]] void raise() {
        if (streamFailure_) {
            std::rethrow_exception(streamFailure_);
        }
        throw std::runtime_error("libpng failed: " +
                                 (libraryMessage_.empty() ? "no reason given" : libraryMessage_));
    }

    static PngEncoder& self(png_structp png) {
        return *static_cast<PngEncoder*>(png_get_io_ptr(png));
    }

    static void onWrite(png_structp png, png_bytep data, png_size_t size) {
        PngEncoder& encoder = self(png);
        // No exception may cross libpng's frames: keep it, jump out, and throw it again there.
        try {
            encoder.out_.write(data, size);
            return;
        } catch (...) {
            encoder.streamFailure_ = std::current_exception();
        }
        png_error(png, "output failed");
    }

    static void onFlush(png_structp) {}

    static void onError(png_structp png, png_const_charp message) {
        auto* encoder = static_cast<PngEncoder*>(png_get_error_ptr(png));
        if (encoder && encoder->libraryMessage_.empty()) {
            try {
                encoder->libraryMessage_ = message ? message : "";
            } catch (...) {
            }
        }
        png_longjmp(png, 1);
    }

    static void onWarning(png_structp, png_const_charp) {}

    OutputStream& out_;
    std::int32_t width_;
    std::vector<png_byte> rgb_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::exception_ptr streamFailure_;
    std::string libraryMessage_;
};

} // namespace

std::unique_ptr<RowEncoder> makePngEncoder(OutputStream& out, std::int32_t width,
                                           std::int32_t height) {
    return std::make_unique<PngEncoder>(out, width, height);
}

} // namespace dappleorb::cli
