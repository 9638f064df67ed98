// The main window's dialogs: the file filter, the about screen and the update
// check with its weekly reminder. The dialogs live in commands/; this file
// hands them what they need of the window.

#include <QAction>
#include <QApplication>
#include <QLineEdit>

#include "commands/ProgramVersion.h"
#include "commands/fFilter.h"
#include "commands/fSplash.h"
#include "commands/fwb.h"
#include "commands/mMenuCommands.h"
#include "panel/fPanel.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "shell/fCorvane.h"
#include "shell/mCorvane.h"

namespace {

// The filter text is the one the main window's filter box holds.
class WindowFilterHost : public FilterHost {
public:
    explicit WindowFilterHost(fCorvane* window)
        : m_window(window)
    {
    }
    QString FileFilterText() const override { return m_window->txtFilter->text(); }
    void SetFileFilterText(const QString& text) override { SetFilterBoxText(text); }
    void SetFilterBoxText(const QString& text) override
    {
        if (m_window->txtFilter->text() != text)
            m_window->txtFilter->setText(text);
    }
    // Whatever the panel's kind: an FTP panel's remote list filters by it.
    PTxShList* ActiveList() const override
    {
        fPanel* p = m_window->ActivePanel();
        return p ? p->PTxShList1 : nullptr;
    }

private:
    fCorvane* m_window;
};

} // namespace

void fCorvane::connectDialogs()
{
    m_filterHost = std::make_unique<WindowFilterHost>(this);
    for (QAction* a : { mnuFileFilter, mnuPRMFilter })
        connect(a, &QAction::triggered, this, [this] { mnuFileFilter_Click(); });
    connect(mnuHelpAbout, &QAction::triggered, this, [this] { mnuHelpAbout_Click(); });
    connect(mnuUpdateCorvane, &QAction::triggered, this, [this] { mnuUpdateCorvane_Click(); });
}

void fCorvane::mnuFileFilter_Click()
{
    if (!m_fFilter)
        m_fFilter = new fFilter(m_filterHost.get(), this);
    m_fFilter->show();
    m_fFilter->raise();
    if (PTxShList* list = m_filterHost->ActiveList())
        ::mnuFileFilter_Click(list, m_filterHost->FileFilterText());
}

void fCorvane::mnuHelpAbout_Click()
{
    auto* about = new fSplash(this);
    about->exec();
}

void fCorvane::MainForm_Activate()
{
    if (!gUpdateAuto || m_closing)
        return;
    QCoreApplication::processEvents();
    if (!gUpdateAuto || m_closing)
        return;
    WriteSettingText(mnuAutoUpdate->objectName(), now().addDays(7).toString(Qt::ISODate));
    runUpdateCheck(true);
}

void fCorvane::mnuAutoUpdate_Click(bool on)
{
    WriteSettingText(mnuAutoUpdate->objectName(), on ? now().toString(Qt::ISODate) : QString());
}

void fCorvane::mnuUpdateCorvane_Click()
{
    runUpdateCheck(false);
}

void fCorvane::runUpdateCheck(bool automatic)
{
    // An open window is only shown again; it does not ask anew.
    if (!m_fwb) {
        gUpdateUrl
            = UpdatePageUrl(UpdatePageBase(), VersionDigits(CurrentProgramVersion())).toString();
        auto* window = new fwb(QUrl(gUpdateUrl), gUpdateAuto, this);
        connect(window, &fwb::unloaded, this, [] {
            gUpdateUrl.clear();
            gUpdateAuto = false;
        });
        m_fwb = window;
    }
    // The reminder's window comes forward only with something to show: a
    // weekly check that finds nothing never takes the focus from the user.
    auto* window = static_cast<fwb*>(m_fwb.data());
    if (!automatic || window->outcome() == fwb::Outcome::UpdatesReady
        || window->outcome() == fwb::Outcome::PageShown)
        window->show();
}

void fCorvane::UnloadDialogs()
{
    for (QDialog* d : { m_fFilter.data(), m_fwb.data(), m_fColours.data() }) {
        if (d)
            d->close();
    }
}
