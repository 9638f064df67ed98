#pragma once
// Our own properties sheet: name, type, location, size (folders walked without
// following links), dates, owner and permissions of one or more items.

#include <QDialog>
#include <QStringList>

class QLabel;

class PTxShPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    PTxShPropertiesDialog(QWidget* parent, const QStringList& paths);
    // Shows a modeless sheet that deletes itself when closed.
    static PTxShPropertiesDialog* showFor(QWidget* parent, const QStringList& paths);

    QStringList paths() const { return m_paths; }
    // The texts shown, by field ("Name", "Type", "Location", "Size", "Contains",
    // "Created", "Modified", "Accessed", "Owner", "Permissions").
    QString fieldText(const QString& field) const;

    static QString PermissionText(uint mode); // "rwxr-xr-x"

private:
    void addRow(const QString& field, const QString& text);
    QStringList m_paths;
    QList<QPair<QString, QLabel*>> m_fields;
    class QFormLayout* m_form = nullptr;
};
