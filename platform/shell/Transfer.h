#pragma once
// One copy or move of items into a folder, as Paste runs it: it counts what
// there is (showing that it counts), checks the room the copy takes on the
// disk, asks before it merges into a folder or replaces an item, copies by
// names relative to open folders (so no link is followed and a swapped
// folder leads nowhere else), and keeps every file it writes out of sight
// until it is whole. A source is copied only while it is the regular file,
// folder or link that was listed; a move takes away only what it copied, each
// item only while it is still the one it copied, and names what stays.

#include "platform/files/FileData.h"
#include "platform/shell/OperationProgress.h"
#include "platform/shell/VerbResult.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

class QWidget;

class Transfer {
public:
    Transfer(QWidget* parent, bool move);

    VerbResult run(const QStringList& sources, const QString& destFolder, QStringList* created);

private:
    enum class Answer { Yes, Skip, Cancel };

    // What was copied of one item, as it was read: a move takes it away only
    // while it is still that.
    struct Copied {
        QByteArray name;
        bool folder = false;
        bool changed = false; // the source changed while it was read
        struct stat st { };
    };
    // One item to copy: where it is, what the listing saw, where it goes.
    struct Item {
        int srcDir;
        QByteArray name;
        struct stat listed;
        int dstDir;
        dev_t dstDev; // the volume dstDir is on
        QByteArray destName;
        QByteArray destPath; // the copy's full path, for hard links
        QByteArray told; // its path below the folder the user copied from
    };
    struct Totals {
        qint64 bytes = 0;
        qint64 allocated = 0;
        qint64 items = 0;
    };

    void count(int dirFd, const QByteArray& name, Totals* totals);
    bool copyItem(const Item& item, bool destMayExist, bool topLevel, Copied* copied);
    bool copyFolder(const Item& item, bool merge, Copied* copied);
    bool copyFile(const Item& item, bool replace, Copied* copied);
    bool copyLink(const Item& item, bool replace, Copied* copied);
    // Takes away from srcDir each copied item that is still the one copied;
    // the others are named, and their names go to kept.
    void removeCopied(int srcDir, const QList<Copied>& copied, const QByteArray& toldAbove,
        QSet<QByteArray>* kept);
    Answer askReplace(const Item& item, const struct stat& there);
    Answer askMerge(const Item& item, const struct stat& there);
    Answer answerOf(QMessageBox::StandardButton button, bool* yesToAll, bool* noToAll);
    bool tick(qint64 bytes);
    bool fail(const QString& text);
    void keep(const QString& text) { m_failures << text; }
    QString report(const QStringList& sources, qsizetype stoppedAt) const;
    QString title() const { return m_move ? QStringLiteral("Move") : QStringLiteral("Copy"); }

    QPointer<QWidget> m_parent;
    bool m_move;
    bool m_replaceAll = false;
    bool m_skipAll = false;
    bool m_mergeAll = false;
    bool m_cancelled = false;
    bool m_goOnAll = false; // "Yes to All" after a failure: the rest go on without asking
    bool m_stopped = false; // the user stopped the run after a failure
    bool m_skipped = false; // an item was kept by a "No" or a "Skip"
    QStringList m_failures; // every item not copied (or, in a move, left), with why
    QStringList m_partial; // folders whose copy the stop left unfinished
    qint64 m_total = 0;
    qint64 m_done = 0;
    qint64 m_totalItems = 0; // files and folders
    qint64 m_itemsDone = 0;
    // Files with more than one name: the first copy of each (its path, and
    // which file it is), by source device and inode, so the others become
    // links to it as well.
    struct FirstCopy {
        QByteArray path;
        dev_t dev;
        ino_t ino;
    };
    QHash<QPair<quint64, quint64>, FirstCopy> m_linked;
    QSet<QPair<quint64, quint64>> m_counted; // the files of several names counted
    QHash<QPair<quint64, quint64>, DataCopyWay> m_ways; // by source and target volume
    OperationProgress m_progress;
};
