#pragma once
// The rules of the site settings list: which slot a value name belongs to,
// what an edit of each slot stores, and the rows a site or the default site
// shows (a site's own values over the default site's). Pure, so that the
// panel's handlers only move rows between these rules and the widgets.

#include <QList>
#include <QString>
#include <optional>

#include "ftpengine/SkelvoTypes.h"
#include "platform/registry/SettingsStore.h"

// Image numbers of the settings rows in the main window's small image list.
inline constexpr int kImageSiteValue = 1;
inline constexpr int kImageHostRow = 40;
inline constexpr int kImageDefaultValue = 59;

// The password row shows kPasswordMask in place of the password.
// The host is the key's unnamed value; its row carries the slot SlotHost.
inline const QString kHostLabel = QStringLiteral("HOST");
inline const QString kPasswordValueName = SiteSettingName(SlotPassword);
inline const QString kUserValueName = SiteSettingName(SlotUser);

// The slot a value name starts with ("43" for "43Maximum Workers"), as the
// decimal text of its leading number; "0" when it has none.
QString SlotText(const QString& valueName);

// The text an edit of the slot stores, by the slot's row of the site
// settings (kSiteSettings): a whole number in its range (blanks around it
// dropped, leading zeros too), 0 or 1 for a switch, any other text as typed.
// Empty for a text the setting does not take.
std::optional<QString> StoredSettingText(int slot, const QString& typed);

// What the slot takes, for a user whose text StoredSettingText refused
// ("takes 0 (off) or 1 (on)"); empty for a slot that takes any text.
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
