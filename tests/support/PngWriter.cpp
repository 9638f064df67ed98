/*
 * Writes a PNG through one reused row buffer, so the memory this code allocates grows with the
 * picture's width and not its height. WritePng prepares the palette arrays, the buffer and the
 * file; Write then asks the callback for each row and passes it to libpng.
 */
#include "tests/support/PngWriter.h"

#include <QFile>
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <vector>

namespace {

// The libpng calls, apart from anything with a destructor (a failure jumps
// back here).
bool Write(FILE* out, QSize size, const PngLayout& layout, png_color* colours, png_byte* alphas,
    int entries, const std::function<void(int, unsigned char*)>& row, unsigned char* bytes)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // setjmp returns 0 at first and nonzero after a libpng error. png and info are set before it
    // and not changed until cleanup, so they still hold good values after the jump.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    // Rows like the one above pack to almost nothing.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_UP);
    png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), layout.depth,
        layout.colourType, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE && entries > 0) {
        png_set_PLTE(png, info, colours, entries);
        png_set_tRNS(png, info, alphas, entries, nullptr);
    }
    png_write_info(png, info);
    // Adam7 takes seven passes; each is given every full row, and libpng picks out the pixels it
    // needs.
    const int passes = layout.interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < size.height(); ++y) {
            row(y, bytes);
            png_write_row(png, bytes);
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool WritePng(const QString& path, QSize size, const PngLayout& layout,
    const std::function<void(int y, unsigned char* bytes)>& row)
{
    std::vector<png_color> colours;
    std::vector<png_byte> alphas;
    for (const quint32 c : layout.palette) {
        // The casts keep the low eight bits: 0x80FF0000 gives red 255 and alpha 128.
        colours.push_back({ png_byte(c >> 16), png_byte(c >> 8), png_byte(c) });
        alphas.push_back(png_byte(c >> 24));
    }
    const int channels = layout.colourType == 2 ? 3
        : layout.colourType == 6                ? 4
        : layout.colourType == 4                ? 2
                                                : 1;
    // Rounds up to whole bytes: ten one-bit grey pixels need (10 + 7) / 8 = 2.
    std::vector<unsigned char> bytes(
        (size_t(size.width()) * size_t(channels) * size_t(layout.depth) + 7) / 8);
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return false;
    const bool written = Write(
        out, size, layout, colours.data(), alphas.data(), int(colours.size()), row, bytes.data());
    // Closes first, so the file is closed even after a failed write, and a failed final flush
    // counts as failure.
    return std::fclose(out) == 0 && written;
}
