// The picture and movie viewers and the screen-saver preview on a real panel:
// what ViewFile shows, dragging a picture, sounds made here playing without a
// sound card, and the text fallback for what they cannot show.
#include <QtTest>

#include <QAudioOutput>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QTextEdit>
#include <QToolButton>
#include <QVideoSink>
#include <QVideoWidget>
#include <QtEndian>
#include <cmath>
#ifdef CORVANE_TEST_ZLIB
#include <zlib.h>
#endif

#include "panel/fPanel.h"
#include "panel/viewers/MovieLayout.h"
#include "panel/viewers/MoviePlayer.h"
#include "panel/viewers/PictureViewer.h"
#include "panel/viewers/TextViewer.h"
#include "platform/files/NativeName.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/Twips.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/panel/ViewerPanel.h"
#include "tests/support/PngWriter.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace {

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

#ifdef CORVANE_TEST_ZLIB
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type) + data;
    QByteArray out(4, '\0');
    qToBigEndian(quint32(data.size()), out.data());
    out += body;
    QByteArray crc(4, '\0');
    qToBigEndian(
        quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
        crc.data());
    return out + crc;
}

// An RGB picture of black rows, deflated as it goes so that a picture far
// larger than the memory the test has in hand stays small; `rows` of them
// are stored whatever the height says.
QByteArray bigPng(quint32 width, quint32 height, quint32 rows)
{
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 8; // bits per sample
    header[9] = 2; // RGB
    z_stream z {};
    deflateInit(&z, 1);
    const QByteArray row(1 + 3 * qsizetype(width), '\0');
    QByteArray packed;
    QByteArray buffer(1 << 16, '\0');
    for (quint32 r = 0; r <= rows; ++r) {
        const bool last = r == rows;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            packed.append(buffer.constData(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", packed)
        + pngChunk("IEND", {});
}
#endif

template <typename T> QByteArray le(T v)
{
    QByteArray b(sizeof(T), '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Two seconds of a 440 Hz tone, 8 kHz, 16-bit mono.
QByteArray wav()
{
    constexpr quint32 rate = 8000;
    QByteArray samples;
    for (quint32 i = 0; i < 2 * rate; ++i)
        samples += le(qint16(8000 * std::sin(2 * M_PI * 440 * i / rate)));
    return "RIFF" + le(quint32(36 + samples.size())) + "WAVEfmt " + le(quint32(16)) + le(quint16(1))
        + le(quint16(1)) + le(rate) + le(quint32(rate * 2)) + le(quint16(2)) + le(quint16(16))
        + "data" + le(quint32(samples.size())) + samples;
}

// About 2.6 s of silence: 100 MPEG-1 layer III frames (128 kbit/s, 44.1 kHz,
// mono) whose side information is all zero.
QByteArray mp3()
{
    return (QByteArray("\xFF\xFB\x90\xC0", 4) + QByteArray(413, '\0')).repeated(100);
}

const QString kNoSoundOutput
    = QStringLiteral("No sound output is available: this file plays without sound.");

} // namespace

class tst_MediaViewers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pictures_data();
    void pictures();
    void largePictures_data();
    void largePictures();
    void fittedPngs_data();
    void fittedPngs();
    void largePictureScreenshot();
    void dragPicture_data();
    void dragPicture();
    void sounds_data();
    void sounds();
    void brokenMediaShowsText_data();
    void brokenMediaShowsText();
    void laterMediaErrorOnlyWhileShown();
    void videoWithoutSoundOutput();
    void screenSaverNeverRuns();

private:
    QString file(const QString& name, const QByteArray& bytes);
    bool textShown() const { return !m_panel->textViewer->isHidden(); }
    bool pictureShown() const { return !m_panel->imgViewer->isHidden(); }
    bool movieShown() const { return m_panel->moviePlayer && m_panel->moviePlayer->isShown(); }

    std::unique_ptr<TestEnvironment> m_env;
    RecordingPanelHost m_host;
    std::unique_ptr<QWidget> m_window;
    fPanel* m_panel = nullptr;
};

QString tst_MediaViewers::file(const QString& name, const QByteArray& bytes)
{
    const QString path = m_env->folder(QStringLiteral("files")) + QLatin1Char('/') + name;
    writeFileNamed(path, bytes);
    return path;
}

void tst_MediaViewers::initTestCase()
{
    // No sound server, even where one runs: the player then plays into
    // GStreamer's null sink, which keeps the clock going like a device.
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
    qputenv("PULSE_SERVER", QFile::encodeName(m_env->filePath(QStringLiteral("no-sound-server"))));
    RegWriteValue(HKEY_LOCAL_MACHINE, kCorvaneSettingsKey, "MovieQuib", "avi,wav,mp3,mp2", false);
}

void tst_MediaViewers::init()
{
    Prompts::set(std::make_unique<RecordingPrompts>());
    m_host = RecordingPanelHost();
    m_window = std::make_unique<QWidget>();
    m_panel = ShowViewerPanel(&m_host, m_window.get());
    QCOMPARE(m_panel->picViewer->size(), QSize(600, 400));
}

void tst_MediaViewers::cleanup()
{
    m_window.reset();
    Prompts::set(nullptr);
}

void tst_MediaViewers::pictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<bool>("autoSize");
    QTest::addColumn<QRect>("geometry"); // pixels inside the viewer area

    QTest::newRow("small, centred")
        << "small.png" << QSize(200, 100) << true << QRect(200, 150, 200, 100);
    QTest::newRow("panorama fitted")
        << "wide.png" << QSize(2400, 400) << true << QRect(0, 150, 600, 100);
    QTest::newRow("portrait fitted")
        << "tall.png" << QSize(200, 800) << true << QRect(250, 0, 100, 400);
    QTest::newRow("option off: natural size")
        << "wide.png" << QSize(2400, 400) << false << QRect(-900, 0, 2400, 400);
    QTest::newRow("non-UTF-8 name")
        << DecodeFileName("caf\xE9.png") << QSize(200, 100) << true << QRect(200, 150, 200, 100);
}

void tst_MediaViewers::pictures()
{
    QFETCH(QString, name);
    QFETCH(QSize, pixels);
    QFETCH(bool, autoSize);
    QFETCH(QRect, geometry);
    m_host.autoSizeLargeImages = autoSize;
    const QString path = file(name, png(pixels.width(), pixels.height()));
    if (!IsPlainFileName(path))
        QVERIFY(writeFile(path, "not a picture")); // the U+FFFD name Qt would open
    m_panel->ViewFile(path);
    QVERIFY(pictureShown());
    QVERIFY(!textShown());
    QCOMPARE(m_panel->imgViewer->pictureSize(), pixels);
    QCOMPARE(m_panel->imgViewer->geometry(), geometry);

    // The next file hides the picture and lets it go.
    m_panel->ViewFile(file(QStringLiteral("next.txt"), "text"));
    QVERIFY(!pictureShown());
    QVERIFY(m_panel->imgViewer->pictureSize().isEmpty());
    QVERIFY(textShown());
}

void tst_MediaViewers::largePictures_data()
{
#ifdef CORVANE_TEST_ZLIB
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<QString>("message"); // part of it; "" when shown
    QTest::addColumn<QRect>("geometry");
    // Read whole it takes 432 MB, above the toolkit's default.
    QTest::newRow("12000 x 9000 PNG, fitted")
        << "large.png" << bigPng(12000, 9000, 9000) << QSize(12000, 9000) << QString()
        << QRect(33, 0, 533, 400);
    // Found out once the rows run out.
    QTest::newRow("12000 x 9000 PNG, cut after 100 rows")
        << "cut.png" << bigPng(12000, 9000, 100) << QSize(12000, 9000)
        << "(12000 x 9000 pixels) could not be read: " << QRect();
    // More than anyone waits for: said at once.
    QTest::newRow("PNG declaring 200000 x 200000")
        << "huge.png" << bigPng(200000, 200000, 1) << QSize(200000, 200000)
        << "(200000 x 200000 pixels) could not be read: it has more than 1,000,000,000 pixels"
        << QRect();
    // A format read only whole: refused above its bound rather than held.
    const QByteArray bmp = "BM" + le(quint32(54)) + le(quint32(0)) + le(quint32(54))
        + le(quint32(40)) + le(qint32(8000)) + le(qint32(8000)) + le(quint16(1)) + le(quint16(24))
        + QByteArray(24, '\0');
    QTest::newRow("BMP declaring 8000 x 8000")
        << "large.bmp" << bmp << QSize(8000, 8000)
        << "(8000 x 8000 pixels) could not be read: it has more than 50,000,000 pixels" << QRect();
#endif
}

void tst_MediaViewers::largePictures()
{
#ifndef CORVANE_TEST_ZLIB
    QSKIP("zlib1g-dev is needed to make the large pictures (scripts/deps.sh)");
#else
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, pixels);
    QFETCH(QString, message);
    QFETCH(QRect, geometry);
    m_host.autoSizeLargeImages = true;
    m_panel->ViewFile(file(name, bytes));
    QVERIFY(pictureShown());
    QVERIFY(!textShown());
    PictureViewer* viewer = m_panel->imgViewer;
    QTRY_VERIFY_WITH_TIMEOUT(!viewer->reading(), 120000);
    QCOMPARE(viewer->pictureSize().isEmpty(), !message.isEmpty());
    if (message.isEmpty()) {
        QCOMPARE(viewer->pictureSize(), pixels);
        QCOMPARE(viewer->geometry(), geometry);
        QCOMPARE(viewer->decodedSize(), geometry.size());
        QVERIFY(viewer->message().isEmpty());
    } else {
        QVERIFY2(viewer->message().contains(message), qPrintable(viewer->message()));
        QCOMPARE(viewer->geometry(), m_panel->picViewer->rect());
        QVERIFY(viewer->decodedSize().isEmpty());
    }
#endif
}

void tst_MediaViewers::fittedPngs_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<int>("colourType");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("interlaced");

    // 1800 x 1200 shows at 600 x 400: three by three pixels to one.
    QTest::newRow("RGB") << QSize(1800, 1200) << 2 << 8 << false;
    QTest::newRow("RGBA") << QSize(1800, 1200) << 6 << 8 << false;
    QTest::newRow("RGBA, 16-bit") << QSize(1800, 1200) << 6 << 16 << false;
    QTest::newRow("grey, 16-bit") << QSize(1800, 1200) << 0 << 16 << false;
    QTest::newRow("grey, 1-bit") << QSize(1800, 1200) << 0 << 1 << false;
    QTest::newRow("grey and alpha") << QSize(1800, 1200) << 4 << 8 << false;
    QTest::newRow("palette with alpha") << QSize(1800, 1200) << 3 << 8 << false;
    QTest::newRow("interlaced RGBA") << QSize(1800, 1200) << 6 << 8 << true;
    QTest::newRow("interlaced, odd height") << QSize(1800, 1201) << 2 << 8 << true;
    QTest::newRow("interlaced, one row") << QSize(3000, 1) << 2 << 8 << true;
    QTest::newRow("wide, not a whole ratio") << QSize(1000, 410) << 2 << 8 << false;
}

// A fitted PNG is read row by row; the toolkit's own whole read, shrunk
// smoothly, is what it must look like.
void tst_MediaViewers::fittedPngs()
{
    QFETCH(QSize, pixels);
    QFETCH(int, colourType);
    QFETCH(int, depth);
    QFETCH(bool, interlaced);
    PngLayout layout;
    layout.colourType = colourType;
    layout.depth = depth;
    layout.interlaced = interlaced;
    for (quint32 i = 0; i < 256; ++i)
        layout.palette << (i << 24 | i << 16 | (255 - i) << 8 | 90);
    const int w = pixels.width();
    const int h = pixels.height();
    // Smooth rises across and down (the alpha too), stripes of 300 pixels in one bit.
    const auto value = [&](int x, int y, int channel) {
        switch (channel) {
        case 0:
            return x * 255 / w;
        case 1:
            return y * 255 / qMax(1, h - 1);
        case 2:
            return (x + y) * 255 / (w + h);
        default:
            return 255 - x * 200 / w;
        }
    };
    const QString path = m_env->filePath(QStringLiteral("fitted.png"));
    QVERIFY(WritePng(path, pixels, layout, [&](int y, uchar* row) {
        if (depth == 1)
            std::fill(row, row + (w + 7) / 8, 0);
        for (int x = 0; x < w; ++x) {
            switch (colourType) {
            case 0:
                if (depth == 1) {
                    if ((x / 300) % 2)
                        row[x / 8] |= uchar(0x80 >> (x % 8));
                } else {
                    *row++ = uchar(value(x, y, 0));
                    *row++ = uchar(value(x, y, 1));
                }
                break;
            case 3:
                *row++ = uchar(value(x, y, 0));
                break;
            case 4:
                *row++ = uchar(value(x, y, 0));
                *row++ = uchar(value(x, y, 3));
                break;
            default:
                for (int c = 0; c < (colourType == 6 ? 4 : 3); ++c) {
                    *row++ = uchar(value(x, y, c));
                    if (depth == 16)
                        *row++ = uchar(value(x, y, c));
                }
            }
        }
    }));
    m_panel->ViewFile(path);
    PictureViewer* viewer = m_panel->imgViewer;
    QTRY_VERIFY_WITH_TIMEOUT(!viewer->reading(), 30000);
    QVERIFY2(viewer->message().isEmpty(), qPrintable(viewer->message()));
    const QImage shown
        = viewer->decodedImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(shown.size(), viewer->size().expandedTo(QSize(1, 1)));
    const QImage want = QImage(path)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                            .scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int worst = 0;
    QPoint where;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y);
            const QRgb b = want.pixel(x, y);
            const int d = qMax(qMax(qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b))),
                qMax(qAbs(qBlue(a) - qBlue(b)), qAbs(qAlpha(a) - qAlpha(b))));
            if (d > worst) {
                worst = d;
                where = QPoint(x, y);
            }
        }
    }
    QVERIFY2(worst <= 3,
        qPrintable(QStringLiteral("%1 off at %2,%3").arg(worst).arg(where.x()).arg(where.y())));
}

// Only with CORVANE_PICTURE_SCREENSHOT=<file.png> (for the docs): a
// 9000 x 6000 photo-sized JPEG fitted into the viewer.
void tst_MediaViewers::largePictureScreenshot()
{
    const QString shot = qEnvironmentVariable("CORVANE_PICTURE_SCREENSHOT");
    if (shot.isEmpty())
        QSKIP("CORVANE_PICTURE_SCREENSHOT not set");
    QImage image(9000, 6000, QImage::Format_RGB888);
    {
        QPainter p(&image);
        QLinearGradient sky(0, 0, 0, 6000);
        sky.setColorAt(0, QColor(40, 90, 170));
        sky.setColorAt(1, QColor(250, 200, 140));
        p.fillRect(image.rect(), sky);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 230, 120));
        p.drawEllipse(QPoint(6800, 1500), 700, 700);
        p.setBrush(QColor(60, 120, 60));
        p.drawEllipse(QRect(-2000, 3800, 8000, 5000));
        p.setBrush(QColor(40, 95, 50));
        p.drawEllipse(QRect(3500, 4200, 9000, 5000));
        p.setPen(Qt::white);
        QFont font;
        font.setPixelSize(420);
        p.setFont(font);
        p.drawText(QRect(0, 300, 9000, 800), Qt::AlignCenter, QStringLiteral("9000 x 6000 pixels"));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(image.save(&buffer, "JPEG", 85));
    image = QImage();
    m_host.autoSizeLargeImages = true;
    m_panel->ViewFile(file(QStringLiteral("landscape.jpg"), bytes));
    QVERIFY(pictureShown());
    QCOMPARE(m_panel->imgViewer->pictureSize(), QSize(9000, 6000));
    QVERIFY(m_panel->picViewer->grab().save(shot));
}

void tst_MediaViewers::dragPicture_data()
{
    QTest::addColumn<QPoint>("grab"); // in the picture
    QTest::addColumn<QPoint>("drop"); // in the viewer area
    QTest::addColumn<QPoint>("topLeft");

    // The picture lies at 200,150 (200 x 100 pixels).
    QTest::newRow("onto itself, 20 pixels (300 twips) right")
        << QPoint(10, 10) << QPoint(230, 160) << QPoint(220, 150);
    QTest::newRow("onto the canvas: the grab point at the drop point")
        << QPoint(10, 10) << QPoint(500, 350) << QPoint(490, 340);
    QTest::newRow("outside the area: stays")
        << QPoint(10, 10) << QPoint(700, 160) << QPoint(200, 150);
}

void tst_MediaViewers::dragPicture()
{
    QFETCH(QPoint, grab);
    QFETCH(QPoint, drop);
    QFETCH(QPoint, topLeft);
    m_panel->ViewFile(file(QStringLiteral("drag.png"), png(200, 100)));
    PictureViewer* image = m_panel->imgViewer;
    QCOMPARE(image->pos(), QPoint(200, 150));
    QTest::mousePress(image, Qt::LeftButton, {}, grab);
    QTest::mouseRelease(image, Qt::LeftButton, {}, drop - image->pos());
    QCOMPARE(image->pos(), topLeft);
    QCOMPARE(image->size(), QSize(200, 100));
    const double tpp = TwipsPerPixel(image);
    QCOMPARE(image->placement().left, topLeft.x() * tpp);

    // A drop of any other control is ignored.
    image->picViewer_DragDrop(QStringLiteral("PTxShList1"), QPointF(0, 0));
    QCOMPARE(image->pos(), topLeft);
}

void tst_MediaViewers::sounds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("video");

    QTest::newRow("wav") << "tone.wav" << wav() << true;
    QTest::newRow("mp3: no display window") << "quiet.mp3" << mp3() << false;
    QTest::newRow("MP3 in capitals: no display window") << "QUIET.MP3" << mp3() << false;
    QTest::newRow("non-UTF-8 name") << DecodeFileName("t\xF6n.wav") << wav() << true;
}

void tst_MediaViewers::sounds()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, video);
    const QString path = file(name, bytes);
    if (!IsPlainFileName(path))
        QVERIFY(writeFile(path, "not a sound"));
    m_panel->ViewFile(path);
    QVERIFY(movieShown());
    QVERIFY(!textShown());
    MoviePlayer* movie = m_panel->moviePlayer;
    QCOMPARE(movie->fileName(), path);
    QCOMPARE(movie->player()->videoOutput() != nullptr, video);
    // 9000 x 6000 twips: the frame inside a 100-twip margin above the display
    // (1215 x 285 twips at the bottom left), the buttons right of it.
    QCOMPARE(movie->fraMovie->geometry(), QRect(7, 7, 587, 368));
    QCOMPARE(movie->LCD->geometry(), QRect(0, 381, 81, 19));
    QCOMPARE(movie->mmcMovie->pos(), QPoint(81, 381));

    // The display shows the length once it is known, then counts down.
    QMediaPlayer* player = movie->player();
    QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(player->playbackState(), QMediaPlayer::PlayingState, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(player->position() > 300, 30000);
    QCOMPARE(player->error(), QMediaPlayer::NoError);
    // A sound has no picture, so no black video area either.
    QVERIFY(movie->fraMovie->isHidden());
    // No sound server runs here: said beside the buttons.
    QCOMPARE(movie->soundNotice(), kNoSoundOutput);
    // The buttons are drawn in the text colour while they can be pressed.
    const QList<QToolButton*> buttons = movie->mmcMovie->findChildren<QToolButton*>();
    QCOMPARE(buttons.size(), 4);
    const QColor ink = movie->mmcMovie->palette().color(QPalette::Active, QPalette::ButtonText);
    for (QToolButton* b : buttons) {
        QVERIFY(b->isEnabled());
        const QImage glyph = b->icon().pixmap(16, QIcon::Normal).toImage();
        QCOMPARE(glyph.pixelColor(5, 8).rgb(), ink.rgb());
        QVERIFY(b->icon().pixmap(16, QIcon::Disabled).toImage() != glyph);
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        movie->LCD->text() != FormatMediaTime(double(player->duration())), 30000);
    QVERIFY(movie->LCD->text() < FormatMediaTime(double(player->duration())));

    // At the end it reads zero and stays there; Play starts from the length.
    QTRY_COMPARE_WITH_TIMEOUT(movie->LCD->text(), QStringLiteral("00:00.00"), 30000);
    movie->mmcMovie_StatusUpdate();
    QCOMPARE(movie->LCD->text(), QStringLiteral("00:00.00"));
    movie->mmcMovie_PlayClick();
    QCOMPARE(movie->LCD->text(), FormatMediaTime(double(player->duration())));

    // The area's resize lays the player out again.
    m_panel->picViewer->resize(450, 300);
    QCOMPARE(movie->LCD->geometry(), QRect(0, 281, 81, 19));
    QCOMPARE(movie->fraMovie->size(), QSize(437, 268));

    // Another viewer hides the player, which is left playing.
    m_panel->ViewFile(file(QStringLiteral("after.txt"), "text"));
    QVERIFY(!movieShown());
    QVERIFY(textShown());
    QCOMPARE(movie->fileName(), path);
}

void tst_MediaViewers::brokenMediaShowsText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("damaged wav") << "broken.wav"
                                 << QByteArray("RIFF\x10\x01\x01\x01WAVEjunkjunkjunk");
    QTest::newRow("noise called mp3") << "noise.mp3" << QByteArray("no sound in here at all");
    QTest::newRow("empty avi") << "empty.avi" << QByteArray();
}

void tst_MediaViewers::brokenMediaShowsText()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = file(name, bytes);
    m_panel->ViewFile(path);
    // The player reports the error once the file has been read.
    QTRY_VERIFY_WITH_TIMEOUT(textShown(), 30000);
    QVERIFY(!movieShown());
    QCOMPARE(m_panel->textViewer->text(), QString::fromLatin1(bytes));
    QCOMPARE(m_panel->lblHdr[0]->text(), path);
}

void tst_MediaViewers::laterMediaErrorOnlyWhileShown()
{
    // A picture shown before the player's error arrives stays on screen.
    m_panel->ViewFile(file(QStringLiteral("late.wav"), QByteArray("RIFF\x10\x01\x01\x01WAVEjunk")));
    m_panel->ViewFile(file(QStringLiteral("shown.png"), png(20, 20)));
    QVERIFY(pictureShown());
    QTRY_VERIFY_WITH_TIMEOUT(
        m_panel->moviePlayer->player()->error() != QMediaPlayer::NoError, 30000);
    QTest::qWait(100);
    QVERIFY(pictureShown());
    QVERIFY(!textShown());
}

void tst_MediaViewers::videoWithoutSoundOutput()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0")).isEmpty())
        QSKIP("gst-launch-1.0 is missing (scripts/deps.sh installs gstreamer1.0-tools)");
    const QString path = m_env->folder(QStringLiteral("files")) + QStringLiteral("/clip.avi");
    QProcess gst;
    gst.start(QStringLiteral("gst-launch-1.0"),
        QStringLiteral("-q videotestsrc num-buffers=60 ! video/x-raw,width=320,height=240 ! "
                       "jpegenc ! avimux name=mux ! filesink location=%1 audiotestsrc "
                       "num-buffers=90 ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! mux.")
            .arg(path)
            .split(QLatin1Char(' ')));
    QVERIFY(gst.waitForFinished(120000) && gst.exitCode() == 0);

    m_panel->ViewFile(path);
    QVERIFY(movieShown());
    MoviePlayer* movie = m_panel->moviePlayer;
    QCOMPARE(movie->soundNotice(), kNoSoundOutput);
    // In the row of the time display, right of the buttons, inside the area.
    const QLabel* notice = m_panel->picViewer->findChild<QLabel*>(QStringLiteral("lblSoundNotice"));
    QVERIFY(notice && notice->isVisible());
    QCOMPARE(notice->y(), movie->LCD->y());
    QCOMPARE(notice->x(), movie->mmcMovie->x() + movie->mmcMovie->width());
    QCOMPARE(notice->x() + notice->width(), m_panel->picViewer->width());
    // The pictures still show, and it plays to its end.
    int frames = 0;
    // The sink outlives this function and may still deliver a frame after it:
    // the connection ends with the count it writes.
    QObject scope;
    connect(movie->videoWidget()->videoSink(), &QVideoSink::videoFrameChanged, &scope,
        [&frames] { ++frames; });
    QTRY_VERIFY_WITH_TIMEOUT(frames > 5, 60000);
    QVERIFY(movie->fraMovie->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(movie->LCD->text(), QStringLiteral("00:00.00"), 60000);
    QVERIFY2(movie->player()->error() == QMediaPlayer::NoError,
        qPrintable(movie->player()->errorString()));

    // Another viewer hides the notice with the player.
    m_panel->ViewFile(file(QStringLiteral("after.txt"), "text"));
    QVERIFY(notice->isHidden());
}

void tst_MediaViewers::screenSaverNeverRuns()
{
    // A program that would leave a mark if it ever ran.
    const QString mark = m_env->filePath(QStringLiteral("ran"));
    const QByteArray script = "#!/bin/sh\ntouch '" + QFile::encodeName(mark) + "'\n";
    const QString path = file(QStringLiteral("saver.scr"), script);
    QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner));
    m_panel->ViewFile(path);
    QVERIFY(textShown());
    QCOMPARE(m_panel->textViewer->text(), QString::fromLatin1(script));
    QTest::qWait(200);
    QVERIFY(!QFile::exists(mark));
}

QTEST_MAIN(tst_MediaViewers)
#include "tst_mediaviewers.moc"
