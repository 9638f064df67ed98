#pragma once
// The text viewer: a text box with a search bar along its bottom. It shows
// text files (loaded up to the Text Box Limit), the clean-ASCII view of any
// file, archive listings and rich text. Plain text goes into a box made for
// very many lines (TextLinesEdit), read in slices while the window goes on
// (TextFileLoad), the bars above the search box growing with it; rich text
// into a rich text box. A text file that was loaded whole, decoded without
// loss and may be written is editable; leaving the box after an edit offers
// to save it back in the file's own encoding and line endings, into the very
// file that was loaded. A locked text says why above it.

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <array>

#include "panel/viewers/TextFileLoad.h"
#include "panel/viewers/TextViewerRules.h"
#include "panel/viewers/Viewer.h"
#include "platform/files/RewriteInPlace.h"

class QAbstractScrollArea;
class QLabel;
class QLineEdit;
class QTextCursor;
class QTextDocument;
class QTextEdit;
class TextLinesEdit;

// Limit, colours and font, read from the main window's options each time.
struct TextViewerLook {
    QString limitText = QString::number(kDefaultTextBoxLimit);
    QColor fore = Qt::black;
    QColor altFore = Qt::red; // text shown read-only
    QColor back = Qt::white;
    QString fontName = QStringLiteral("Monospace");
    double fontSize = 9;
    bool searchBold = false;
};

// A label that acts as a button: highlighted while the pointer is over it.
class SearchButton : public QWidget {
    Q_OBJECT
public:
    SearchButton(const QString& caption, QWidget* parent);
    QString caption() const { return m_caption; }
signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_caption;
    bool m_hot = false;
};

class TextViewer : public QWidget, public Viewer {
    Q_OBJECT
public:
    explicit TextViewer(QWidget* parent = nullptr);
    ~TextViewer() override;

    // Called before every load, so that option changes take effect.
    void setLook(const TextViewerLook& look) { m_look = look; }
    const TextViewerLook& look() const { return m_look; }

    QString viewerName() const override { return QStringLiteral("rtbViewer"); }
    QWidget* widget() const override { return const_cast<TextViewer*>(this); }
    bool showFile(const QString& path) override { return showTextFile(path, false); }
    void clear() override;
    void selectAll() override;
    bool searchNext(const QString& text) override;

    // Loads a file as text, or as its clean-ASCII extract. Never fails: a
    // file that cannot be read, or that would not fit in memory, shows the
    // reason in the box. The first rows are in when it returns, the rest
    // comes in slices (loading()); showing anything else ends the load.
    bool showTextFile(const QString& path, bool cleanAscii);
    bool loading() const;
    // Text that is never written back (an archive listing), in the normal
    // colour; a long one comes in parts, its lines ended by CR LF.
    void beginListing();
    void appendListing(const QString& text);
    void showListing(const QString& text);
    // A line that says why nothing is shown (a pipe that is not read).
    void showNotice(const QString& text);
    // Shows a document that is never written back (rich text). When only
    // readBytes of the file's fileLength were read, the bars show the part
    // left out and the view is locked.
    void showDocument(QTextDocument* document, qint64 fileLength, qint64 readBytes);

    // Counts up whenever the box is emptied or refilled: work for what it
    // showed before (a listing, a search) sees that it is over.
    quint64 serial() const { return m_serial; }
    // What the box shows, and its rows; the box on screen.
    QString text() const;
    qint64 shownLineCount() const;
    bool richShown() const { return m_rich; }
    QAbstractScrollArea* box() const;
    QWidget* boxViewport() const;

    // The path an edit is saved to, "" when the text is not a file's.
    QString tag() const { return m_tag; }
    bool locked() const;
    // Why the text is read-only, as shown above it; "" when it is not.
    QString lockReason() const;
    bool isModified() const;
    void setModified(bool modified);
    // Offers to save an edited file ("Save File?"); also run when the box
    // loses the focus.
    void saveBack();

    // Search bar: "Next", "Top", typing, Enter.
    void cmdSrch_Click(int index);
    void txtSrch_Change();

    // Controls, named as the rest of the panel knows them: the rich text box,
    // and the box of every plain text.
    QTextEdit* rtbViewer = nullptr;
    TextLinesEdit* txtViewer = nullptr;
    QWidget* picSrch = nullptr;
    QLineEdit* txtSrch = nullptr;
    std::array<SearchButton*, 2> cmdSrch {};
    std::array<QLabel*, 3> lblProg {};
    QLabel* lblLocked = nullptr;

signals:
    // A save wrote into the file's folder: the file itself, or the copy of
    // the edit kept beside it.
    void written(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void resetBox();
    void useRichBox(bool rich);
    void loadRead(const QString& text);
    void loadProgress(qint64 scanned);
    void loadFinished(const TextFileLoad::Outcome& outcome);
    void layoutSearchBar();
    void setSearchControlsVisible(bool visible);
    void placeProgress(int index, const TwipsRect& r);
    void setLocked(bool locked, const QString& reason = {});
    void showFailure(const QString& path, const QString& reason);
    QByteArray encodedText(bool* ok) const;
    void setSelStart(qint64 position);
    qint64 selectionStart() const;
    qint64 cursorPosition() const;
    void markMatch(qint64 start, qint64 length, const QColor& colour);
    void clearMatch();
    qint64 findText(const QString& text, qint64 from);
    void ensureCursorVisible();
    void failSave(const QString& failure);

    TextViewerLook m_look;
    QString m_tag;
    TextEncoding m_encoding = TextEncoding::Utf8;
    QByteArray m_lineEnding = "\n";
    FileIdentity m_loaded; // the file as it was read
    bool m_saving = false;
    bool m_rich = false; // the rich text box is on screen
    quint64 m_serial = 0;
    quint64 m_searchSerial = 0;
    TextFileLoad* m_load = nullptr;
    // What the load in progress was started with.
    struct LoadState {
        QString path;
        bool cleanAscii = false;
        QString lock;
        qint64 length = 0;
        qint64 limit = 0;
        bool writeProtected = false;
    } m_loadState;
};
