#include "encoder.h"

#include "bmp_writer.h"

namespace dappleorb {

namespace {

class BmpEncoder : public RowEncoder {
  public:
    BmpEncoder(OutputStream& out, std::int32_t width, std::int32_t height, int depth)
        : writer_(out, width, height, depth) {}

    bool bottomUp() const override { return true; }
    void writeRow(const ColourValue* pixels) override { writer_.writeRow(pixels); }
    void finish() override { writer_.finish(); }

  private:
    BmpRowWriter writer_;
};

} // namespace

std::unique_ptr<RowEncoder> makeBmpEncoder(OutputStream& out, std::int32_t width,
                                           std::int32_t height, int depth) {
    return std::make_unique<BmpEncoder>(out, width, height, depth);
}

} // namespace dappleorb
