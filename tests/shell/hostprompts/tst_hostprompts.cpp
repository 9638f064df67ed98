/*
 * Checks that message and beep calls made through platform::com arrive at the installed Prompts
 * object once a HostPrompts exists, and that a message sent before then is not recorded.
 */
#include "platform/com/ComHost.h"
#include "shell/HostPrompts.h"
#include "tests/support/RecordingPrompts.h"

#include <QApplication>
#include <QTest>

// The engine reaches the program's prompts by name, without linking them.
class tst_HostPrompts : public QObject {
    Q_OBJECT
private slots:
    void engineMessagesReachThePrompts()
    {
        auto recorder = std::make_unique<RecordingPrompts>();
        // The move below empties the unique_ptr, so this raw pointer is kept for reading the
        // counts.
        RecordingPrompts* prompts = recorder.get();
        Prompts::set(std::move(recorder));
        platform::com::HostMessageBox(QStringLiteral("Poll : "), QStringLiteral("lost"));
        QCOMPARE(prompts->count(QStringLiteral("message")), 0);

        HostPrompts host(qApp);
        platform::com::HostMessageBox(QStringLiteral("Poll : "), QStringLiteral("bad file"));
        platform::com::HostBeep();
        QCOMPARE(prompts->count(QStringLiteral("message")), 1);
        // The first recorded text is the second message, so the earlier one was not held back and
        // delivered late.
        QCOMPARE(prompts->asked.first().text, QStringLiteral("bad file"));
        QCOMPARE(prompts->count(QStringLiteral("beep")), 1);
        Prompts::set(nullptr);
    }
};

QTEST_MAIN(tst_HostPrompts)
#include "tst_hostprompts.moc"
