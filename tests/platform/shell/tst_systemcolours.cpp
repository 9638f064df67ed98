// Stored colour numbers against the desktop palette: each system index maps
// to the palette role of the same meaning, plain numbers are 0x00BBGGRR.
#include "platform/shell/SystemColours.h"

#include <QtTest>

namespace {

// A palette in which every group and role has its own colour, so that a
// wrong role or group cannot pass by accident.
QPalette distinctPalette()
{
    // The multiplier n starts at 1 and never repeats, so the entries run (1, 2, 3), (2, 4, 6) and
    // so on. Blue is 3n, so no channel carries into the next while n is at most 85.
    QPalette pal;
    int n = 1;
    for (QPalette::ColorGroup g : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        for (int r = 0; r < QPalette::NColorRoles; ++r)
            pal.setColor(g, QPalette::ColorRole(r), QColor::fromRgb(QRgb(0x010203 * n++)));
    }
    return pal;
}

} // namespace

// Qt Test pairs each slot with the `_data` slot of the same name and runs it once per row, so the
// two names must change together.
class tst_SystemColours : public QObject {
    Q_OBJECT
private slots:
    void systemIndexes_data()
    {
        // Column types must match what the rows stream in and what QFETCH asks for, which is why
        // the role travels as an int and is cast back in the test.
        QTest::addColumn<qint64>("colour");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("role");
        const int A = QPalette::Active;
        auto row = [](const char* name, qint64 colour, int group, QPalette::ColorRole role) {
            QTest::newRow(name) << colour << group << int(role);
        };
        // Bit 31 marks a system index and the low bits hold it: 0x8000000F is index 15, the button
        // face. As qint64 the value stays positive, where a 32-bit int would make it negative.
        row("0 scroll bar", 0x80000000LL, A, QPalette::Window);
        row("2 active caption", 0x80000002LL, A, QPalette::Highlight);
        row("3 inactive caption", 0x80000003LL, A, QPalette::Mid);
        row("5 window", 0x80000005LL, A, QPalette::Base);
        row("6 window frame", 0x80000006LL, A, QPalette::Shadow);
        row("7 menu text", 0x80000007LL, A, QPalette::WindowText);
        row("8 window text", 0x80000008LL, A, QPalette::Text);
        row("9 caption text", 0x80000009LL, A, QPalette::HighlightedText);
        row("12 workspace", 0x8000000CLL, A, QPalette::Dark);
        row("13 highlight", 0x8000000DLL, A, QPalette::Highlight);
        row("14 highlight text", 0x8000000ELL, A, QPalette::HighlightedText);
        row("15 button face", 0x8000000FLL, A, QPalette::Button);
        row("16 button shadow", 0x80000010LL, A, QPalette::Dark);
        // Grey text differs from window text (index 8) by group alone: same Text role, but
        // Disabled.
        row("17 grey text", 0x80000011LL, QPalette::Disabled, QPalette::Text);
        row("18 button text", 0x80000012LL, A, QPalette::ButtonText);
        row("19 inactive caption text", 0x80000013LL, QPalette::Inactive, QPalette::WindowText);
        row("20 3D highlight", 0x80000014LL, A, QPalette::Light);
        row("21 3D dark shadow", 0x80000015LL, A, QPalette::Shadow);
        row("22 3D light", 0x80000016LL, A, QPalette::Midlight);
        row("23 tooltip text", 0x80000017LL, A, QPalette::ToolTipText);
        row("24 tooltip background", 0x80000018LL, A, QPalette::ToolTipBase);
        row("26 hot light", 0x8000001ALL, A, QPalette::Link);
        row("30 menu bar", 0x8000001ELL, A, QPalette::Window);
        // Index 255 has no role of its own and falls back to Window.
        row("unknown index", 0x800000FFLL, A, QPalette::Window);
        // 0x100 lies above the low byte. The result must be Window again, not QColor(0, 1, 0),
        // which the number without its flag would give.
        row("flag with a high index is no colour", 0x80000100LL, A, QPalette::Window);
    }
    void systemIndexes()
    {
        QFETCH(qint64, colour);
        QFETCH(int, group);
        QFETCH(int, role);
        const QPalette pal = distinctPalette();
        // Both sides read the same palette, so a mismatch means a wrong group or role.
        QCOMPARE(OleColorToQColor(colour, pal),
            pal.color(QPalette::ColorGroup(group), QPalette::ColorRole(role)));
    }

    void plainNumbersAreBgr_data()
    {
        QTest::addColumn<qint64>("colour");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("red") << qint64(0x0000FF) << QColor(255, 0, 0);
        // The lowest byte is red: 0xF4FFFF gives red 255, green 255 and blue 0xF4 = 244.
        QTest::newRow("list back") << qint64(0xF4FFFF) << QColor(255, 255, 244);
        // 0x01 in the top byte is dropped, as bit 31 is not set; 0x56, 0x34 and 0x12 become red,
        // green and blue.
        QTest::newRow("high byte ignored") << qint64(0x01123456) << QColor(0x56, 0x34, 0x12);
    }
    void plainNumbersAreBgr()
    {
        QFETCH(qint64, colour);
        QFETCH(QColor, expected);
        QCOMPARE(OleColorToQColor(colour, distinctPalette()), expected);
    }
};

QTEST_MAIN(tst_SystemColours)
#include "tst_systemcolours.moc"
