#include "platform/icon/ProgramIcon.h"

#include <QPixmap>

QIcon ProgramIcon()
{
    QIcon icon;
    const QPixmap picture(QStringLiteral(":/corvane/corvane.png"));
    // The tray and the title bars ask for small sizes: scaled once, smoothly.
    for (const int size : { 16, 22, 24, 32, 48, 64, 128 })
        icon.addPixmap(picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon.addPixmap(picture);
    return icon;
}
