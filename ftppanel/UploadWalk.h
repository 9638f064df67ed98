#pragma once
// The local files a drop of files and folders on a remote list uploads, in
// upload order: the dropped files first, then the files of the dropped
// folders level by level. Each file keeps the folder it lies in below its
// dropped folder's parent, with "\" before every level (\photos\2001), which
// the engine makes on the server one MKD at a time.

#include <QList>
#include <QString>
#include <QStringList>

// Every name in the form transfer records keep (platform/files/ServerText.h),
// so a local name that is not UTF-8 reaches the server in its own bytes.
struct UploadEntry {
    QString folder; // the local folder, no trailing "/"
    QString name;
    QString relative; // "" for a dropped file, else "\photos\2001"
};

struct UploadWalk {
    QList<UploadEntry> files;
    // The folders no file below them makes on the server (empty ones), each
    // with its own folder and levels; their name is empty.
    QList<UploadEntry> folders;
    // One line for each local name left out, for the log.
    QStringList skipped;
};

// The folders are read by their bytes. Linked folders are not followed, and
// names holding "\" are left out: the engine could not tell them from a
// level. Only regular files are uploaded; every left-out name gets its line.
UploadWalk WalkUploads(const QStringList& dropped);
