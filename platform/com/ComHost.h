#pragma once
// What a COM server asks of the program hosting it, found at run time rather
// than linked: the program (or a test) puts a QObject named
// "CorvaneHostPrompts" below the application object, with
//   Q_INVOKABLE void messageBox(const QString& title, const QString& text);
//   Q_INVOKABLE void beep();
// Without one the text goes to the warning log and a beep is dropped.

#include <QString>

namespace platform::com {

inline constexpr const char* kHostPromptsName = "CorvaneHostPrompts";

// A message box with an OK button only.
void HostMessageBox(const QString& title, const QString& text);
void HostBeep();

} // namespace platform::com
