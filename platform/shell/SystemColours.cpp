#include "platform/shell/SystemColours.h"

SystemColourRole SystemColourRoleOf(int index)
{
    using P = QPalette;
    switch (index) {
    case 2: // active caption
    case 13: // highlight
    case 27: // active caption gradient
    case 29: // menu highlight
        return { P::Active, P::Highlight };
    case 9: // caption text
    case 14: // highlight text
        return { P::Active, P::HighlightedText };
    case 3: // inactive caption: a quiet tone, never the highlight
    case 28: // inactive caption gradient
        return { P::Active, P::Mid };
    case 19: // inactive caption text
        return { P::Inactive, P::WindowText };
    case 5: // window
        return { P::Active, P::Base };
    case 8: // window text
        return { P::Active, P::Text };
    case 7: // menu text
        return { P::Active, P::WindowText };
    case 15: // button face
        return { P::Active, P::Button };
    case 18: // button text
        return { P::Active, P::ButtonText };
    case 16: // button shadow
    case 12: // application workspace
        return { P::Active, P::Dark };
    case 17: // grey text
        return { P::Disabled, P::Text };
    case 20: // 3D highlight
        return { P::Active, P::Light };
    case 22: // 3D light
        return { P::Active, P::Midlight };
    case 6: // window frame
    case 21: // 3D dark shadow
        return { P::Active, P::Shadow };
    case 23: // tooltip text
        return { P::Active, P::ToolTipText };
    case 24: // tooltip background
        return { P::Active, P::ToolTipBase };
    case 26: // hot-tracked item
        return { P::Active, P::Link };
    default: // scroll bar, desktop, menu, borders, menu bar and unknown indexes
        return { P::Active, P::Window };
    }
}

QColor OleColorToQColor(qint64 colour, const QPalette& palette)
{
    if (colour & 0x80000000LL) {
        // Only 0x800000nn names a system colour; anything else with the
        // flag set is not a colour and falls back like an unknown index.
        const int index = (colour & 0x7FFFFF00LL) == 0 ? int(colour & 0xFF) : -1;
        const SystemColourRole r = SystemColourRoleOf(index);
        return palette.color(r.group, r.role);
    }
    const quint32 bgr = quint32(colour & 0xFFFFFF);
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}
