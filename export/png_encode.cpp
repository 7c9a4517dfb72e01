/*
 * Turns a pixel buffer into a complete PNG held in memory. EncodePng checks the sizes, builds a
 * table of row pointers and owns the buffers and libpng's structures, while EncodeRows makes the
 * libpng calls that can fail and AppendBytes collects the output. Because of this split an error
 * jumps back only as far as EncodeRows, and EncodePng still frees everything.
 */
#include "export/png_encode.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>

namespace {

// The io pointer is the vector given to png_set_write_fn; libpng delivers the file in many small
// pieces, so each is appended.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// libpng reports its errors by longjmp; nothing with a destructor lives in this frame.
bool EncodeRows(png_structp png, png_infop info, int32_t width, int32_t height, int colourType,
                png_bytepp rows, std::vector<uint8_t>* out) {
    // When a later libpng call fails, control returns here with a nonzero value, so this has to
    // precede the calls below.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, AppendBytes, FlushNothing);
    png_set_compression_level(png, Z_BEST_SPEED);
    // One filter instead of trying all five on every row: much faster, a little larger.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodePng(int32_t width, int32_t height, int channels,
                                              std::span<const uint8_t> pixels) {
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4))
        return std::nullopt;
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    // Dividing avoids a product that could overflow. A 2 by 2 RGB image has 6-byte rows, so 11
    // bytes hold only one whole row and are refused; surplus bytes are accepted.
    if (pixels.size() / rowBytes < static_cast<size_t>(height))
        return std::nullopt;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // The rows point into the caller's pixels without a copy; the cast only suits libpng's
    // parameter type, as writing does not modify them.
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<png_bytep>(pixels.data() + y * rowBytes);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> out;
    out.reserve(rowBytes * rows.size() / 2 + 256);
    const bool ok =
        info && EncodeRows(png, info, width, height,
                           channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                           rows.data(), &out);
    // Reached after success and failure alike, also when the info structure could not be created.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok)
        return std::nullopt;
    return out;
}
