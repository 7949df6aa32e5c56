/*
 * Builds an icon run's file names from the text of the title folder's listing. Each candidate base
 * name becomes one Variant, which records whether its .png and .dds names occur in that text.
 * iconList() and pictureList() flatten those variants into upload order and keep only the names
 * found.
 */
#include "core/IconPlan.h"

namespace IconPlan {

namespace {

bool present(const QString& listing, const QString& name)
{
    return listing.contains(name);
}

Variant variant(const QString& listing, const QString& base, int number)
{
    return {base, number, present(listing, base + QStringLiteral(".png")),
            present(listing, base + QStringLiteral(".dds"))};
}

} // namespace

int highestVariant(const QString& listing)
{
    // The presence of icon0_21.png sets the range. With it, the numbered variants run from 1 to
    // 41; without it, from 1 to 21.
    return present(listing, QStringLiteral("icon0_21.png")) ? 41 : 21;
}

QVector<Variant> iconVariants(const QString& listing)
{
    QVector<Variant> variants{variant(listing, QStringLiteral("icon0"), 0)};
    const int highest = highestVariant(listing);
    for (int n = 1; n <= highest; ++n)
        variants.append(variant(listing, QStringLiteral("icon0_%1").arg(n, 2, 10, QLatin1Char('0')), n));
    return variants;
}

QVector<Variant> pictures(const QString& listing)
{
    return {variant(listing, QStringLiteral("pic0"), 0), variant(listing, QStringLiteral("pic1"), 0)};
}

QStringList iconList(const QString& listing)
{
    QStringList names;
    for (const Variant& v : iconVariants(listing)) {
        if (v.png)
            names.append(v.base + QStringLiteral(".png"));
        if (v.dds)
            names.append(v.base + QStringLiteral(".dds"));
    }
    return names;
}

QStringList pictureList(const QString& listing)
{
    QStringList names;
    const QVector<Variant> pics = pictures(listing);
    for (const Variant& v : pics) {
        if (v.png)
            names.append(v.base + QStringLiteral(".png"));
    }
    // A second pass is needed because a single loop would interleave the names as pic0.png,
    // pic0.dds, pic1.png, pic1.dds.
    for (const Variant& v : pics) {
        if (v.dds)
            names.append(v.base + QStringLiteral(".dds"));
    }
    return names;
}

} // namespace IconPlan
