/*
 * Wraps an option's entry from the constant default table in a QVariant whose inner type is chosen
 * by the entry's kind.
 */
#include "panel/PanelOptionDefaults.h"

#include <QString>

QVariant PanelOptionDefaultValue(PanelOption id)
{
    const PanelOptionDefault& d = PanelOptionDefaultOf(id);
    using Kind = PanelOptionDefault::Kind;
    switch (d.kind) {
    case Kind::Check:
    case Kind::FontBold:
        return d.number != 0;
    case Kind::Choice:
        return QString::number(d.number);
    case Kind::Text:
    case Kind::FontName:
        return QString::fromUtf8(d.text);
    case Kind::Milliseconds:
        return qint32(d.number);
    case Kind::FontSize:
        return float(d.number);
    case Kind::Colour:
        return d.number;
    }
    // Each Kind returns above, so only a value outside the enum gets this invalid QVariant.
    return {};
}
