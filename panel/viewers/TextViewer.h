#pragma once
// The text viewer: a text box with a search bar along its bottom. It shows
// text files (loaded up to the Text Box Limit), the clean-ASCII view of any
// file, archive listings and rich text. A text file that was loaded whole,
// decoded without loss and may be written is editable; leaving the box after
// an edit offers to save it back in the file's own encoding and line endings,
// into the very file that was loaded. A locked text says why above it.

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <array>

#include "panel/viewers/TextViewerRules.h"
#include "panel/viewers/Viewer.h"
#include "platform/files/RewriteInPlace.h"

class QLabel;
class QLineEdit;
class QTextCursor;
class QTextDocument;
class QTextEdit;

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
    // file that cannot be read shows the reason in the box.
    bool showTextFile(const QString& path, bool cleanAscii);
    // Shows text that is never written back (an archive listing), in the
    // normal colour.
    void showListing(const QString& text);
    // Shows a document that is never written back (rich text). When only
    // readBytes of the file's fileLength were read, the bars show the part
    // left out and the view is locked.
    void showDocument(QTextDocument* document, qint64 fileLength, qint64 readBytes);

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

    // Controls, named as the rest of the panel knows them.
    QTextEdit* rtbViewer = nullptr;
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
    void layoutSearchBar();
    void setSearchControlsVisible(bool visible);
    void placeProgress(int index, const TwipsRect& r);
    void setLocked(bool locked, const QString& reason = {});
    void showFailure(const QString& path, const QString& reason);
    QString loadPlain(const QString& path, qint64 length, qint64 readLength, bool cut,
        QString& lockReason, QString& error);
    QString loadClean(const QString& path, qint64 length, QString& error);
    QString boxText() const;
    void setSelStart(int position);
    void markMatch(const QTextCursor& match, const QColor& colour);
    void failSave(const QString& failure);

    TextViewerLook m_look;
    QString m_tag;
    TextEncoding m_encoding = TextEncoding::Utf8;
    QByteArray m_lineEnding = "\n";
    FileIdentity m_loaded; // the file as it was read
    bool m_saving = false;
};
