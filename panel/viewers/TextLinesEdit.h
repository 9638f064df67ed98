#pragma once
// The text viewer's box for plain text: an editor over TextLines that lays out
// only the rows in view. A text of millions of lines costs its characters and
// nothing per line, and showing, scrolling, editing and searching it take
// about the same time at any size; the text can grow at its end while it is
// shown (a load in slices). Colours and font are the widget's palette (Text,
// Base, Highlight) and font; tab stops stand every eight blanks, so that
// listings line up in columns.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <memory>
#include <unordered_map>
#include <vector>

#include "panel/viewers/TextLines.h"

class QTextLayout;

class TextLinesEdit : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TextLinesEdit(QWidget* parent = nullptr);
    ~TextLinesEdit() override;

    const TextLines& lines() const { return m_lines; }
    qint64 rowCount() const { return m_lines.rowCount(); }
    QString toPlainText() const { return m_lines.toString(); }
    // Replaces the text; the cursor goes to the start, the undo steps and the
    // modified flag are cleared.
    void setPlainText(const QString& text);
    // The text grows at its end; no undo step, the flag stays as it is.
    void appendText(QStringView text);
    // Empties the box and gives its memory back.
    void clear();

    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    bool isModified() const { return m_modified; }
    void setModified(bool modified);

    qint64 cursorPosition() const { return m_cursor; }
    qint64 selectionStart() const { return std::min(m_cursor, m_anchor); }
    qint64 selectionEnd() const { return std::max(m_cursor, m_anchor); }
    bool hasSelection() const { return m_cursor != m_anchor; }
    QString selectedText() const;
    void setCursorPosition(qint64 position, bool keepAnchor = false);
    void selectAll();
    void ensureCursorVisible();

    // One stretch drawn in a colour of its own, bold or not (the current
    // search match); it is no edit of the text.
    void setMark(qint64 start, qint64 length, const QColor& colour, bool bold);
    void clearMark();
    qint64 markStart() const { return m_markStart; }
    qint64 markLength() const { return m_markLength; }

    // At the cursor, in place of the selection; one step to undo.
    void insertText(const QString& text);
    void undo();
    void redo();
    void cut();
    void copy() const;
    void paste();
    bool isUndoAvailable() const { return !m_undo.empty(); }
    bool isRedoAvailable() const { return !m_redo.empty(); }

    qint64 firstVisibleRow() const;
    int visibleRows() const;

signals:
    void modificationChanged(bool changed);
    void cursorPositionChanged();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    void timerEvent(QTimerEvent* e) override;
    void changeEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    struct Row {
        qint64 start = 0;
        qint64 length = 0;
        std::unique_ptr<QTextLayout> layout;
    };
    // One change of the text: what stood at `at` and what stands there now.
    struct Step {
        qint64 at = 0;
        QString removed;
        QString inserted;
        qint64 cursorBefore = 0;
        qint64 anchorBefore = 0;
        bool typing = false;
    };

    const Row& row(qint64 index) const;
    void forgetRows(qint64 from = 0);
    void textChanged();
    void updateScrollBars();
    int rowHeight() const { return m_rowHeight; }
    qint64 positionAt(const QPoint& point) const;
    QRect cursorRect() const;
    qint64 nextPosition(qint64 position, bool words) const;
    qint64 previousPosition(qint64 position, bool words) const;
    qint64 verticalMove(qint64 position, qint64 rows) const;
    void replace(qint64 at, qint64 count, const QString& text, bool typing);
    void apply(const Step& step, bool backwards);
    void pushStep(Step step);
    void setModifiedFlag(bool modified);
    void restartBlink();
    void remeasure();
    bool handlesKey(QKeyEvent* e) const;

    TextLines m_lines;
    mutable std::unordered_map<qint64, Row> m_rows; // laid out, by row
    mutable int m_widest = 0; // the widest row laid out so far
    int m_rowHeight = 1;
    qreal m_tabStop = 64;
    qint64 m_barScale = 1; // rows per step of the vertical bar
    bool m_readOnly = false;
    bool m_modified = false;
    qint64 m_cursor = 0;
    qint64 m_anchor = 0;
    int m_desiredX = -1; // kept over up and down moves
    qint64 m_markStart = -1;
    qint64 m_markLength = 0;
    QColor m_markColour;
    bool m_markBold = false;
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    qint64 m_undoChars = 0;
    qint64 m_cleanDepth = 0; // undo steps at the unmodified state, -1 when gone
    bool m_sealed = true; // the next typing starts a step of its own
    bool m_blinkOn = false;
    QBasicTimer m_blink;
    QBasicTimer m_dragScroll;
    bool m_dragging = false;
    QPoint m_dragPoint;
};
