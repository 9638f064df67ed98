#include "panel/viewers/ArchiveViewer.h"

#include <QApplication>

#include "panel/viewers/ArchiveListers.h"
#include "panel/viewers/TextViewer.h"
#include "panel/viewers/ViewerDispatch.h"
#include "platform/prompts/Prompts.h"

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

bool ArchiveViewer::showFile(const QString& path)
{
    const ArchiveListing listing = ListArchiveFile(path, ViewerExtension(path));
    if (!listing.error.isEmpty()) {
        Prompts::instance().messageBox(
            m_box, QMessageBox::Warning, QApplication::applicationName(), listing.error);
        return false;
    }
    if (!listing.found)
        return false;
    m_box->showListing(listing.text);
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
