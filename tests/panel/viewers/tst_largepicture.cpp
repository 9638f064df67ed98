// 12000 x 9000 PNGs of the kinds picture tools write (the toolkit reads all
// but plain 8-bit RGB whole: 432 MB and more) shown fitted by the picture
// viewer, each in a child process of its own so that its peak memory is this
// picture's: under 300 MB, and the window's event loop never stops for more
// than 2 s while the picture is read.
#include <QtTest>

#include <QTextEdit>

#include "panel/fPanel.h"
#include "panel/viewers/PictureViewer.h"
#include "panel/viewers/TextViewer.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/panel/ViewerPanel.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/PngWriter.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/StallWatchdog.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace {

// Writes a 108-megapixel PNG, has the picture viewer show it, and checks memory, responsiveness
// and shown colours. For each kind, fitted() writes the file, starts this same program again for
// shownInChild() alone and hands over path and kind name through the environment. The child does
// the viewing and prints its peak memory, which the parent picks out of the output and compares
// with the limit. FillRow and Expected describe the same picture, one as file bytes and one as
// colours, so they have to change together.
constexpr int kWidth = 12000;
constexpr int kHeight = 9000;
constexpr int kPeakLimitMB = 300;

// Each kind's picture: a rise from left to right, and for the colour kinds
// six bands of green from top to bottom.
struct Kind {
    const char* name;
    PngLayout layout;
};

PngLayout Layout(int colourType, int depth, bool interlaced)
{
    PngLayout l;
    l.colourType = colourType;
    l.depth = depth;
    l.interlaced = interlaced;
    // Entry i is red i, green 255 - i and blue 64, so entry 128 is (128, 127, 64). Expected works
    // out the same colour from x.
    if (colourType == 3) {
        for (quint32 i = 0; i < 256; ++i)
            l.palette << (0xFF000000u | i << 16 | (255 - i) << 8 | 64);
    }
    return l;
}

const Kind kKinds[] = {
    { "8-bit RGB", Layout(2, 8, false) },
    // What ImageMagick writes for a gradient.
    { "16-bit grey", Layout(0, 16, false) },
    { "palette", Layout(3, 8, false) },
    { "interlaced RGB", Layout(2, 8, true) },
};

// Returns a pointer into kKinds, or null for a name not in the table.
const Kind* FindKind(const QString& name)
{
    for (const Kind& k : kKinds) {
        if (name == QLatin1String(k.name))
            return &k;
    }
    return nullptr;
}

// Whole-number division keeps this at 0 to 254: column 6000 gives 127 and the last one, 11999,
// gives 254.
int Rise(int x)
{
    return x * 255 / kWidth;
}

QRgb Expected(const Kind& kind, int x, int y)
{
    switch (kind.layout.colourType) {
    case 0:
        return qRgb(Rise(x), Rise(x), Rise(x));
    case 3:
        return qRgb(x * 256 / kWidth, 255 - x * 256 / kWidth, 64);
    default:
        return qRgb(Rise(x), (y / 1500) * 40, 128);
    }
}

// The bytes per pixel follow from the colour type alone: two for grey, one for palette, three for
// RGB. A kind with another depth needs a case of its own.
void FillRow(const Kind& kind, int y, uchar* row)
{
    for (int x = 0; x < kWidth; ++x) {
        switch (kind.layout.colourType) {
        case 0: {
            // PNG stores 16-bit samples high byte first. Column 6000 gives 32767, written as 7F
            // FF, and the high byte, 127, is what Rise gives there. The product stays below 2^31
            // up to the last column, so int is enough.
            const int v = x * 65535 / kWidth;
            *row++ = uchar(v >> 8);
            *row++ = uchar(v);
            break;
        }
        case 3:
            *row++ = uchar(x * 256 / kWidth);
            break;
        default: {
            const QRgb c = Expected(kind, x, y);
            *row++ = uchar(qRed(c));
            *row++ = uchar(qGreen(c));
            *row++ = uchar(qBlue(c));
        }
        }
    }
}

} // namespace

class tst_LargePicture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fitted_data();
    void fitted();
    void shownInChild();
    void anotherFileEndsTheRead();

private:
    QString writePicture(const Kind& kind);

    // Members are destroyed in reverse order, so a window still there goes before the host whose
    // address its panel was given.
    std::unique_ptr<TestEnvironment> m_env;
    RecordingPanelHost m_host;
    std::unique_ptr<QWidget> m_window;
    fPanel* m_panel = nullptr;
};

QString tst_LargePicture::writePicture(const Kind& kind)
{
    const QString path = m_env->filePath(QStringLiteral("large.png"));
    const bool written = WritePng(path, QSize(kWidth, kHeight), kind.layout,
        [&kind](int y, uchar* row) { FillRow(kind, y, row); });
    return written ? path : QString();
}

void tst_LargePicture::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
}

void tst_LargePicture::init()
{
    Prompts::set(std::make_unique<RecordingPrompts>());
    m_host = RecordingPanelHost();
    m_host.autoSizeLargeImages = true;
    m_window = std::make_unique<QWidget>();
    m_panel = ShowViewerPanel(&m_host, m_window.get());
}

void tst_LargePicture::cleanup()
{
    m_window.reset();
    Prompts::set(nullptr);
}

void tst_LargePicture::fitted_data()
{
    QTest::addColumn<QString>("kind");
    for (const Kind& k : kKinds)
        QTest::newRow(k.name) << QString::fromLatin1(k.name);
}

void tst_LargePicture::fitted()
{
    QFETCH(QString, kind);
    const QString path = writePicture(*FindKind(kind));
    QVERIFY(!path.isEmpty());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVANE_LARGE_PICTURE"), path);
    env.insert(QStringLiteral("CORVANE_LARGE_PICTURE_KIND"), kind);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The argument makes Qt Test run that one slot, so the string has to follow any renaming of
    // it.
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("shownInChild") });
    // Twice the child's own 120 s wait for the read, so that a slow read is reported by the child
    // before the parent gives up.
    QVERIFY(child.waitForFinished(240000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(
        child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    static const QRegularExpression figures(QStringLiteral("peak resident memory (\\d+) MB"));
    const QRegularExpressionMatch m = figures.match(output);
    // A skipped child also exits with 0; the figure, printed after the child's checks, tells that
    // the picture was really shown.
    QVERIFY2(m.hasMatch(), qPrintable(output));
    qInfo("%s",
        qPrintable(output.mid(output.indexOf(QLatin1String("peak resident")))
                       .section(QLatin1Char('\n'), 0, 0)));
    QVERIFY2(m.captured(1).toInt() < kPeakLimitMB, qPrintable(output));
}

// The child's part of fitted(): only with the picture named in the
// environment.
void tst_LargePicture::shownInChild()
{
    const QString path = qEnvironmentVariable("CORVANE_LARGE_PICTURE");
    if (path.isEmpty())
        QSKIP("run by fitted()");
    const Kind* kind = FindKind(qEnvironmentVariable("CORVANE_LARGE_PICTURE_KIND"));
    QVERIFY(kind);

    StallWatchdog watchdog(2000);
    m_panel->ViewFile(path);
    PictureViewer* viewer = m_panel->imgViewer;
    QVERIFY(!viewer->isHidden());
    // Size and place are checked before waiting for the read, so ViewFile itself must have set
    // them. At 4:3 a height of 400 gives a width of 533.
    QCOMPARE(viewer->pictureSize(), QSize(kWidth, kHeight));
    QCOMPARE(viewer->geometry(), QRect(33, 0, 533, 400));
    QTRY_VERIFY_WITH_TIMEOUT(!viewer->reading(), 120000);
    QVERIFY2(viewer->message().isEmpty(), qPrintable(viewer->message()));
    QCOMPARE(viewer->decodedSize(), QSize(533, 400));

    // Each shown pixel is close to the picture at the middle of its block.
    const QImage shown = viewer->grab().toImage();
    // Shown pixel (266, 200) stands for a block of about 22 picture pixels each way. Its middle is
    // column 5988 + 11 = 5999 and row 4500 + 11 = 4511, so the RGB kinds expect red 127 and green
    // 3 * 40 = 120. Rows such as 66 or 133 straddle two green bands, where a blend could miss the
    // tolerance of 3.
    for (const QPoint at : { QPoint(0, 0), QPoint(266, 200), QPoint(532, 399), QPoint(100, 300) }) {
        const QRgb want = Expected(*kind, at.x() * kWidth / 533 + kWidth / 533 / 2,
            at.y() * kHeight / 400 + kHeight / 400 / 2);
        const QRgb got = shown.pixel(at);
        QVERIFY2(qAbs(qRed(got) - qRed(want)) <= 3 && qAbs(qGreen(got) - qGreen(want)) <= 3
                && qAbs(qBlue(got) - qBlue(want)) <= 3,
            qPrintable(QStringLiteral("at %1,%2: %3 for %4")
                           .arg(at.x())
                           .arg(at.y())
                           .arg(got, 0, 16)
                           .arg(want, 0, 16)));
    }
    // The regular expression in fitted() looks for this wording; change the two together.
    qInfo("peak resident memory %lld MB, longest event-loop stall %lld ms", PeakResidentMB(),
        watchdog.longestMs());
}

void tst_LargePicture::anotherFileEndsTheRead()
{
    const QString path = writePicture(kKinds[1]);
    QVERIFY(!path.isEmpty());
    m_panel->ViewFile(path);
    PictureViewer* viewer = m_panel->imgViewer;
    QVERIFY(viewer->reading());
    const QString text = m_env->filePath(QStringLiteral("next.txt"));
    QVERIFY(writeFile(text, "text"));
    m_panel->ViewFile(text);
    QVERIFY(!viewer->reading());
    QVERIFY(viewer->isHidden());
    // Lets the event loop run, so that a late result of the ended read would have its chance to
    // bring the viewer back.
    QTest::qWait(200);
    QVERIFY(viewer->isHidden());
    QVERIFY(viewer->decodedSize().isEmpty());
    QCOMPARE(m_panel->textViewer->text(), QStringLiteral("text"));
}

QTEST_MAIN(tst_LargePicture)
#include "tst_largepicture.moc"
