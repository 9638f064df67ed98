#pragma once
// Reads a PNG row by row straight into a smaller picture: each pixel of the
// result is the average of the block of pixels it stands for. Only the result
// and one row are held, so a picture far larger than the memory shows fitted.
// The work is done in slices of a given length, so the caller can let the
// window run between them.

#include <QImage>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

class QIODevice;

class PngRowDecoder {
public:
    enum class State { Reading, Done, Failed };

    // device: the file at the picture's first byte; it must outlive the
    // decoder. shown: the size it is read at, at most the picture's own.
    PngRowDecoder(QIODevice* device, QSize shown);
    ~PngRowDecoder();
    PngRowDecoder(const PngRowDecoder&) = delete;
    PngRowDecoder& operator=(const PngRowDecoder&) = delete;

    // Reads rows for about budgetMs milliseconds, or until the picture is
    // whole or found damaged.
    State readFor(int budgetMs);
    State state() const { return m_state; }
    QString errorString() const { return m_error; }
    // The picture's own size (empty until its header has been read).
    QSize size() const { return m_size; }
    // The result at the shown size: rows not read yet are transparent.
    const QImage& image() const { return m_image; }

private:
    struct Png;
    bool start();
    bool readRows(int budgetMs);
    void addRow(const uchar* rgba, int y);
    void finishBand();
    void fail(const QString& why);

    QIODevice* m_device;
    std::unique_ptr<Png> m_png;
    State m_state = State::Reading;
    QString m_error;
    QSize m_size;
    QImage m_image;
    std::vector<uchar> m_row;
    std::vector<int> m_column; // the shown column of each of the picture's
    std::vector<int> m_columnCount; // how many of the picture's each shown one has
    std::vector<quint64> m_sums; // premultiplied R, G, B and A of the band
    int m_passes = 1;
    int m_pass = 0;
    int m_y = 0; // the next row of the current pass
    int m_band = -1; // the shown row being summed
    int m_bandRows = 0;
};
