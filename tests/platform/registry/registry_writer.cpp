// Writes many values under one key of the registry named by CORVANE_REGISTRY,
// so that a test can run two of these at once.
#include "platform/registry/SettingsStore.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString tag = args.at(1);
    const int count = args.at(2).toInt();
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        failures += RegWriteValue(HKEY_CURRENT_USER, QStringLiteral("Software\\Shared\\Deep"),
                        tag + QString::number(i), i, true)
            != 0;
        failures += RegWriteValue(HKEY_CURRENT_USER,
                        QStringLiteral("Software\\Shared\\%1\\%2").arg(tag).arg(i % 7),
                        QStringLiteral("v"), tag, false)
            != 0;
    }
    return failures ? 1 : 0;
}
