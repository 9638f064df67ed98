// Tarnoly: sets the created, accessed and modified date-times of checked files.

#include "datestamp/fTarnoly.h"

#include "platform/icon/ProgramIcon.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnoly"));
    QApplication::setWindowIcon(ProgramIcon());
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    fTarnoly form(app.arguments().mid(1));
    form.show();
    return app.exec();
}
