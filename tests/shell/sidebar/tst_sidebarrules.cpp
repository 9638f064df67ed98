// The side bar's rules without a window: the information bar's texts, the
// memory line, the filter box's dropped patterns and the shortcut slots.

#include <QTest>

#include "shell/FilterBoxRules.h"
#include "shell/InfoBarTexts.h"
#include "shell/ShortcutBarSlots.h"

// Qt's meta-type system must know the list type before a QVariant can carry it, and the macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(QList<BarShortcut>)

namespace {

// Slots count from 1, so paths.at(0) lands in s[1] and s[0] is left alone. Each path doubles as
// the name, and the slots after the last path keep their default, empty state.
BarSlots slotsOf(const QStringList& paths)
{
    BarSlots s;
    for (int i = 0; i < paths.size(); ++i)
        s[i + 1] = { paths.at(i), paths.at(i) };
    return s;
}
QStringList pathsOf(const BarSlots& s)
{
    QStringList out;
    // Reading stops at the first slot with an empty path, so an entry behind a gap would be
    // missing from the list. Comparing this result therefore also checks that the bar is packed
    // from slot 1.
    for (int i = 1; i <= kBarSlots && !s[i].path.isEmpty(); ++i)
        out << s[i].path;
    return out;
}

} // namespace

// Qt Test calls a function ending in _data first and then its partner once for each row, where
// QFETCH reads the columns by name and type. A renamed or retyped column must change in both
// functions, because a mismatch shows only at run time.
class tst_SideBarRules : public QObject {
    Q_OBJECT
private slots:
    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty file") << qint64(0) << QString();
        QTest::newRow("one byte") << qint64(1) << "1 Bytes";
        QTest::newRow("last in bytes") << qint64(10'485'759) << "10,485,759 Bytes";
        // 10,485,760 bytes is 10 * 1024 * 1024, and divided by 1024 it gives 10,240.0. One byte
        // less still reads in bytes.
        QTest::newRow("first in Kb") << qint64(10'485'760) << "10,240.0 Kb";
        // 102,399 * 1024 = 104,856,576 is the last size shown in Kb. The next byte switches to MB,
        // where 104,856,577 / 1,048,576 = 99.999 rounds to 100.00.
        QTest::newRow("last in Kb") << qint64(104'856'576) << "102,399.0 Kb";
        QTest::newRow("first in MB") << qint64(104'856'577) << "100.00 MB";
        // Past the 32-bit range the size still reads right.
        QTest::newRow("5 GB") << qint64(5) * 1024 * 1024 * 1024 << "5,120.00 MB";
    }
    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(InfoSizeText(bytes), text);
    }

    void diskSpaceText_data()
    {
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        // The total picks the unit for both figures. 1,048,570,000 / 1,048,576 = 999.994 still
        // reads as 999.99 MB; one byte more moves both to GB, so 512 MB free becomes 0.50 and the
        // total, 0.977, becomes 0.98.
        QTest::newRow("MB at the limit")
            << qint64(524'288'000) << qint64(1'048'570'000) << "500.00/999.99 MB";
        QTest::newRow("GB one byte more")
            << qint64(536'870'912) << qint64(1'048'570'001) << "0.50/0.98 GB";
        QTest::newRow("failed query") << qint64(0) << qint64(0) << "0.00/0.00 MB";
        QTest::newRow("large") << qint64(13'249'974'927) << qint64(42'949'672'960)
                               << "12.34/40.00 GB";
    }
    void diskSpaceText()
    {
        QFETCH(qint64, freeBytes);
        QFETCH(qint64, total);
        QFETCH(QString, text);
        QCOMPARE(InfoDiskSpaceText(freeBytes, total), text);
    }

    void driveLine()
    {
        QCOMPARE(InfoDriveLine(DriveFixed, true, QStringLiteral("ext4")), "(Fixed ext4)");
        // With the second argument false, "No Disk" takes the place of the file system name.
        QCOMPARE(InfoDriveLine(DriveRemovable, false, QString()), "(Removable No Disk)");
        QCOMPARE(InfoDriveTimerInterval(DriveRemovable), 0);
        QCOMPARE(InfoDriveTimerInterval(DriveFixed), 1000);
        QCOMPARE(InfoDriveTimerInterval(DriveCdRom), 50000);
        // Type 9 is not a known drive type: it gives -1, distinct from the 0 of a removable drive,
        // and an empty name.
        QCOMPARE(InfoDriveTimerInterval(9), -1);
        QCOMPARE(InfoDriveTypeName(9), QString());
    }

    void memoryCaption()
    {
        const MemoryFigures m = MemoryFiguresFromMeminfo("MemTotal:       523744 kB\n"
                                                         "MemFree:         10000 kB\n"
                                                         "MemAvailable:   123456 kB\n"
                                                         "SwapTotal:     1572864 kB\n"
                                                         "SwapFree:      1719296 kB\n"
                                                         "garbage line\n");
        QCOMPARE(m.totalPhys, qint64(523'744) * 1024);
        // MemAvailable is the figure used, not the 10,000 kB of MemFree. The line without a known
        // key is passed over.
        QCOMPARE(m.availPhys, qint64(123'456) * 1024);
        // Free swap above its total counts as the total.
        QCOMPARE(m.availVirtual, qint64(123'456 + 1'572'864) * 1024);
        // (523,744 - 123,456) / 523,744 = 0.764, which gives 76.
        QCOMPARE(m.loadPercent, 76);
        MemoryFigures w;
        // These figures alone would give 76, so the 37 in the text shows that the caption prints
        // the stored load and does not work it out again. Physical memory is written in KB and
        // virtual memory in MB.
        w.loadPercent = 37;
        w.availPhys = qint64(123'456) * 1024;
        w.totalPhys = qint64(523'744) * 1024;
        w.availVirtual = qint64(1800) * 1024 * 1024;
        w.totalVirtual = qint64(2047) * 1024 * 1024;
        QCOMPARE(
            MemoryCaption(w, QStringLiteral("Free on /"), QStringLiteral("12.34/40.00 GB"), 70),
            "37% MemoryLoad  AvailPhys:123,456/523,744KB AvailVirtual:1,800/2,047MB Free on / "
            "12.34/40.00 GB : iml:70");
        // Empty input leaves the total at zero, and the load must come out as 0 without a division
        // by that total.
        QCOMPARE(MemoryFiguresFromMeminfo(QByteArray()).loadPercent, 0);
    }

    void droppedFilterPattern_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty box") << QString() << QStringList { "/docs/a.txt" } << "*.txt";
        // Patterns that differ only in case are kept as two entries.
        QTest::newRow("two cases")
            << "*.doc" << QStringList { "/docs/a.txt", "/docs/b.TXT" } << "*.doc;*.txt;*.TXT";
        QTest::newRow("already there") << "*.txt" << QStringList { "/docs/a.txt" } << "*.txt";
        QTest::newRow("same file twice")
            << "*.doc" << QStringList { "/docs/a.txt", "/docs/a.txt" } << "*.doc;*.txt";
        // An empty first part is filled by the new pattern, which goes in front of the semicolon
        // instead of at the end.
        QTest::newRow("empty first part")
            << ";*.doc" << QStringList { "/docs/a.txt" } << "*.txt;*.doc";
        // A dot in a folder of the path is not the file's.
        QTest::newRow("dotted folder")
            << "*.doc" << QStringList { "/ver2.5/readme.txt" } << "*.doc;*.txt";
        QTest::newRow("no dot in name") << "*.doc" << QStringList { "/ver2.5/README" } << "*.doc";
        // The pattern starts at the first dot of the file name, so pkg.tar.gz gives *.tar.gz and
        // not *.gz.
        QTest::newRow("double extension")
            << QString() << QStringList { "/src/pkg.tar.gz" } << "*.tar.gz";
    }
    void droppedFilterPattern()
    {
        QFETCH(QString, box);
        QFETCH(QStringList, dropped);
        QFETCH(QString, after);
        // The box is fed back in on each round, so a later file is checked against the patterns
        // that earlier ones added.
        for (const QString& path : dropped)
            box = AddFilterPattern(box, DroppedFilterPattern(path));
        QCOMPARE(box, after);
    }

    void insertShortcut_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("slot");
        // The bar is sorted by path in descending order: "/temp" comes after "/work" and before
        // "/data", which makes it slot 2.
        QTest::newRow("between") << QStringList { "/work", "/data" } << "/temp"
                                 << QStringList { "/work", "/temp", "/data" } << 2;
        QTest::newRow("lowest goes last") << QStringList { "/c", "/b", "/a" } << "/0"
                                          << QStringList { "/c", "/b", "/a", "/0" } << 4;
        QTest::newRow("highest goes first")
            << QStringList { "/b", "/a" } << "/z" << QStringList { "/z", "/b", "/a" } << 1;
        // A path already on the bar is accepted again and goes behind its equal.
        QTest::newRow("same path twice")
            << QStringList { "/b", "/a" } << "/b" << QStringList { "/b", "/b", "/a" } << 2;
        QTest::newRow("empty bar") << QStringList() << "/x" << QStringList { "/x" } << 1;
        // Order follows character codes: b (98), a (97), B (66). If case were ignored, "/a" would
        // come last, in slot 3.
        QTest::newRow("case counts")
            << QStringList { "/b", "/B" } << "/a" << QStringList { "/b", "/a", "/B" } << 2;
    }
    void insertShortcut()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, added);
        QFETCH(QStringList, after);
        QFETCH(int, slot);
        BarSlots s = slotsOf(before);
        int first = 0;
        QCOMPARE(InsertBarShortcut(s, { QStringLiteral("n"), added }, &first), BarInsert::Inserted);
        QCOMPARE(pathsOf(s), after);
        QCOMPARE(first, slot);
    }

    void fullBarRefusesAndKeepsEntry40()
    {
        QStringList paths;
        // Counting down builds a bar already in descending order, with /p40 in slot 1 and /p01 in
        // slot 40. The two-digit padding makes text order agree with number order.
        for (int i = kBarSlots; i >= 1; --i)
            paths << QStringLiteral("/p%1").arg(i, 2, 10, QLatin1Char('0'));
        BarSlots s = slotsOf(paths);
        const BarSlots before = s;
        // -1 is no slot number, so finding it unchanged later proves that a refused insert does
        // not write the slot.
        int first = -1;
        QCOMPARE(InsertBarShortcut(s, { QString(), QStringLiteral("/p10x") }, &first),
            BarInsert::BarFull);
        QVERIFY(s == before);
        QCOMPARE(first, -1);
        // The bar is still full here, so an empty path is reported ahead of a full bar.
        QCOMPARE(InsertBarShortcut(s, { QString(), QString() }, &first), BarInsert::EmptyPath);

        // One free slot: an entry in the middle moves the rest up one.
        s[kBarSlots] = {};
        QCOMPARE(InsertBarShortcut(s, { QString(), QStringLiteral("/p30x") }, &first),
            BarInsert::Inserted);
        // Slot 11 held /p30, and the longer "/p30x" sorts above it, so it takes slot 11 and pushes
        // /p30 to 12. The last to move is /p02, from slot 39 into the freed slot 40.
        QCOMPARE(first, 11);
        QCOMPARE(s[11].path, "/p30x");
        QCOMPARE(s[12].path, "/p30");
        QCOMPARE(s[kBarSlots].path, "/p02");
        // A root with no name of its own shows its path.
        QCOMPARE(s[11].name, "/p30x");
    }

    void removeShortcut()
    {
        BarSlots s = slotsOf({ "/d", "/c", "/b", "/a" });
        s[3].name = QStringLiteral("  b  ");
        // Removing slot 2 moves slots 3 and 4 down one and clears slot 4. The moved name also
        // loses its surrounding spaces.
        RemoveBarShortcut(s, 2);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(pathsOf(s), (QStringList { "/d", "/b", "/a" }));
        QCOMPARE(s[2].name, "b");
        QVERIFY(s[4].path.isEmpty() && s[4].name.isEmpty());
        BarSlots full = slotsOf(QList<QString>(kBarSlots, QStringLiteral("/x")));
        // The last slot has nothing behind it to move down, so it only has to be cleared.
        RemoveBarShortcut(full, kBarSlots);
        QCOMPARE(pathsOf(full).size(), kBarSlots - 1);
    }

    void shortcutName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("folder") << "/home/ann/Music"
                                << "Music";
        QTest::newRow("trailing slash") << "/mnt/usb/"
                                        << "usb";
        // The root has no last path component, so the path itself serves as the name.
        QTest::newRow("root") << "/"
                              << "/";
    }
    void shortcutName()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(BarShortcutName(path), name);
    }

    void firstRunSlots()
    {
        // The fourth entry repeats the path of the first and is dropped despite its different
        // name. The three left are sorted in descending order, and names are trimmed.
        QList<BarShortcut> candidates { { "A", "/r/A" }, { "B", "/r/B" }, { " C ", "/r/C" },
            { "again", "/r/A" } };
        BarSlots s = FirstRunBarSlots(candidates);
        QCOMPARE(pathsOf(s), (QStringList { "/r/C", "/r/B", "/r/A" }));
        QCOMPARE(s[1].name, "C");
        QVERIFY(s[4].path.isEmpty());
        for (int i = 0; i < 20; ++i)
            candidates.append(
                { QString(), QStringLiteral("/s/%1").arg(i, 2, 10, QLatin1Char('0')) });
        s = FirstRunBarSlots(candidates);
        // Only the first 15 (in their order) are taken, then sorted.
        QCOMPARE(pathsOf(s).size(), 15);
        // The repeated "/r/A" uses up none of the 15 places: three /r paths and /s/00 to /s/11
        // fill them. Sorted, /s/11 comes first and /r/A last; had the repeat counted, slot 1 would
        // hold /s/10.
        QCOMPARE(s[1].path, "/s/11");
        QCOMPARE(s[15].path, "/r/A");
    }
};

QTEST_GUILESS_MAIN(tst_SideBarRules)
#include "tst_sidebarrules.moc"
