#include "platform/shell/DesktopIcon.h"

#include "platform/files/NativeFile.h"

#include <QBuffer>
#include <QImageReader>
#include <QPixmap>

namespace {

// Far beyond any icon; a larger file is not one.
constexpr qint64 kLargestIconFile = 4 * 1024 * 1024;

} // namespace

QIcon DesktopIcon(const QString& icon)
{
    if (icon.isEmpty())
        return {};
    if (!icon.startsWith(QLatin1Char('/'))) {
        // A theme name never holds a "/"; one that does would reach files
        // outside the theme.
        return icon.contains(QLatin1Char('/')) ? QIcon() : QIcon::fromTheme(icon);
    }
    std::optional<QByteArray> bytes = ReadRegularFile(icon, kLargestIconFile);
    if (!bytes)
        return {};
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    // The reader's allocation limit keeps a crafted picture's size in bounds.
    const QImage image = QImageReader(&buffer).read();
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}
