#pragma once
// The rules of the site settings list: which slot a value name belongs to,
// what an edit of each slot stores, and the rows a site or the default site
// shows (a site's own values over the default site's). Pure, so that the
// panel's handlers only move rows between these rules and the widgets.

#include <QList>
#include <QString>

#include "ftpengine/SkelvoTypes.h"
#include "platform/registry/SettingsStore.h"

// Image numbers of the settings rows in the main window's small image list.
inline constexpr int kImageSiteValue = 1;
inline constexpr int kImageHostRow = 40;
inline constexpr int kImageDefaultValue = 59;

// The password row shows kPasswordMask in place of the password.
// The host is the key's unnamed value; its row carries this pseudo slot.
inline constexpr int kHostSlot = 80;
inline const QString kHostLabel = QStringLiteral("HOST");
inline const QString kPasswordValueName = QStringLiteral("2PASS");
inline const QString kUserValueName = QStringLiteral("1USER");

// The slot a value name starts with ("43" for "43Maximum Workers"), as the
// decimal text of its leading number; "0" when it has none.
QString SlotText(const QString& valueName);

// The text an edit of the slot stores: whole numbers for the counts and
// ports, "0"/"1" for the switches, at most 6 workers, the rest unchanged.
QString StoredSettingText(int slot, const QString& typed);

// What the slot takes, for a user whose text StoredSettingText changed
// ("takes 0 or 1"); empty for a slot that stores any text.
QString SettingRuleText(int slot);

struct SiteSettingRow {
    QString text; // the value, or the mask for the password
    QString label; // the value name without its slot number, or "HOST"
    QString tag; // the slot number as text
    int image = kImageDefaultValue;
};

// The default site's rows: every value in its order, all with image 59.
QList<SiteSettingRow> DefaultSiteRows(const RegValueList& defaults);
// A site's rows: the default site's values in their order, each taking the
// site's own value where it has one (image 1); the host row has image 40.
// Site values without a default of the same name are not shown. *host gets
// the host shown.
QList<SiteSettingRow> SiteRows(
    const RegValueList& defaults, const RegValueList& site, QString* host);
