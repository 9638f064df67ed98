#include "ftppanel/SiteSettingRules.h"

#include <cmath>

#include "platform/helpers/LeadingNumber.h"

namespace {

// The whole part of the number's absolute value, as decimal text.
QString WholeNumberText(const QString& typed)
{
    const double whole = std::floor(std::fabs(LeadingNumber(typed)));
    // Beyond what a slot can mean, but kept as a finite whole number.
    if (!std::isfinite(whole) || whole > 2147483647.0)
        return QStringLiteral("2147483647");
    return QString::number(qint64(whole));
}

QString ShownText(const QString& name, const QString& data)
{
    return name.compare(kPasswordValueName, Qt::CaseInsensitive) == 0 ? kPasswordMask : data;
}

SiteSettingRow SlotRow(const QString& name, const QString& data, int image)
{
    const QString slot = SlotText(name);
    return { ShownText(name, data), name.mid(slot.size()), slot, image };
}

} // namespace

QString SlotText(const QString& valueName)
{
    qint64 slot = 0;
    LeadingInt64(valueName, &slot);
    return QString::number(slot);
}

QString StoredSettingText(int slot, const QString& typed)
{
    switch (slot) {
    case 40:
    case 41:
    case 42:
    case 45:
    case 46:
    case 81:
        return WholeNumberText(typed);
    case 44:
    case 94:
        return LeadingNumber(typed) == 0 ? QStringLiteral("0") : QStringLiteral("1");
    case 43: {
        const QString workers = WholeNumberText(typed);
        return workers.toLongLong() > 6 ? QStringLiteral("6") : workers;
    }
    default:
        return typed;
    }
}

QString SettingRuleText(int slot)
{
    switch (slot) {
    case 40:
    case 41:
    case 42:
    case 45:
    case 46:
    case 81:
        return QStringLiteral("takes a whole number");
    case 44:
    case 94:
        return QStringLiteral("takes 0 (off) or 1 (on)");
    case 43:
        return QStringLiteral("takes a whole number from 0 to 6");
    default:
        return QString();
    }
}

QList<SiteSettingRow> DefaultSiteRows(const RegValueList& defaults)
{
    QList<SiteSettingRow> rows;
    for (const auto& [name, data] : defaults) {
        if (name.isEmpty())
            rows.append({ data, kHostLabel, QString::number(kHostSlot), kImageDefaultValue });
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
            if (siteName == name) {
                data = siteData;
                own = true;
            }
        }
        if (name.isEmpty()) {
            *host = data;
            rows.append({ data, kHostLabel, QString::number(kHostSlot), kImageHostRow });
            continue;
        }
        // A name without a leading slot number shows no row.
        if (SlotText(name) == QLatin1String("0"))
            continue;
        rows.append(SlotRow(name, data, own ? kImageSiteValue : kImageDefaultValue));
    }
    return rows;
}
