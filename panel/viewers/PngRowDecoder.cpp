/*
 * Decodes a PNG through libpng and averages it down into a premultiplied image as its rows arrive.
 * The constructor reads the header and sizes the buffers; readFor() then pulls rows, which
 * addRow() sums up by shown row and finishBand() turns into pixels. The pass, the row and the sums
 * live in members, so each slice resumes where the last one stopped. A libpng error jumps back
 * into start() or readRows(), which marks the decoder Failed and drops the image.
 */
#include "panel/viewers/PngRowDecoder.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <csetjmp>
#include <png.h>

// libpng reports a failure by a long jump back into the call that met it:
// the calls below keep nothing with a destructor alive across them.
struct PngRowDecoder::Png {
    png_structp png = nullptr;
    png_infop info = nullptr;
};

namespace {

void ReadBytes(png_structp png, png_bytep data, size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (device->read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length))
        png_error(png, "the file ends inside the picture");
}

void Failed(png_structp png, png_const_charp message)
{
    *static_cast<QString*>(png_get_error_ptr(png)) = QString::fromLatin1(message);
    // The temporary string above is already destroyed here, so the jump skips no destructor.
    png_longjmp(png, 1);
}

void Warned(png_structp, png_const_charp) { }

} // namespace

PngRowDecoder::PngRowDecoder(QIODevice* device, QSize shown)
    : m_device(device)
    , m_png(std::make_unique<Png>())
{
    m_png->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &m_error, Failed, Warned);
    if (m_png->png)
        m_png->info = png_create_info_struct(m_png->png);
    if (!m_png->info) {
        fail(QStringLiteral("out of memory"));
        return;
    }
    png_set_read_fn(m_png->png, m_device, ReadBytes);
    if (!start())
        return;
    const int width = m_size.width();
    // No shown side may exceed the picture's own, or some shown columns would get no pixels and
    // finishBand() would divide by zero.
    shown = shown.boundedTo(m_size).expandedTo(QSize(1, 1));
    m_image = QImage(shown, QImage::Format_ARGB32_Premultiplied);
    if (m_image.isNull()) {
        fail(QStringLiteral("out of memory"));
        return;
    }
    m_image.fill(Qt::transparent);
    m_row.resize(size_t(width) * 4);
    m_column.resize(size_t(width));
    m_columnCount.assign(size_t(shown.width()), 0);
    for (int x = 0; x < width; ++x) {
        // Rounding down makes blocks of uneven width, hence the count for each: 10 columns shown
        // as 4 give blocks of 3, 2, 3 and 2.
        m_column[size_t(x)] = int(qint64(x) * shown.width() / width);
        ++m_columnCount[size_t(m_column[size_t(x)])];
    }
    m_sums.assign(size_t(shown.width()) * 4, 0);
}

PngRowDecoder::~PngRowDecoder()
{
    png_destroy_read_struct(&m_png->png, &m_png->info, nullptr);
}

void PngRowDecoder::fail(const QString& why)
{
    m_state = State::Failed;
    // Failed() has already stored libpng's own message in m_error, so why only fills in when there
    // is none.
    if (m_error.isEmpty())
        m_error = why;
    m_image = QImage();
}

bool PngRowDecoder::start()
{
    png_structp png = m_png->png;
    png_infop info = m_png->info;
    if (setjmp(png_jmpbuf(png))) {
        fail(QString());
        return false;
    }
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colour = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // Every kind becomes 8-bit RGBA.
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    const bool transparent = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (transparent)
        png_set_tRNS_to_alpha(png);
    if (depth == 16)
        png_set_strip_16(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    if ((colour & PNG_COLOR_MASK_ALPHA) == 0 && !transparent)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // An interlaced picture comes as seven passes over the whole; only the
    // last one gives whole rows (every second), which then stand for the
    // rows between them.
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7)
        m_passes = png_set_interlace_handling(png);
    // Must follow every transformation set above, since it settles the row layout checked next;
    // m_row holds just four bytes a pixel.
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        png_error(png, "unexpected row layout");
    m_size = QSize(int(width), int(height));
    return true;
}

PngRowDecoder::State PngRowDecoder::readFor(int budgetMs)
{
    // False means either that the time is up or that fail() has run; m_state tells the two apart.
    if (m_state == State::Reading && readRows(budgetMs))
        m_state = State::Done;
    return m_state;
}

// True once every row has been read.
bool PngRowDecoder::readRows(int budgetMs)
{
    png_structp png = m_png->png;
    // Set again on every call, because the jump target from start() went away when that function
    // returned.
    if (setjmp(png_jmpbuf(png))) {
        fail(QString());
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    const int height = m_size.height();
    const int last = m_passes - 1;
    while (m_pass < m_passes) {
        if (clock.elapsed() >= budgetMs)
            return false;
        const int pass = m_pass;
        const int y = m_y;
        png_read_row(png, m_row.data(), nullptr);
        if (++m_y == height) {
            m_y = 0;
            ++m_pass;
        }
        if (m_passes == 1) {
            addRow(m_row.data(), y);
        } else if (pass == last && (y & 1)) {
            // Row y also stands for the even row before it, and for a last even row with none
            // after it: with 5 rows, y = 1 gives 0 and 1, y = 3 gives 2, 3 and 4.
            addRow(m_row.data(), y - 1);
            addRow(m_row.data(), y);
            if (y + 2 == height)
                addRow(m_row.data(), y + 1);
        }
    }
    // A single interlaced row is whole only after every pass.
    if (m_passes > 1 && height == 1)
        addRow(m_row.data(), 0);
    // No later row comes to close the last band, so it is closed here.
    finishBand();
    return true;
}

void PngRowDecoder::addRow(const uchar* rgba, int y)
{
    // Rows must come in ascending order, as a change of band writes out the previous one: 10 rows
    // shown as 4 put rows 0 to 2 in band 0 and row 3 in band 1.
    const int band = int(qint64(y) * m_image.height() / m_size.height());
    if (band != m_band) {
        finishBand();
        m_band = band;
    }
    ++m_bandRows;
    quint64* sums = m_sums.data();
    const int* column = m_column.data();
    const int width = m_size.width();
    for (int x = 0; x < width; ++x, rgba += 4) {
        quint64* s = sums + 4 * column[x];
        const uint a = rgba[3];
        // Weighting by alpha keeps the colour of transparent pixels out of the average. One pixel
        // adds up to 65,025, so 32 bits would overflow in a block of 300 x 300.
        s[0] += rgba[0] * a;
        s[1] += rgba[1] * a;
        s[2] += rgba[2] * a;
        s[3] += a;
    }
}

void PngRowDecoder::finishBand()
{
    if (m_band < 0 || m_bandRows == 0)
        return;
    auto* out = reinterpret_cast<QRgb*>(m_image.scanLine(m_band));
    quint64* s = m_sums.data();
    for (int x = 0; x < m_image.width(); ++x, s += 4) {
        const quint64 n = quint64(m_columnCount[size_t(x)]) * quint64(m_bandRows);
        const auto alpha = uint((s[3] + n / 2) / n);
        // Colour sums carry an extra factor of 255 from the alpha weighting. Two opaque red pixels
        // among four give alpha (510 + 2) / 4 = 128 and red (130,050 + 510) / 1,020 = 128; the
        // premultiplied format allows no channel above alpha.
        const auto channel
            = [&](quint64 sum) { return qMin(alpha, uint((sum + 255 * n / 2) / (255 * n))); };
        out[x] = qRgba(int(channel(s[0])), int(channel(s[1])), int(channel(s[2])), int(alpha));
        s[0] = s[1] = s[2] = s[3] = 0;
    }
    m_bandRows = 0;
}
