#pragma once
// The font a control shows for a face the user or the design names: that
// face where the system has it, else the desktop's own font (its fixed-pitch
// one for text that lines up in columns), never smaller than the desktop's
// font, so that a design size of 6 points stays readable. The one place for
// that rule.

#include <QFont>
#include <QString>

enum class FontPitch { Any, Fixed };

// A size of 0 or less leaves the face's (or the desktop's) size.
QFont ScreenFont(const QString& name, float size, bool bold, FontPitch pitch = FontPitch::Any);
