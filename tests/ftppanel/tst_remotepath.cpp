// The remote view's path type: what a folder written by the engine or a
// listing normalises to, its names, parent, child and key, names that are
// blanks, backslashes, ".." or bytes that are not UTF-8; and the move of
// paths below a renamed folder.
#include <QtTest>

#include "ftppanel/RemotePath.h"
#include "platform/files/ServerText.h"

namespace {

// Texts are given as the server's bytes and compared as them.
QByteArray bytes(const QString& text)
{
    // The bytes() and fromBytes() helpers are opposites. The rows hold only if encoding gives back
    // exactly the bytes that were decoded, even those that are not UTF-8.
    return EncodeServerText(text);
}

RemotePath fromBytes(const QByteArray& written)
{
    return RemotePath::Normalised(DecodeServerText(written));
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for its
// namesake, which then runs once per row.
class tst_RemotePath : public QObject {
    Q_OBJECT
private slots:
    // Key and tag differ only at the root, where the key is "/" and the tag is empty. The parent
    // and child columns hold keys, so the root's parent reads "/" and not an empty text.
    void parts_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("parent");
        QTest::addColumn<QList<QByteArray>>("names");
        QTest::addColumn<QByteArray>("child"); // the key of its entry "x"
        using L = QList<QByteArray>;
        QTest::newRow("root") << QByteArray("/") << QByteArray("/") << QByteArray() << QByteArray()
                              << QByteArray("/") << L {} << QByteArray("/x");
        QTest::newRow("empty is the root")
            << QByteArray() << QByteArray("/") << QByteArray() << QByteArray() << QByteArray("/")
            << L {} << QByteArray("/x");
        QTest::newRow("two slashes are the root")
            << QByteArray("//") << QByteArray("/") << QByteArray() << QByteArray()
            << QByteArray("/") << L {} << QByteArray("/x");
        // The missing front slash is added and the last one dropped, so "pub/incoming/" and
        // "/pub/incoming" give the same key.
        QTest::newRow("no slash in front, one behind")
            << QByteArray("pub/incoming/") << QByteArray("/pub/incoming")
            << QByteArray("/pub/incoming") << QByteArray("incoming") << QByteArray("/pub")
            << L { "pub", "incoming" } << QByteArray("/pub/incoming/x");
        // "/pub//" loses one slash and becomes "/pub/", whose last name is empty. A child adds its
        // own slash behind that, hence "/pub//x".
        QTest::newRow("one trailing slash goes, not two")
            << QByteArray("/pub//") << QByteArray("/pub/") << QByteArray("/pub/") << QByteArray()
            << QByteArray("/pub") << L { "pub", "" } << QByteArray("/pub//x");
        QTest::newRow("a top folder's parent is the root")
            << QByteArray("/pub") << QByteArray("/pub") << QByteArray("/pub") << QByteArray("pub")
            << QByteArray("/") << L { "pub" } << QByteArray("/pub/x");
        // The parent only drops the last name: "/pub/.." gives "/pub", and ".." is not worked out
        // here.
        QTest::newRow("dot dot is a name the server resolves")
            << QByteArray("/pub/..") << QByteArray("/pub/..") << QByteArray("/pub/..")
            << QByteArray("..") << QByteArray("/pub") << L { "pub", ".." }
            << QByteArray("/pub/../x");
        QTest::newRow("blanks are kept")
            << QByteArray("/my files/ a b ") << QByteArray("/my files/ a b ")
            << QByteArray("/my files/ a b ") << QByteArray(" a b ") << QByteArray("/my files")
            << L { "my files", " a b " } << QByteArray("/my files/ a b /x");
        QTest::newRow("a backslash is no level")
            << QByteArray("/a\\b") << QByteArray("/a\\b") << QByteArray("/a\\b")
            << QByteArray("a\\b") << QByteArray("/") << L { "a\\b" } << QByteArray("/a\\b/x");
        // A hex escape in a C++ literal runs on over every hex digit that follows. Here a slash
        // ends \xe9; a letter from a to f in its place would be read into the escape.
        QTest::newRow("bytes that are not UTF-8")
            << QByteArray("/caf\xe9/\xff\xfe") << QByteArray("/caf\xe9/\xff\xfe")
            << QByteArray("/caf\xe9/\xff\xfe") << QByteArray("\xff\xfe") << QByteArray("/caf\xe9")
            << L { "caf\xe9", "\xff\xfe" } << QByteArray("/caf\xe9/\xff\xfe/x");
        // One name mixes a valid two-byte character, c3 a9, with a lone e9. Both have to come back
        // unchanged, so the name cannot be decoded as a whole one way or the other.
        QTest::newRow("UTF-8 beside other bytes")
            << QByteArray("/\xc3\xa9t\xe9") << QByteArray("/\xc3\xa9t\xe9")
            << QByteArray("/\xc3\xa9t\xe9") << QByteArray("\xc3\xa9t\xe9") << QByteArray("/")
            << L { "\xc3\xa9t\xe9" } << QByteArray("/\xc3\xa9t\xe9/x");
    }

    void parts()
    {
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, tag);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, parent);
        QFETCH(QList<QByteArray>, names);
        QFETCH(QByteArray, child);
        const RemotePath path = fromBytes(written);
        QCOMPARE(bytes(path.key()), key);
        QCOMPARE(bytes(path.tag()), tag);
        // The root has no column of its own: the rows with the key "/" are the roots, here "/",
        // "//" and the empty text.
        QCOMPARE(path.isRoot(), key == "/");
        QCOMPARE(bytes(path.name()), name);
        QCOMPARE(bytes(path.parent().key()), parent);
        QList<QByteArray> got;
        for (const QString& n : path.names())
            got << bytes(n);
        QCOMPARE(got, names);
        QCOMPARE(bytes(path.child(QStringLiteral("x")).key()), child);
        // The child's parent is the path again, and its key normalises to
        // itself unless it ends in an empty name.
        QCOMPARE(path.child(QStringLiteral("x")).parent(), path);
        // The key "/pub/" would lose its slash and become "/pub", so that row is left out. The
        // root's name is empty too, but its key "/" stays as it is.
        if (path.isRoot() || !path.name().isEmpty())
            QCOMPARE(RemotePath::Normalised(path.key()), path);
        // Walking the names from the root gives the path.
        RemotePath walked;
        // The walk starts at the root, which a default RemotePath is. For "/pub/" the second step
        // adds an empty name to "/pub" and must keep it as a level.
        for (const QString& n : path.names())
            walked = walked.child(n);
        QCOMPARE(walked, path);
    }

    void theRootsEmptyChildIsTheRoot()
    {
        // Below the root an empty name adds no level, unlike below "/pub", where it gives "/pub/".
        QVERIFY(RemotePath().child(QString()).isRoot());
        // The root is its own parent, so a loop going upwards has to stop at isRoot().
        QCOMPARE(RemotePath().parent(), RemotePath());
        // Shows that the comparison can tell paths apart; the equal pairs alone would also pass if
        // it always said yes.
        QVERIFY(RemotePath().child(QStringLiteral("a")) != RemotePath());
    }

    void rebased_data()
    {
        // Qt Test stores a plain literal in a row as a QString, so these columns need no wrapping,
        // unlike the QByteArray ones above.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("moved");
        QTest::newRow("the folder itself") << "/a/b"
                                           << "/a/b"
                                           << "/a/z"
                                           << "/a/z";
        // The part behind "/a/b", "/c/d", is kept and put behind "/a/z".
        QTest::newRow("below it") << "/a/b/c/d"
                                  << "/a/b"
                                  << "/a/z"
                                  << "/a/z/c/d";
        // "/a/bc" begins with the text "/a/b" but is not below it. A bare prefix test would turn
        // it into "/a/zc", so the match has to end at a whole name.
        QTest::newRow("a longer name beside it stays") << "/a/bc"
                                                       << "/a/b"
                                                       << "/a/z"
                                                       << "/a/bc";
        QTest::newRow("above it stays") << "/a"
                                        << "/a/b"
                                        << "/a/z"
                                        << "/a";
        QTest::newRow("below the root") << "/x/y"
                                        << "/x"
                                        << "/w"
                                        << "/w/y";
    }

    void rebased()
    {
        QFETCH(QString, path);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, moved);
        QCOMPARE(RemotePath::Normalised(path)
                     .rebased(RemotePath::Normalised(from), RemotePath::Normalised(to))
                     .key(),
            moved);
    }
};

// The class is declared in a .cpp file, so the moc output is included here, after the declaration
// it needs.
QTEST_MAIN(tst_RemotePath)
#include "tst_remotepath.moc"
