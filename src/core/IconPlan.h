#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// Which icon and picture files an icon run makes and sends, from the listing of the title folder:
// only names that the folder already holds (a plain substring test on the listing text).
namespace IconPlan {

struct Variant {
    QString base; // "icon0", "icon0_01" ... "icon0_41", "pic0", "pic1"
    int number;   // 0 for icon0 and the pictures
    bool png;     // the .png name is present
    bool dds;     // the .dds name is present
};

// icon0 and the numbered variants up to 21, or up to 41 when icon0_21.png is present.
QVector<Variant> iconVariants(const QString& listing);
int highestVariant(const QString& listing);
// pic0 and pic1.
QVector<Variant> pictures(const QString& listing);

// Upload order: icon0.png, icon0.dds, then per variant number its .png and .dds; pictures:
// pic0.png, pic1.png, pic0.dds, pic1.dds. The run leaves out a later variant it failed to make.
QStringList iconList(const QString& listing);
QStringList pictureList(const QString& listing);

} // namespace IconPlan
