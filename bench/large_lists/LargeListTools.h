#pragma once
// What the large-list benchmarks share: folders of many files, a local panel
// in a shown window, and each measurement run in a child process of its own
// with a time limit, since a command that holds the event loop for minutes
// can only be stopped from outside.

#include <QString>
#include <QStringList>
#include <memory>

class QWidget;
class fPanel;
class RecordingPanelHost;

namespace largelists {

// The sizes measured unless --sizes says otherwise.
QList<int> Sizes(const QStringList& args);
// The whole number after the option `name` (at least 1), `fallback` when
// it is missing.
int Option(const QStringList& args, const char* name, int fallback);
// The folder after --root, below which the folders are made; `fallback`
// when it is missing.
QString Root(const QStringList& args, const QString& fallback);
// A folder of `count` empty or one-byte files of eight extensions
// ("file123.txt", ...), made below `root` unless it holds them already.
QString MakeFolder(const QString& root, int count);
// "load 12.3 9.8 7.1 (16 CPUs)": how busy the machine was.
QString LoadLine();

// A local panel as the first window shows one: shown, in details view.
struct ShownPanel {
    ShownPanel();
    ~ShownPanel();
    std::unique_ptr<RecordingPanelHost> host;
    std::unique_ptr<QWidget> window;
    fPanel* panel = nullptr;
};
// Lists `folder` and lets the event loop run until its listing is done and
// every one of `count` items is in; false when that takes longer than `ms`.
bool ListAndWait(fPanel* panel, const QString& folder, int count, int ms);

// Runs this program again with `childArgs` and returns the line it printed
// that starts with "RESULT "; empty when it did not end within `limitS`
// seconds (it is then killed) or failed.
QString RunChild(const QStringList& childArgs, int limitS, bool* timedOut);
// A value from a RESULT line ("first=12.5 all=300"), -1 when missing.
double Field(const QString& result, const QString& key);
// The best (least) of the values, ignoring the negative ones; -1 when none.
double Best(const QList<double>& values);

// `ls -l` of the folder into /dev/null, in milliseconds.
double LsMs(const QString& folder);

} // namespace largelists
