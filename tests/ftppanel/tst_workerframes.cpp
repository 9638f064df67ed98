// The worker frames of an FTP panel's spawn area: where the close label, the
// status text and the bar stand, and that the label row stays in place
// while frames come and go during a connection and under clicks on ">".
#include <QGroupBox>
#include <QLabel>
#include <QTreeView>
#include <QtTest>

#include "ftppanel/FtpLabelButton.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpPanelForm.h"
#include "ftppanel/FtpViewItems.h"
#include "panel/fPanel.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/Twips.h"
#include "tests/ftppanel/FtpPanelRig.h"
#include "tests/panel/RecordingPanelHost.h"
#include "tests/support/TestEnvironment.h"

class tst_WorkerFrames : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
    RecordingPanelHost m_host;
    std::unique_ptr<fPanel> m_panel;

    FtpPanel* form() const { return FtpPanel::Of(*m_panel); }

private slots:
    void initTestCase() { InstallFtpPanelForm(); }
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_host = RecordingPanelHost();
        m_panel = MakeFtpPanel(m_host, false, QStringLiteral("1"));
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    }
    void cleanup()
    {
        m_panel.reset();
        m_env.reset();
    }

    void closeLabelTextAndBarKeepApart()
    {
        FtpPanel* f = form();
        QVERIFY(f->picSpawn->autoFillBackground());
        f->mWorkers_TransferProgress(2, QStringLiteral("download"), QStringLiteral("big.bin"),
            QStringLiteral("12 KB/s"), QStringLiteral("0.5"), QStringLiteral("0.01"));
        const QRect frame = f->fraSpawn[2]->rect();
        const QRect close = f->lblSpawnClose[2]->geometry();
        const QRect text = f->lblSpawn[2]->geometry();
        const QRect bar = f->lblProgress[2]->geometry();
        QVERIFY2(close.width() >= 20 && close.height() >= 20, "the x is no button-sized target");
        QVERIFY(frame.contains(close));
        QVERIFY(!close.intersects(text));
        QVERIFY(bar.top() >= text.bottom());
        QVERIFY(frame.contains(bar.topLeft()));
        // Two lines of status fit their label.
        QVERIFY(f->lblSpawn[2]->fontMetrics().lineSpacing() * 2 <= text.height());
    }

    void labelRowStaysWhileConnected()
    {
        FtpPanel* f = form();
        const int idle = f->picSpawn->height();
        m_panel->bConnected = true;
        f->mWorkers_Status(5, QStringLiteral("RETR a"));
        f->fraFTP_Resize(1);
        const int grown = f->picSpawn->height();
        QVERIFY(grown > idle);
        const QPoint labels = f->cmdFTP[0]->mapTo(m_panel.get(), QPoint());
        f->mWorkers_Closed(5);
        QCOMPARE(f->picSpawn->height(), grown);
        QCOMPARE(f->cmdFTP[0]->mapTo(m_panel.get(), QPoint()), labels);
        // A new connection starts from the site's rows again.
        m_panel->bConnected = false;
        f->fraFTP_Resize(1);
        QCOMPARE(f->picSpawn->height(), idle);
    }

    // The texts of a fast transfer and of a long name fit the frame: the
    // first line whole, the name cut in its middle.
    void transferTextFitsItsFrame()
    {
        FtpPanel* f = form();
        const QString stats = QStringLiteral("600288/1048576kB t-00:15 30,310.4kb/s");
        const QString name = QStringLiteral("a-very-long-file-name-of-a-download-")
            + QString(60, u'x') + QStringLiteral(".bin");
        for (int round = 0; round < 2; ++round) { // the second keeps the fitted size
            f->mWorkers_TransferProgress(1, QStringLiteral("download"), name, stats,
                QStringLiteral("0.57"), QStringLiteral("0.01"));
        }
        QLabel* label = f->lblSpawn[1];
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], stats);
        QVERIFY(lines[1].startsWith(QStringLiteral("a-very")));
        QVERIFY(lines[1].endsWith(QStringLiteral(".bin (download)")));
        for (const QString& line : lines)
            QVERIFY2(
                label->fontMetrics().horizontalAdvance(line) <= label->width(), qPrintable(line));
        QVERIFY(label->fontMetrics().lineSpacing() * 2 <= label->height());
        // A short status afterwards takes the larger size again.
        const int small = label->font().pixelSize();
        f->mWorkers_Status(1, QStringLiteral("Idle"));
        QCOMPARE(label->text(), QStringLiteral("w1 Idle"));
        QVERIFY(label->font().pixelSize() > small);
    }

    // Clicks on ">" where it stood: each adds a row, and the next click at
    // the same spot still finds ">", a target of a pointer's size.
    void workerButtonsStayUnderThePointer()
    {
        FtpPanel* f = form();
        SetControlTag(m_panel->tvFTP, QStringLiteral("Ftp Settings\\Home"));
        RegWriteValue(HKEY_CURRENT_USER, kSkelvoKey + QStringLiteral("\\Ftp Settings\\Home"),
            QStringLiteral("43Maximum Workers"), QStringLiteral("1"), false);
        m_panel->bConnected = true;
        f->fraFTP_Resize(1);
        QLabel* more = f->cmdFTP[6];
        QLabel* fewer = f->cmdFTP[4];
        for (QLabel* arrow : { more, fewer })
            QVERIFY2(arrow->width() >= 18 && arrow->height() >= 12, "too small to hit");
        // The whole row fits the tree column's default width (3000 twips).
        QVERIFY(more->geometry().right() < TwipsToPixels(more, 3000));
        const QPoint spot = more->mapTo(m_panel.get(), more->rect().center());
        const int before = f->picSpawn->height();
        for (int click = 0; click < 3; ++click) {
            QWidget* hit = m_panel->childAt(spot);
            QCOMPARE(hit, static_cast<QWidget*>(more));
            QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(m_panel.get(), spot));
        }
        QCOMPARE(f->SiteMaxWorkers(), 4);
        QCOMPARE(f->cmdFTP[5]->text(), QStringLiteral("4"));
        QVERIFY(f->picSpawn->height() > before);
        const QPoint back = fewer->mapTo(m_panel.get(), fewer->rect().center());
        QTest::mouseClick(m_panel->childAt(back), Qt::LeftButton);
        QCOMPARE(f->SiteMaxWorkers(), 3);
        m_panel->bConnected = false;
    }

    void idleBlinkMarkIsADot()
    {
        form()->mWorkers_Status(0, QStringLiteral("2 jobs in buffer \u00F9"));
        QCOMPARE(form()->lblSpawn[0]->text(), QStringLiteral("w0 2 jobs in buffer \u2219"));
        form()->mWorkers_Status(1, QStringLiteral("caf\u00E9 \u00F9"));
        QCOMPARE(form()->lblSpawn[1]->text(), QStringLiteral("w1 caf\u00E9 \u00F9"));
    }
};

QTEST_MAIN(tst_WorkerFrames)
#include "tst_workerframes.moc"
