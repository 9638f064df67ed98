#pragma once
// Builds a fresh main window (top-level, deletes itself when closed).

class QWidget;
QWidget* CreateMainForm();
