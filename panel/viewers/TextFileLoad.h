#pragma once
// Reads a text file for the text viewer in slices on the event loop, so that
// a file of any size is shown as it comes in and the window goes on
// answering: each turn reads and decodes for a few milliseconds, hands the
// text over and yields. The first turns run at once, so a small file is whole
// when start() returns. Stopping (another file shown, the viewer cleared)
// ends the read at once and closes the file.
//
// Plain text is decoded by TextFileDecoder; when a later byte shows that the
// encoding tried was not the file's, restarted() says that the text so far is
// void and the file is read again from its start. The clean-ASCII extract is
// made of the whole file and handed over at its end.

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <memory>

#include "panel/viewers/CleanAscii.h"
#include "panel/viewers/TextViewerRules.h"
#include "platform/files/RewriteInPlace.h"

class TextFileLoad : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        TextFileContent facts; // its text was handed over piece by piece
        qint64 bytesRead = 0;
        bool partial = false; // the file was cut and more of it exists
        bool overLimit = false; // the clean extract passed the limit
        QString error; // the read failed (the text so far stays)
    };

    explicit TextFileLoad(QObject* parent = nullptr);
    ~TextFileLoad() override;

    // Reads up to readLength bytes of a file of fileLength bytes (one more
    // when cut, which ends the text when it is zero); with clean, the whole
    // file into its clean-ASCII extract of at most readLength bytes. False
    // when the file cannot be opened (the reason in error).
    bool start(const QString& path, qint64 fileLength, qint64 readLength, bool cut, bool clean,
        QString* error);
    void stop();
    bool running() const { return m_file != nullptr; }
    // The file as it was opened, so that a save can tell a change.
    const FileIdentity& identity() const { return m_identity; }
    qint64 bytesScanned() const { return m_scanned; }
    qint64 cleanProduced() const { return m_clean ? m_clean->output().size() : 0; }

signals:
    void textRead(const QString& text);
    void restarted();
    void progress(qint64 scanned);
    void finished(const TextFileLoad::Outcome& outcome);

private:
    // One turn: false when the read is over.
    bool turn(qint64 budgetMs);
    void finish(const QString& error);

    std::unique_ptr<QFile> m_file;
    std::unique_ptr<TextFileDecoder> m_decoder;
    std::unique_ptr<CleanAsciiConverter> m_clean;
    FileIdentity m_identity;
    QTimer m_turns;
    qint64 m_fileLength = 0;
    qint64 m_want = 0; // bytes to read
    qint64 m_readLength = 0;
    qint64 m_scanned = 0; // bytes read
    qint64 m_used = 0; // bytes read less a zero byte that ends a cut text
    bool m_cut = false;
    bool m_overLimit = false;
    QByteArray m_buffer;
};
