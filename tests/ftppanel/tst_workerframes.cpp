// The worker frames of an FTP panel's spawn area: where the close label, the
// status text and the bar stand, and that the label row stays in place
// while frames come and go during a connection.
#include <QGroupBox>
#include <QLabel>
#include <QtTest>

#include "ftppanel/FtpLabelButton.h"
#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpPanelForm.h"
#include "panel/fPanel.h"
#include "platform/registry/SettingsStore.h"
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
