#include "shell/MainFormFactory.h"

#include <QWidget>

// Placeholder until the main window exists.
QWidget* CreateMainForm()
{
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(QStringLiteral("Corvane"));
    w->resize(800, 600);
    return w;
}
