#pragma once
// Tools > Filename Functions: renames every entry of the folder a list shows
// by one of the rules of FilenameRules, after asking once. A rename never
// replaces an existing name; a failure is shown with OK (go on) and Cancel
// (end this pass).

#include <QString>
#include <functional>

class PTxShList;
class QWidget;

class FilenameFunctions {
public:
    // Told of each rename, by full paths, as it is made.
    using Renamed = std::function<void(const QString& oldPath, const QString& newPath)>;

    // Click of item index (0 to 6) on the folder `list` shows.
    void mnuToolsFilenameFunctionsi_Click(
        int index, PTxShList* list, QWidget* owner, const Renamed& renamed = {});

private:
    void runPass(
        int index, const QString& folder, PTxShList* list, QWidget* owner, const Renamed& renamed);

    // True for exactly one run: the confirmed one, or each pass of item 6.
    bool m_confirmed = false;
};

// Whether a folder is one the functions refuse: none, "/", or the root of a
// mounted volume.
bool IsVolumeRoot(const QString& folder);
