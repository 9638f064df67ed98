#pragma once
// Type A's line ends: on the data connection a line ends in CR LF, here in
// LF. A download turns each CR LF into LF, an upload each LF into CR LF;
// every other byte goes through as it is, a lone CR included, so that a file
// goes up and comes down again unchanged.

#include <QByteArray>
#include <QByteArrayView>

// Network form to local form, piece by piece: a CR that ends a piece waits
// for the next one.
class TypeAReader {
public:
    // Appends the local form of `piece` to `out`.
    void toLocal(QByteArrayView piece, QByteArray& out);
    // The end of the data: a CR still waiting is a byte of the file.
    void finish(QByteArray& out);
    void clear() { m_pendingCr = false; }

private:
    bool m_pendingCr = false;
};

// Local form to network form.
QByteArray TypeANetworkForm(QByteArrayView local);
