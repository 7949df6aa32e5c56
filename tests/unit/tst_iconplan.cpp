/*
 * Checks IconPlan::iconList and pictureList on listing text made of ls-style lines joined without
 * separators. The rows fix which names are wanted and in what order: icon0 before its numbered
 * variants, each PNG before its DDS, pic0 before pic1, and PNGs before DDS files. Matching is
 * case-sensitive and also finds a wanted name inside a longer one. Numbers above 21 count only
 * when icon0_21.png is present.
 */
#include "core/IconPlan.h"

#include <QtTest>

namespace {

// A listing text as the run reads it back: the lines joined without separator.
QString listing(const QStringList& names)
{
    QString text;
    for (const QString& name : names)
        text += QStringLiteral("-rw-rw-rw- 1 ps4 ps4 1024 Dec 06 14:03 ") + name;
    return text;
}

QStringList numbered(int from, int to, const QString& ext)
{
    QStringList names;
    // Two-digit numbers: 5 gives icon0_05.png.
    for (int n = from; n <= to; ++n)
        names.append(QStringLiteral("icon0_%1.%2").arg(n, 2, 10, QLatin1Char('0')).arg(ext));
    return names;
}

QStringList interleaved(int from, int to)
{
    QStringList names;
    for (int n = from; n <= to; ++n) {
        // For each number the PNG comes before the DDS, the order iconList is expected to return.
        names.append(numbered(n, n, QStringLiteral("png")));
        names.append(numbered(n, n, QStringLiteral("dds")));
    }
    return names;
}

} // namespace

class TestIconPlan : public QObject {
    Q_OBJECT
private slots:
    void lists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("icons");
        QTest::addColumn<QStringList>("pictures");
        QTest::newRow("icon0 only") << listing({"icon0.png", "pronunciation.xml"}) << QStringList{"icon0.png"}
                                    << QStringList();
        QTest::newRow("nothing wanted") << listing({"param.sfo"}) << QStringList() << QStringList();
        QTest::newRow("every variant with icon0_21.png: up to 41")
            << listing(QStringList{"pic1.dds", "icon0.dds", "icon0.png", "pic0.png", "pic1.png", "pic0.dds"} +
                       numbered(1, 41, "png") + numbered(1, 41, "dds"))
            << QStringList{"icon0.png", "icon0.dds"} + interleaved(1, 41)
            << QStringList{"pic0.png", "pic1.png", "pic0.dds", "pic1.dds"};
        // The PNGs from icon0_22 to icon0_41 are in the listing but dropped; icon0_21.dds alone
        // doesn't open them.
        QTest::newRow("without icon0_21.png numbers above 21 are not looked for")
            << listing(numbered(1, 20, "png") + numbered(22, 41, "png") + numbered(21, 21, "dds"))
            << numbered(1, 20, "png") + numbered(21, 21, "dds") << QStringList();
        QTest::newRow("DDS without PNG") << listing({"icon0_05.dds", "pic1.dds"}) << QStringList{"icon0_05.dds"}
                                         << QStringList{"pic1.dds"};
        QTest::newRow("a longer name holding a wanted name counts")
            << listing({"backup_icon0.png.old", "mypic0.png"}) << QStringList{"icon0.png"} << QStringList{"pic0.png"};
        QTest::newRow("case matters") << listing({"ICON0.PNG", "Pic0.png"}) << QStringList() << QStringList();
    }
    void lists()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, icons);
        QFETCH(QStringList, pictures);
        QCOMPARE(IconPlan::iconList(text), icons);
        QCOMPARE(IconPlan::pictureList(text), pictures);
    }
};

QTEST_GUILESS_MAIN(TestIconPlan)
#include "tst_iconplan.moc"
