#pragma once
// What each option a panel follows holds on a fresh settings store: the one
// place for these defaults. The window's option items, its font and colour
// choices and its values before the load start from them, and a stand-in for
// the window answers them, so a changed default is one line here.

#include <QVariant>
#include <span>

#include "panel/PanelHost.h"

struct PanelOptionDefault {
    enum class Kind {
        Check, // a check mark: 0 or 1
        Choice, // a choice group: the chosen index
        Text, // a free value: its text
        Milliseconds,
        FontName,
        FontSize, // points
        FontBold, // 0 or 1
        Colour, // the stored number, 0x00BBGGRR or 0x800000nn
    };
    PanelOption id;
    Kind kind;
    qint64 number = 0;
    const char* text = nullptr;
};

inline constexpr PanelOptionDefault kPanelOptionDefaults[] = {
    { PanelOption::ShowGridLines, PanelOptionDefault::Kind::Check, 0 },
    { PanelOption::TileViewerVertically, PanelOptionDefault::Kind::Check, 0 },
    { PanelOption::ShrinkTypeColumn, PanelOptionDefault::Kind::Check, 1 },
    { PanelOption::FullPathTabBar, PanelOptionDefault::Kind::Check, 0 },
    { PanelOption::HtmlasAscii, PanelOptionDefault::Kind::Check, 0 },
    { PanelOption::AutoSizeLargeImages, PanelOptionDefault::Kind::Check, 1 },
    { PanelOption::DirectorySizeRead, PanelOptionDefault::Kind::Check, 0 },
    { PanelOption::InitialView, PanelOptionDefault::Kind::Choice, 3 }, // Details
    { PanelOption::TextBoxLimit, PanelOptionDefault::Kind::Text, 0, "640000" },
    { PanelOption::PieLabelFormat, PanelOptionDefault::Kind::Choice, 0 },
    { PanelOption::PieSmallPercent, PanelOptionDefault::Kind::Text, 0, "0.01" },
    { PanelOption::PieLeftClick, PanelOptionDefault::Kind::Choice, 1 },
    { PanelOption::PieRightClick, PanelOptionDefault::Kind::Choice, 1 },
    { PanelOption::MruAddDelay, PanelOptionDefault::Kind::Milliseconds, 10000 },
    { PanelOption::FileFontName, PanelOptionDefault::Kind::FontName, 0, "MS Sans Serif" },
    { PanelOption::FileFontSize, PanelOptionDefault::Kind::FontSize, 8 },
    { PanelOption::FileFontBold, PanelOptionDefault::Kind::FontBold, 0 },
    { PanelOption::ViewerFontName, PanelOptionDefault::Kind::FontName, 0, "Terminal" },
    { PanelOption::ViewerFontSize, PanelOptionDefault::Kind::FontSize, 6 },
    { PanelOption::ViewerFontBold, PanelOptionDefault::Kind::FontBold, 0 },
    { PanelOption::ListForeColor, PanelOptionDefault::Kind::Colour, 0 },
    { PanelOption::ListBackColor, PanelOptionDefault::Kind::Colour, 0xF4FFFF },
    { PanelOption::ViewerForeColor, PanelOptionDefault::Kind::Colour, 0 },
    { PanelOption::ViewerAltForeColor, PanelOptionDefault::Kind::Colour, 255 },
    // The system's button face.
    { PanelOption::ViewerBackColor, PanelOptionDefault::Kind::Colour, 0x8000000F },
};

// Every option once, in the enum's order, so that a lookup is an index.
static_assert(std::size(kPanelOptionDefaults) == size_t(PanelOption::ViewerBackColor) + 1);
consteval bool PanelOptionDefaultsInOrder()
{
    for (size_t i = 0; i < std::size(kPanelOptionDefaults); ++i) {
        if (kPanelOptionDefaults[i].id != PanelOption(i))
            return false;
    }
    return true;
}
static_assert(PanelOptionDefaultsInOrder());

constexpr const PanelOptionDefault& PanelOptionDefaultOf(PanelOption id)
{
    return kPanelOptionDefaults[size_t(id)];
}
// The number of a mark, choice, delay, size, boldness or colour.
constexpr qint64 PanelDefaultNumber(PanelOption id)
{
    return PanelOptionDefaultOf(id).number;
}
// The text of a free value or a font name.
constexpr const char* PanelDefaultText(PanelOption id)
{
    return PanelOptionDefaultOf(id).text;
}

// The default as the window's Option() answers it: a mark or boldness as a
// bool, a choice's index and a free value as the text of the item's Tag, a
// delay as qint32, a size as float, a name as text, a colour as qint64.
QVariant PanelOptionDefaultValue(PanelOption id);
