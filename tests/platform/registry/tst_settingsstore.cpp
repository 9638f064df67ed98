/*
 * Checks the Reg* functions from the outside: a test writes through RegWriteValue, reads back
 * through RegReadValue or a listing, and compares. Where the exact stored bytes or type matter, it
 * goes below them to platform::RegistryStore, opening a key handle and then setting or querying
 * the raw value. Before each test init() points the CORVANE_REGISTRY variable at a database in a
 * temporary directory, so one test function doesn't see another's keys. Defaults passed to reads
 * are mostly picked to differ from the expected result, so a failed read can't pass for a right
 * one.
 */
#include "platform/registry/SettingsStore.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kKey = QStringLiteral("Software\\Bellwick\\Corvane\\Settings");
}

class tst_SettingsStore : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Qt Test runs this before each data row too, but the file name holds only the function's
    // name. Rows of one function therefore share a store and must overwrite or reset what an
    // earlier row left. Tests that list a root's subkeys in full, such as removeKeyTree, need the
    // fresh store.
    void init()
    {
        qputenv("CORVANE_REGISTRY",
            m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + ".db").toUtf8());
    }

    void numbersStoredAbsoluteAndRounded_data()
    {
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<int>("read");
        QTest::newRow("negative") << QVariant(-5) << 5;
        QTest::newRow("true") << QVariant(true) << 1;
        QTest::newRow("false") << QVariant(false) << 0;
        // Ties go to the even neighbour: 2.5 gives 2 where rounding half up would give 3, while
        // 3.5 gives 4. With the sign dropped, -2.5 gives 2 as well.
        QTest::newRow("2.5 to even") << QVariant(2.5) << 2;
        QTest::newRow("3.5 to even") << QVariant(3.5) << 4;
        QTest::newRow("-2.5") << QVariant(-2.5) << 2;
        // The largest signed 32-bit number. A double holds it exactly, so the row tests the limit
        // itself and not a rounded neighbour.
        QTest::newRow("max") << QVariant(2147483647.0) << 2147483647;
        QTest::newRow("numeric text") << QVariant(QStringLiteral("12")) << 12;
        QTest::newRow("colour") << QVariant(0x1480FF) << 0x1480FF;
    }
    void numbersStoredAbsoluteAndRounded()
    {
        QFETCH(QVariant, written);
        QFETCH(int, read);
        QCOMPARE(RegWriteValue(HKEY_CURRENT_USER, kKey, "n", written, true), 0);
        // Stored numbers carry no sign, so -99 can only be the default of a failed read.
        const QVariant got = RegReadValue(HKEY_CURRENT_USER, kKey, "n", -99, true);
        // toInt() would also convert text, so the type is checked on its own.
        QCOMPARE(got.typeId(), int(QMetaType::Int));
        QCOMPARE(got.toInt(), read);
    }

    void badNumbersWriteNothing_data()
    {
        QTest::addColumn<QVariant>("written");
        // One above the signed 32-bit maximum, the first whole number that no longer fits.
        QTest::newRow("overflow") << QVariant(2147483648.0);
        // Dropping the sign doesn't help here: 3e9 is still above 2147483647.
        QTest::newRow("negative overflow") << QVariant(-3e9);
        QTest::newRow("not a number") << QVariant(QStringLiteral("abc"));
    }
    void badNumbersWriteNothing()
    {
        QFETCH(QVariant, written);
        // Written again for each row, as the rows share a store. The refused write must leave this
        // 7 in place; a value that was deleted instead would read as the default -1.
        RegWriteValue(HKEY_CURRENT_USER, kKey, "n", 7, true);
        QVERIFY(RegWriteValue(HKEY_CURRENT_USER, kKey, "n", written, true) != 0);
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kKey, "n", -1, true).toInt(), 7);
    }

    void kindComesFromTheFlag()
    {
        RegWriteValue(HKEY_CURRENT_USER, kKey, "num", 42, true);
        RegWriteValue(HKEY_CURRENT_USER, kKey, "txt", "abc", false);
        // Wrong kind: a neutral value, not the default.
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kKey, "num", "dflt", false), QVariant(QString()));
        // Text asked for as a number gives 0 and not the 99 passed in. That holds for the two
        // kinds the flag chooses between; defaultsOnAnyFailure covers the other stored types.
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kKey, "txt", 99, true), QVariant(qint32(0)));
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kKey, "txt", 99, false).toString(),
            QStringLiteral("abc"));
    }

    void textStoredWithOneNul()
    {
        RegWriteValue(HKEY_CURRENT_USER, kKey, "t", "abc", false);
        HKEY key = 0;
        auto& store = platform::RegistryStore::current();
        QCOMPARE(store.openKey(HKEY_CURRENT_USER, kKey, &key), 0);
        RegValue v;
        QCOMPARE(store.queryValue(key, "t", &v), 0);
        QCOMPARE(v.type, qint32(REG_SZ));
        // The length is given because QByteArray would otherwise stop at the first NUL and drop
        // the terminator under test.
        QCOMPARE(v.data, QByteArray("abc\0", 4));
        // Booleans as text are the words the program reads back.
        RegWriteValue(HKEY_CURRENT_USER, kKey, "b", true, false);
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kKey, "b", "", false).toString(),
            QStringLiteral("True"));
        // UTF-8 round trip.
        RegWriteValue(HKEY_CURRENT_USER, kKey, "u", QStringLiteral("Grüße ✓"), false);
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kKey, "u", "", false).toString(),
            QStringLiteral("Grüße ✓"));
    }

    // Text ends at the first NUL for every reader, also in values written by others.
    void textEndsAtItsFirstNul_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("one NUL") << QByteArray("abc\0", 4) << "abc";
        QTest::newRow("NUL inside") << QByteArray("abc\0def\0", 8) << "abc";
        QTest::newRow("no NUL") << QByteArray("abc") << "abc";
        QTest::newRow("only a NUL") << QByteArray("\0", 1) << "";
        // A value with no bytes still exists, so it reads as empty text and not as the default.
        QTest::newRow("nothing") << QByteArray() << "";
    }
    void textEndsAtItsFirstNul()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, text);
        HKEY key = 0;
        auto& store = platform::RegistryStore::current();
        QCOMPARE(store.createKey(HKEY_CURRENT_USER, kKey, &key), 0);
        // Set raw, since RegWriteValue would add its own terminator. Each row replaces the same
        // "t", which keeps the listing below at one entry.
        QCOMPARE(store.setValue(key, "t", REG_SZ, stored), 0);
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kKey, "t", "dflt", false).toString(), text);
        const RegValueList listed = RegListValues(HKEY_CURRENT_USER, kKey);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().second, text);
    }

    void defaultsOnAnyFailure()
    {
        const QVariant dflt(QStringLiteral("keep"));
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, "No\\Such\\Key", "x", dflt, false), dflt);
        // Creates the key, so the next read fails for want of the value and not of the key.
        RegWriteValue(HKEY_CURRENT_USER, kKey, "other", 1, true);
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kKey, "missing", dflt, true), dflt);
        // Another stored type counts as missing, whichever kind is asked for.
        HKEY key = 0;
        auto& store = platform::RegistryStore::current();
        store.openKey(HKEY_CURRENT_USER, kKey, &key);
        store.setValue(key, "bin", REG_BINARY, QByteArray("\x01\x02", 2));
        store.setValue(key, "exp", REG_EXPAND_SZ, QByteArray("a\0", 2));
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kKey, "bin", dflt, true), dflt);
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kKey, "exp", dflt, false), dflt);
        // The default keeps its own type.
        QCOMPARE(
            RegReadValue(HKEY_CURRENT_USER, kKey, "missing", QVariant(true), true), QVariant(true));
    }

    void unnamedValue()
    {
        RegWriteValue(HKEY_CURRENT_USER, kKey, "", "default", false);
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kKey, "", "", false).toString(),
            QStringLiteral("default"));
        // Removing the unnamed value reports success yet leaves it there, unlike a named value in
        // removeValue. A caller can't take 0 as proof that it is gone.
        QCOMPARE(RegRemoveValue(HKEY_CURRENT_USER, kKey, ""), 0);
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kKey, "", "", false).toString(),
            QStringLiteral("default"));
        const RegValueList list = RegListValues(HKEY_CURRENT_USER, kKey);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].first, QString());
    }

    void writeCreatesTheWholePath()
    {
        QCOMPARE(RegWriteValue(HKEY_CURRENT_USER, "A\\B\\C\\D", "v", 1, true), 0);
        // Only the direct child is listed, not the deeper D.
        QCOMPARE(RegListSubKeys(HKEY_CURRENT_USER, "A\\B"), QStringList { "C" });
    }

    void listValuesShapes()
    {
        RegWriteValue(HKEY_CURRENT_USER, "L", "x", "1", false);
        RegWriteValue(HKEY_CURRENT_USER, "L", "n", 5, true);
        const RegValueList list = RegListValues(HKEY_CURRENT_USER, "L");
        // The number is left out: only text values are listed. A key with numbers alone therefore
        // looks the same as a missing key.
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].first, QStringLiteral("x"));
        QCOMPARE(list[0].second, QStringLiteral("1"));
        RegWriteValue(HKEY_CURRENT_USER, "OnlyNumbers", "n", 5, true);
        QVERIFY(RegListValues(HKEY_CURRENT_USER, "OnlyNumbers").isEmpty());
        QVERIFY(RegListValues(HKEY_CURRENT_USER, "Missing").isEmpty());
    }

    void subKeysJoinIntoPaths()
    {
        RegWriteValue(HKEY_CURRENT_USER, "Ftp Settings\\Folder One\\Site", "1USER", "me", false);
        RegWriteValue(HKEY_CURRENT_USER, "Ftp Settings\\another", "x", "y", false);
        const QStringList subs = RegListSubKeys(HKEY_CURRENT_USER, "Ftp Settings");
        // Names come sorted without regard to case; in byte order "Folder One" would be first.
        // They are bare names, so the caller joins them to the parent path to go one level down.
        QCOMPARE(subs, (QStringList { "another", "Folder One" }));
        const QStringList deeper = RegListSubKeys(HKEY_CURRENT_USER, "Ftp Settings\\" + subs.at(1));
        QCOMPARE(deeper, QStringList { "Site" });
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, "Ftp Settings\\" + subs.at(1) + "\\" + deeper[0],
                     "1USER", "", false)
                     .toString(),
            QStringLiteral("me"));
        QVERIFY(RegListSubKeys(HKEY_CURRENT_USER, "Ftp Settings\\another").isEmpty());
    }

    void removeKeyTree()
    {
        RegWriteValue(HKEY_CURRENT_USER, "T\\a\\b\\c", "v", 1, true);
        RegWriteValue(HKEY_CURRENT_USER, "T\\a\\b2", "v", 1, true);
        RegWriteValue(HKEY_CURRENT_USER, "T\\z", "v", "x", false);
        RegWriteValue(HKEY_CURRENT_USER, "Keep", "v", "x", false);
        // An empty path would mean the whole root. The call returns 0 but removes nothing, as the
        // listing shows.
        QCOMPARE(RegRemoveKeyTree(HKEY_CURRENT_USER, ""), 0);
        QCOMPARE(RegListSubKeys(HKEY_CURRENT_USER, ""), (QStringList { "Keep", "T" }));
        QCOMPARE(RegRemoveKeyTree(HKEY_CURRENT_USER, "T"), 0);
        QCOMPARE(RegListSubKeys(HKEY_CURRENT_USER, ""), QStringList { "Keep" });
        QVERIFY(RegRemoveKeyTree(HKEY_CURRENT_USER, "T") != 0);
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, "T\\z", "v", "gone", false).toString(),
            QStringLiteral("gone"));
    }

    void renameKeyKeepsWhatItHolds()
    {
        RegWriteValue(HKEY_CURRENT_USER, "T\\Work\\Mirror", "", "host", false);
        RegWriteValue(HKEY_CURRENT_USER, "T\\Work\\Mirror", "81PORT", 21, true);
        RegWriteValue(HKEY_CURRENT_USER, "T\\Other", "", "Other", false);
        // Another letter case renames in place: nothing is lost.
        QCOMPARE(RegRenameKey(HKEY_CURRENT_USER, "T\\Work", "WORK"), 0);
        QCOMPARE(RegListSubKeys(HKEY_CURRENT_USER, "T"), (QStringList { "Other", "WORK" }));
        // The path finds WORK under another case, and the new name is a bare name, not a path.
        QCOMPARE(RegRenameKey(HKEY_CURRENT_USER, "T\\work", "Home"), 0);
        QCOMPARE(RegListSubKeys(HKEY_CURRENT_USER, "T\\Home"), QStringList { "Mirror" });
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, "T\\Home\\Mirror", "81PORT", 0, true).toInt(), 21);
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, "T\\Home\\Mirror", "", "", false).toString(),
            QStringLiteral("host"));
        // A taken name, a name with a separator, a missing key, a root.
        QCOMPARE(RegRenameKey(HKEY_CURRENT_USER, "T\\Home", "other"), qint32(ERROR_ALREADY_EXISTS));
        QVERIFY(RegRenameKey(HKEY_CURRENT_USER, "T\\Home", "a\\b") != 0);
        QVERIFY(RegRenameKey(HKEY_CURRENT_USER, "T\\Home", "") != 0);
        QVERIFY(RegRenameKey(HKEY_CURRENT_USER, "T\\Gone", "New") != 0);
        QVERIFY(RegRenameKey(HKEY_CURRENT_USER, "", "New") != 0);
        // The refused renames changed nothing.
        QCOMPARE(RegListSubKeys(HKEY_CURRENT_USER, "T"), (QStringList { "Home", "Other" }));
    }

    void removeValue()
    {
        RegWriteValue(HKEY_CURRENT_USER, kKey, "v", 1, true);
        // Value names ignore case too: "V" removes "v", so the second removal finds nothing and
        // fails.
        QCOMPARE(RegRemoveValue(HKEY_CURRENT_USER, kKey, "V"), 0);
        QVERIFY(RegRemoveValue(HKEY_CURRENT_USER, kKey, "v") != 0);
        QVERIFY(RegRemoveValue(HKEY_CURRENT_USER, "No\\Key", "v") != 0);
    }

    void rootsAreSeparate()
    {
        // The same path and value name under two roots are two values; a read in one root doesn't
        // fall back to the other.
        RegWriteValue(HKEY_LOCAL_MACHINE, kKey, "ZipQuib", "zip", false);
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, kKey, "ZipQuib", "none", false).toString(),
            QStringLiteral("none"));
        QCOMPARE(RegReadValue(HKEY_LOCAL_MACHINE, kKey, "ZipQuib", "none", false).toString(),
            QStringLiteral("zip"));
    }
};

QTEST_GUILESS_MAIN(tst_SettingsStore)
#include "tst_settingsstore.moc"
