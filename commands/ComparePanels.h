#pragma once
// The Compare menu: selects or deselects files of the active side's list by
// the same-named entries (without regard to case) of the list shown on the
// other side, by existence or by the CRC-32 of both files' contents.
//
// The CRC compare reads files in blocks and lets the window work between
// them, so it can take as long as the files need without freezing it. Only
// regular files are read; a pair that cannot be read is skipped and counted
// in the caption. Files already in the wanted state are never read.

#include <QString>
#include <functional>

class PTxShList;
class QWidget;

struct CompareSwitches {
    bool byExistence = true; // false: by CRC-32
    bool matchOrExist = true; // act on files that exist / match (false: do not exist / differ)
    bool select = true; // the state the acted-on files receive
};

// What the compare needs of the main window.
class CompareHost {
public:
    virtual ~CompareHost() = default;
    // Side of the active panel (0 left, 1 right), -1 without an active panel.
    virtual int activeSide() const = 0;
    virtual bool panelsMaximized() const = 0;
    // The shell list of the panel shown on the side; nullptr when the side
    // shows no panel.
    virtual PTxShList* sideList(int side) const = 0;
    virtual bool sideIsFtp(int side) const = 0;
    virtual void setCaption(const QString& text) = 0;
    virtual QWidget* messageOwner() const = 0;
};

struct CompareOutcome {
    int changed = 0; // items whose selected state was set
    int unreadable = 0; // CRC pairs skipped
    bool stopped = false; // a list went away while the window worked
};

// The compare of two lists. crcError gets why the CRC library is missing
// (then nothing is compared). While files are read, pending events run at
// least every breathEveryMs.
CompareOutcome CompareLists(PTxShList* active, PTxShList* other, const CompareSwitches& switches,
    QString* crcError, qint64 breathEveryMs = 40);

// The whole command: checks, messages and the caption.
void ComparePanels(CompareHost& host, const CompareSwitches& switches);

// "Finished", with the count of pairs that could not be read.
QString CompareCaption(const CompareOutcome& outcome);
