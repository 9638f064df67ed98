/*
 * Turns stored site values into rows for the settings list, and typed texts into what gets stored.
 * A value name starts with its slot number, which becomes the row's tag, while the rest becomes
 * its label; the unnamed value is the host. StoredSettingText and SettingRuleText look up the same
 * setting, so the range that refuses a text is the range the user is told.
 */
#include "ftppanel/SiteSettingRules.h"

#include "platform/helpers/LeadingNumber.h"

namespace {

// A whole number written with digits alone, blanks around it allowed;
// false for anything else and for more than a setting can hold.
bool ReadWholeNumber(const QString& typed, qint64* value)
{
    const QString digits = typed.trimmed();
    if (digits.isEmpty())
        return false;
    qint64 n = 0;
    for (const QChar c : digits) {
        // Compared by code, so signs, inner blanks and digits of other scripts are refused.
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return false;
        n = n * 10 + (c.unicode() - u'0');
        // Checked after every digit, so a long run of digits stops at the limit instead of growing
        // further.
        if (n > kMostSettingCount)
            return false;
    }
    *value = n;
    return true;
}

QString ShownText(const QString& name, const QString& data)
{
    // Masks by name whatever the case, so the password itself never enters a row.
    return name.compare(kPasswordValueName, Qt::CaseInsensitive) == 0 ? kPasswordMask : data;
}

SiteSettingRow SlotRow(const QString& name, const QString& data, int image)
{
    const QString slot = SlotText(name);
    // "43Maximum Workers" gives the tag "43" and, with two characters cut, the label "Maximum
    // Workers". The name must begin with exactly the slot's text for the cut to fit.
    return { ShownText(name, data), name.mid(slot.size()), slot, image };
}

} // namespace

QString SlotText(const QString& valueName)
{
    qint64 slot = 0;
    LeadingInt64(valueName, &slot);
    return QString::number(slot);
}

std::optional<QString> StoredSettingText(int slot, const QString& typed)
{
    const SiteSetting* setting = FindSiteSetting(slot);
    // Slots without a known setting, and kinds other than number and switch, keep the text
    // untouched, blanks included.
    if (!setting || (setting->kind != SettingKind::Number && setting->kind != SettingKind::Switch))
        return typed;
    qint64 n = 0;
    if (!ReadWholeNumber(typed, &n) || n < setting->least || n > setting->most)
        return std::nullopt;
    // Written back from the number, so " 007 " is stored as "7" if 7 is in range.
    return QString::number(n);
}

QString SettingRuleText(int slot)
{
    const SiteSetting* setting = FindSiteSetting(slot);
    if (!setting)
        return QString();
    switch (setting->kind) {
    case SettingKind::Switch:
        return QStringLiteral("takes 0 (off) or 1 (on)");
    case SettingKind::Number:
        // A maximum equal to the general limit is left out of the text.
        if (setting->most == kMostSettingCount)
            return setting->least == 0
                ? QStringLiteral("takes a whole number")
                : QStringLiteral("takes a whole number from %1 on").arg(setting->least);
        return QStringLiteral("takes a whole number from %1 to %2")
            .arg(setting->least)
            .arg(setting->most);
    default:
        return QString();
    }
}

QList<SiteSettingRow> DefaultSiteRows(const RegValueList& defaults)
{
    QList<SiteSettingRow> rows;
    for (const auto& [name, data] : defaults) {
        if (name.isEmpty())
            rows.append({ data, kHostLabel, QString::number(SlotHost), kImageDefaultValue });
        else
            rows.append(SlotRow(name, data, kImageDefaultValue));
    }
    return rows;
}

QList<SiteSettingRow> SiteRows(
    const RegValueList& defaults, const RegValueList& site, QString* host)
{
    QList<SiteSettingRow> rows;
    host->clear();
    for (const auto& [name, defaultData] : defaults) {
        QString data = defaultData;
        bool own = false;
        for (const auto& [siteName, siteData] : site) {
            // Names must match exactly, case included. The loop runs on, so the last of several
            // equal names wins.
            if (siteName == name) {
                data = siteData;
                own = true;
            }
        }
        if (name.isEmpty()) {
            *host = data;
            // The host row keeps its own image whether the value is the site's or the default.
            rows.append({ data, kHostLabel, QString::number(SlotHost), kImageHostRow });
            continue;
        }
        // A name without a leading slot number shows no row.
        if (SlotText(name) == QLatin1String("0"))
            continue;
        rows.append(SlotRow(name, data, own ? kImageSiteValue : kImageDefaultValue));
    }
    return rows;
}
