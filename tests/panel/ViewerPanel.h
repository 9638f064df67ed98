#pragma once
// A local panel as the viewer tests show it: in a shown window of 800 x 600
// pixels, its viewer area 600 x 400 (9000 x 6000 twips at 96 dpi).

#include <QCoreApplication>
#include <QWidget>

#include "panel/fPanel.h"

inline fPanel* ShowViewerPanel(PanelHost* host, QWidget* window)
{
    window->resize(800, 600);
    auto* panel = new fPanel(host, window);
    panel->setTag("1");
    panel->setbFtp(false);
    window->show();
    QCoreApplication::processEvents();
    panel->picViewer->setGeometry(0, 0, 600, 400);
    panel->picViewer->show();
    return panel;
}
