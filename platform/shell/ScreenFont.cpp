/*
 * Looks the face up in the font database first and builds a substitute from the desktop's fonts
 * when it is missing.
 */
#include "platform/shell/ScreenFont.h"

#include <QApplication>
#include <QFontDatabase>

QFont ScreenFont(const QString& name, float size, bool bold, FontPitch pitch)
{
    if (!QFontDatabase::hasFamily(name)) {
        const QFont desktop = QApplication::font();
        QFont f = pitch == FontPitch::Fixed ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                            : desktop;
        const qreal floor = desktop.pointSizeF();
        const qreal wanted = qMax(qreal(size), floor);
        // A font sized in pixels reports -1 points, so wanted can be negative, which setPointSizeF
        // does not accept.
        if (wanted > 0 && wanted != f.pointSizeF())
            f.setPointSizeF(wanted);
        f.setBold(bold);
        return f;
    }
    QFont f(name);
    if (size > 0)
        f.setPointSizeF(size);
    if (pitch == FontPitch::Fixed)
        f.setStyleHint(QFont::Monospace);
    f.setBold(bold);
    return f;
}
