#include "panel/viewers/ArchiveViewer.h"

#include <QApplication>
#include <QPointer>

#include "panel/viewers/ArchiveListers.h"
#include "panel/viewers/TextViewer.h"
#include "panel/viewers/ViewerDispatch.h"
#include "platform/files/NativeName.h"
#include "platform/prompts/Prompts.h"

namespace {

// Hands the lines listed so far to the box and lets the window go on; the
// listing ends once the box shows something else or is gone.
class BoxPacer : public ArchivePacer {
public:
    explicit BoxPacer(TextViewer* box)
        : m_box(box)
        , m_serial(box->serial())
    {
    }
    bool current() const { return m_box && m_box->serial() == m_serial; }
    bool pause(QString& text) override
    {
        if (!current())
            return false;
        m_box->appendListing(std::exchange(text, QString()));
        QCoreApplication::processEvents();
        return current();
    }

private:
    QPointer<TextViewer> m_box;
    quint64 m_serial;
};

} // namespace

ArchiveViewer::ArchiveViewer(TextViewer* box)
    : m_box(box)
{
}

QString ArchiveViewer::viewerName() const
{
    return m_box->viewerName();
}

QWidget* ArchiveViewer::widget() const
{
    return m_box;
}

QString ArchiveFailureMessage(const QString& path, const QString& error)
{
    return DisplayFileName(path) + QStringLiteral("\n\n") + error;
}

bool ArchiveViewer::showFile(const QString& path)
{
    // Nothing of this object is touched after the listing unless the box is
    // still there: the panel that owns both may be closed meanwhile.
    TextViewer* const box = m_box;
    box->beginListing();
    BoxPacer pacer(box);
    const ArchiveListing listing = ListArchiveFile(path, ViewerExtension(path), &pacer);
    if (!pacer.current())
        return true; // another file is shown now, or the viewer was cleared
    if (!listing.error.isEmpty()) {
        Prompts::instance().messageBox(box, QMessageBox::Warning, QApplication::applicationName(),
            ArchiveFailureMessage(path, listing.error));
        return false;
    }
    if (!listing.found)
        return false;
    box->appendListing(listing.text);
    box->setModified(false);
    return true;
}

void ArchiveViewer::clear()
{
    m_box->clear();
}

void ArchiveViewer::selectAll()
{
    m_box->selectAll();
}

bool ArchiveViewer::searchNext(const QString& text)
{
    return m_box->searchNext(text);
}
