#pragma once
// The about screen: logo, name, version, maker and a banner line that cycles
// through facts about the system. Any click, or a key released, closes it.

#include <QDialog>
#include <QPointer>
#include <array>

#include "commands/ProgramVersion.h"

class CIntervalTimer;
class QLabel;

// What the banner says about the system (the system-information object's
// answers).
struct SystemFacts {
    bool win95Family = false;
    bool winNTFamily = false;
    bool osr2OrLater = false;
    float commonControlsVersion = 0;
    // The user-interface library the program runs on here, in its place.
    QString toolkitVersion;
};
SystemFacts CurrentSystemFacts();

// The banner line after a tick at `step`: `current` when that step leaves
// it unchanged. Steps run 0 to 5.
QString BannerLine(int step, const QString& current, const SystemFacts& facts);

class fSplash : public QDialog {
    Q_OBJECT
public:
    explicit fSplash(QWidget* owner, const ProgramVersion& version = CurrentProgramVersion(),
        const SystemFacts& facts = CurrentSystemFacts());
    ~fSplash() override;

    void tmrBanner_Timer();

    QLabel* picLogo = nullptr;
    std::array<QLabel*, 4> lblAbout {};
    QPointer<CIntervalTimer> tmrBanner;
    int bannerStep() const { return m_step; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    SystemFacts m_facts;
    int m_step = 0;
};
