#pragma once
// A file's bytes mapped read-only for the time of one read. An empty file maps
// to an empty view.

#include <QByteArrayView>
#include <QFile>
#include <QString>

class MappedFile {
public:
    // Opens and maps; ok() tells whether it worked, errorString() why not.
    explicit MappedFile(const QString& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool ok() const { return m_ok; }
    QString errorString() const { return m_error; }
    QByteArrayView bytes() const { return m_bytes; }

private:
    QFile m_file;
    uchar* m_map = nullptr;
    QByteArrayView m_bytes;
    bool m_ok = false;
    QString m_error;
};
