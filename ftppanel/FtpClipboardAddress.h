#pragma once
// What a new site takes from an FTP address on the clipboard: the node's
// name, the host, the initial folder, and the user and password of a
// "user:pass@" part. Clipboard text is outside input: only its first line
// of text up to a blank is read as the address, and the user info never
// reaches the name or the host.

#include <QString>

struct FtpClipboardAddress {
    bool isAddress = false; // "ftp://" or "ftp." was found, with a host after it
    // "ftp://" or "ftp." was found, but what follows gives no host and port to
    // use (a port that is no number, a blank inside the user info): the
    // clipboard holds no address that can be used.
    bool unusable = false;
    QString name; // the node name the address gives; empty: "New Site"
    QString host;
    QString port; // from "host:port"; empty: none
    QString initialDir; // empty: none
    QString user; // from "user:pass@"; empty: none
    QString password;
};

// The clipboard text (a null text when the clipboard holds none).
FtpClipboardAddress ReadFtpClipboardAddress(const QString& clipboardText);

// A site or folder name made from outside text: each character no name may
// hold (IsBookmarkNameChar) becomes "_", cut to what a key name can hold.
QString BookmarkNameFromText(const QString& text);
