#include "panel/viewers/TextFileLoad.h"

#include "platform/files/NativeFile.h"

namespace {

constexpr qint64 kSlice = qint64(1) << 20;
// The turns at the start, before start() returns: a small file is read
// whole in them, a large one shows its first rows.
constexpr qint64 kFirstTurnMs = 40;
// Each later turn, so that the window answers between them.
constexpr qint64 kTurnMs = 12;

} // namespace

TextFileLoad::TextFileLoad(QObject* parent)
    : QObject(parent)
{
    m_turns.setSingleShot(true);
    m_turns.setInterval(0);
    connect(&m_turns, &QTimer::timeout, this, [this] {
        if (turn(kTurnMs))
            m_turns.start();
    });
}

TextFileLoad::~TextFileLoad() = default;

bool TextFileLoad::start(
    const QString& path, qint64 fileLength, qint64 readLength, bool cut, bool clean, QString* error)
{
    stop();
    auto file = std::make_unique<QFile>();
    // A file replaced by a pipe or a device since it was listed is refused
    // without waiting on it.
    if (!OpenRegularFileForReading(*file, path, error))
        return false;
    m_identity = IdentityOfOpenFile(int(file->handle()), path);
    m_file = std::move(file);
    m_fileLength = fileLength;
    m_readLength = readLength;
    m_cut = cut;
    m_scanned = 0;
    m_used = 0;
    // One byte more than the limit: it ends the text when it is zero, else it
    // is shown too. The clean extract reads the whole file.
    m_want = clean ? -1 : std::min(fileLength, readLength + 1);
    m_decoder = clean ? nullptr : std::make_unique<TextFileDecoder>();
    m_clean = clean ? std::make_unique<CleanAsciiConverter>(readLength) : nullptr;
    if (turn(kFirstTurnMs))
        m_turns.start();
    return true;
}

void TextFileLoad::stop()
{
    m_turns.stop();
    m_file.reset();
    m_decoder.reset();
    m_clean.reset();
    m_buffer = QByteArray();
}

bool TextFileLoad::turn(qint64 budgetMs)
{
    if (!m_file)
        return false;
    QElapsedTimer clock;
    clock.start();
    bool ended = false;
    bool overLimit = false;
    do {
        const qint64 slice = m_want < 0 ? kSlice : std::min(kSlice, m_want - m_scanned);
        qint64 got = 0;
        if (slice > 0) {
            if (m_buffer.size() < slice)
                m_buffer.resize(slice);
            got = m_file->read(m_buffer.data(), slice);
            if (got < 0) {
                finish(m_file->errorString());
                return false;
            }
        }
        QByteArrayView bytes(m_buffer.constData(), got);
        if (!m_clean && m_scanned + got == m_want && m_want == m_readLength + 1 && got > 0
            && bytes.back() == '\0')
            bytes.chop(1);
        m_scanned += got;
        m_used += bytes.size();
        ended = got == 0;
        if (m_clean) {
            if (!m_clean->feed(bytes)) {
                overLimit = true;
                ended = true;
            }
            continue;
        }
        QString text = m_decoder->feed(bytes);
        if (ended && !m_decoder->failed()) {
            // A character cut in two at the end of a cut file is left out.
            m_decoder->setCutTail(m_cut && m_used < m_fileLength);
            text += m_decoder->finish();
        }
        if (m_decoder->failed()) {
            // Not this encoding after all: the next one, from the first byte.
            m_decoder->restart();
            if (!m_file->seek(0)) {
                finish(m_file->errorString());
                return false;
            }
            m_scanned = m_used = 0;
            ended = false;
            emit restarted();
            if (!m_file)
                return false;
            continue;
        }
        if (!text.isEmpty())
            emit textRead(text);
        if (!m_file)
            return false; // stopped by whoever took the text
    } while (!ended && clock.elapsed() < budgetMs);
    emit progress(m_scanned);
    if (!ended)
        return true;
    if (m_clean) {
        emit textRead(QString::fromLatin1(m_clean->output()));
        if (!m_file)
            return false;
    }
    m_overLimit = overLimit;
    finish(QString());
    return false;
}

void TextFileLoad::finish(const QString& error)
{
    Outcome out;
    if (m_decoder)
        out.facts = m_decoder->facts();
    out.bytesRead = m_used;
    out.partial = m_cut && m_used < m_fileLength;
    out.overLimit = m_overLimit;
    out.error = error;
    stop();
    emit finished(out);
}
