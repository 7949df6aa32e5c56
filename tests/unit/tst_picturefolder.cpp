/*
 * Tests PictureFolder::scan and PictureFolder::check against temporary folders laid out from short
 * entry strings. Each scan row builds a tree under one QTemporaryDir, puts link targets in a
 * second one, scans against the three IDs in kConsole, and compares the matched titles, the
 * unmatched entries and the refused files. The last two are sorted first, so only their contents
 * are checked, not their order. Other slots check that a scan stops at kMaxEntries, that scanning
 * a missing folder throws OrvelleError, and that check applies size and format limits to real
 * pictures written with QImage.
 */
#include "core/PictureFolder.h"
#include "platform/OrvelleError.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

// A folder of pictures named by title ID, matched to the console's titles by name, then checked
// as pictures picked by hand are.

namespace {

// The titles every scan matches against; an ID not listed here, such as CUSA99999, ends up in
// unmatched rather than matched.
const QStringList kConsole{QStringLiteral("CUSA00001"), QStringLiteral("CUSA00002"), QStringLiteral("CUSA10001")};

// Lays out `entries` below `root`: "a/b.png" an empty file, "a/" a folder, "link=target" a
// symbolic link, where a target starting with "@" lies in `outside`.
void layOut(const QString& root, const QString& outside, const QStringList& entries)
{
    for (const QString& entry : entries) {
        // The '=' test comes first, so "CUSA10001=@title" makes a link even though the entry has
        // no trailing '/'.
        if (entry.contains(QLatin1Char('='))) {
            const QString link = entry.section(QLatin1Char('='), 0, 0);
            QString target = entry.section(QLatin1Char('='), 1);
            // Example: "CUSA00002.png=@b.png" with outside /tmp/o links root/CUSA00002.png to
            // /tmp/o/b.png; "@gone.png" names a file never made in outside, so that link dangles.
            target = target.startsWith(QLatin1Char('@')) ? outside + QLatin1Char('/') + target.mid(1)
                                                         : root + QLatin1Char('/') + target;
            QVERIFY(QFile::link(target, root + QLatin1Char('/') + link));
            continue;
        }
        const QString path = root + QLatin1Char('/') + entry;
        // A trailing '/' makes only a folder; "CUSA99999/" stays empty.
        if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(path));
            continue;
        }
        // Parents are made first, so one entry such as "CUSA00002/icon0.webp" needs no separate
        // folder entry.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        // Opening for write leaves an empty file; the scan rows need only names, while
        // checkRefusesWhatAPickWould writes real content.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

// "CUSA00001=icon|background" per title, relative to the folder, in the survey's order.
QString matched(const PictureFolder::Survey& survey)
{
    // Paths are made relative to survey.folder so expected strings don't hold the temporary path:
    // /tmp/r/CUSA00002/icon0.webp gives "CUSA00002/icon0.webp".
    const QDir dir(survey.folder);
    QStringList parts;
    // A missing icon or background leaves its side of '|' empty, as in
    // "CUSA10001=|CUSA10001-bg.jpg"; titles keep the survey's order.
    for (const PictureFolder::Title& t : survey.titles)
        parts << t.id + QLatin1Char('=') + (t.icon.isEmpty() ? QString() : dir.relativeFilePath(t.icon)) +
                     QLatin1Char('|') + (t.background.isEmpty() ? QString() : dir.relativeFilePath(t.background));
    return parts.join(QLatin1Char(';'));
}

// Only the file names are gathered; callers check the reasons on their own.
QStringList refusedFiles(const PictureFolder::Survey& survey)
{
    QStringList files;
    for (const PictureFolder::Refusal& r : survey.refused)
        files << r.file;
    return files;
}

// A solid one-colour picture of exactly w by h; QImage::save chooses the format from the file's
// suffix.
void writePicture(const QString& path, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(30, 90, 160));
    QVERIFY(image.save(path));
}

} // namespace

// Runs PictureFolder through data-driven scan rows, a bound on entries, a missing folder and
// check's limits on real pictures.
class TestPictureFolder : public QObject {
    Q_OBJECT
private slots:
    void scan_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("matched");
        QTest::addColumn<QStringList>("unmatched");
        QTest::addColumn<QStringList>("refused");

        // CUSA10001 is laid out before CUSA00001, yet the result follows kConsole's order;
        // "<ID>.<ext>" is the icon, "<ID>-bg.<ext>" the background.
        QTest::newRow("flat icon and background, console order")
            << QStringList{"CUSA10001-bg.jpg", "CUSA00001.png"}
            << "CUSA00001=CUSA00001.png|;CUSA10001=|CUSA10001-bg.jpg" << QStringList{} << QStringList{};
        // Inside an ID folder, icon0 is the icon and pic1 the background; pic0 and any other file
        // are unmatched and reported with the folder prefix.
        QTest::newRow("folder form, other files in it unmatched")
            << QStringList{"CUSA00002/icon0.webp", "CUSA00002/pic1.tiff", "CUSA00002/pic0.png", "CUSA00002/notes.txt"}
            << "CUSA00002=CUSA00002/icon0.webp|CUSA00002/pic1.tiff"
            << QStringList{"CUSA00002/notes.txt", "CUSA00002/pic0.png"} << QStringList{};
        // IDs, the "-bg" suffix, folder file names and extensions match in any case, and paths
        // come back spelled as laid out.
        QTest::newRow("any case of ID and extension")
            << QStringList{"cusa00001.PNG", "Cusa00001-BG.Jpeg", "cusa00002/ICON0.BMP"}
            << "CUSA00001=cusa00001.PNG|Cusa00001-BG.Jpeg;CUSA00002=cusa00002/ICON0.BMP|" << QStringList{}
            << QStringList{};
        // Unknown IDs, non-picture extensions, extra suffixes and double extensions go to
        // unmatched, not refused; an unknown ID folder is reported as "CUSA99999/".
        QTest::newRow("unknown IDs and non-pictures")
            << QStringList{"CUSA99999.png", "CUSA99999/",           "CUSA00001.txt", "CUSA00001.png.bak",
                           "readme.md",     "CUSA00001-bg-old.png", "CUSA00001.png"}
            << "CUSA00001=CUSA00001.png|" << QStringList{"CUSA00001-bg-old.png", "CUSA00001.png.bak", "CUSA00001.txt",
                                                         "CUSA99999.png",        "CUSA99999/",        "readme.md"}
            << QStringList{};
        // At the top level the folder "CUSA00001" sorts before "CUSA00001.png" because it is a
        // prefix of it, so the folder's icon0.png wins; "CUSA00002.jpg" sorts before ".png", so
        // the .jpg is used.
        QTest::newRow("a second picture for one title is refused, the first in name order used")
            << QStringList{"CUSA00002.png", "CUSA00002.jpg",       "CUSA00002-bg.png",
                           "CUSA00001.png", "CUSA00001/icon0.png", "CUSA00001/pic1.png"}
            << "CUSA00001=CUSA00001/icon0.png|CUSA00001/pic1.png;CUSA00002=CUSA00002.jpg|CUSA00002-bg.png"
            << QStringList{} << QStringList{"CUSA00001.png", "CUSA00002.png"};
        // The link to shared/a.png stays inside the folder and is used, while shared/ itself is
        // unmatched; links to b.png, to the title folder and the dangling one all point outside
        // and are refused.
        QTest::newRow("links within the folder are followed, links out of it are refused")
            << QStringList{"shared/a.png", "CUSA00001.png=shared/a.png", "CUSA00002.png=@b.png", "CUSA10001=@title",
                           "CUSA10001-bg.png=@gone.png"}
            << "CUSA00001=CUSA00001.png|" << QStringList{"shared/"}
            << QStringList{"CUSA00002.png", "CUSA10001-bg.png", "CUSA10001/"};
    }

    void scan()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, matched);
        QFETCH(QStringList, unmatched);
        QFETCH(QStringList, refused);
        // outside holds the targets of '@' links; it is laid out with an empty outside argument
        // because its own entries have no '@'.
        QTemporaryDir root, outside;
        layOut(outside.path(), QString(), {QStringLiteral("b.png"), QStringLiteral("title/icon0.png")});
        layOut(root.path(), outside.path(), entries);

        // ::matched names the helper, since the fetched QString matched hides it inside this slot.
        const PictureFolder::Survey survey = PictureFolder::scan(root.path(), kConsole);
        QCOMPARE(::matched(survey), matched);
        QStringList gotUnmatched = survey.unmatched;
        gotUnmatched.sort();
        unmatched.sort();
        QCOMPARE(gotUnmatched, unmatched);
        QStringList gotRefused = refusedFiles(survey);
        gotRefused.sort();
        refused.sort();
        QCOMPARE(gotRefused, refused);
        // Every row stays far below kMaxEntries, so no scan may report truncation.
        QVERIFY(!survey.truncated);
        for (const PictureFolder::Refusal& r : survey.refused)
            QVERIFY2(!r.reason.isEmpty(), qPrintable(r.file));
    }

    // One more file than kMaxEntries, none matching: the scan stops after kMaxEntries entries,
    // flags truncated, and unmatched holds exactly that many.
    void scanStopsAtItsBound()
    {
        QTemporaryDir root;
        for (int i = 0; i <= PictureFolder::kMaxEntries; ++i) {
            QFile file(root.filePath(QStringLiteral("x%1.txt").arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const PictureFolder::Survey survey = PictureFolder::scan(root.path(), kConsole);
        QVERIFY(survey.truncated);
        QCOMPARE(survey.unmatched.size(), PictureFolder::kMaxEntries);
    }

    void scanOfNoFolderFails()
    {
        QTemporaryDir root;
        // A folder that doesn't exist throws rather than giving an empty survey.
        QVERIFY_EXCEPTION_THROWN(PictureFolder::scan(root.filePath(QStringLiteral("none")), kConsole), OrvelleError);
    }

    // The limits of a hand-picked icon and background, and a file that is no picture.
    void checkRefusesWhatAPickWould()
    {
        // Limits traced: icon 600x512 is kept and 512x511 refused; background 1920x1080 is kept
        // and 1919x1080 refused.
        QTemporaryDir root;
        writePicture(root.filePath(QStringLiteral("CUSA00001.png")), 600, 512);
        writePicture(root.filePath(QStringLiteral("CUSA00001-bg.png")), 1919, 1080);
        writePicture(root.filePath(QStringLiteral("CUSA00002.png")), 512, 511);
        writePicture(root.filePath(QStringLiteral("CUSA00002-bg.png")), 1920, 1080);
        // A .png name holding text passes the scan by name; only check reads the content and
        // refuses it.
        QFile text(root.filePath(QStringLiteral("CUSA10001.png")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture at all");
        text.close();

        PictureFolder::Survey survey = PictureFolder::scan(root.path(), kConsole);
        // check works on the survey in place: refused pictures leave their titles, CUSA10001 drops
        // out entirely, and sizes are filled in for what stays.
        PictureFolder::check(survey);
        QCOMPARE(matched(survey), QStringLiteral("CUSA00001=CUSA00001.png|;CUSA00002=|CUSA00002-bg.png"));
        // at(0) is CUSA00001 and at(1) is CUSA00002, since CUSA10001 no longer has a title.
        QCOMPARE(survey.titles.at(0).iconSize, QSize(600, 512));
        QCOMPARE(survey.titles.at(1).backgroundSize, QSize(1920, 1080));
        QStringList got;
        for (const PictureFolder::Refusal& r : survey.refused)
            got << r.file + QStringLiteral(": ") + r.reason;
        // Sorting gives the order CUSA00001-bg.png, CUSA00002.png, CUSA10001.png, whatever order
        // check refused them in.
        got.sort();
        QCOMPARE(got.size(), 3);
        QVERIFY2(got.at(0).startsWith(QLatin1String("CUSA00001-bg.png: the picture is 1919x1080")),
                 qPrintable(got.at(0)));
        QVERIFY2(got.at(1).startsWith(QLatin1String("CUSA00002.png: the icon is 512x511")), qPrintable(got.at(1)));
        QVERIFY2(got.at(2).startsWith(QLatin1String("CUSA10001.png: ")) &&
                     got.at(2).contains(QLatin1String("not a PNG")),
                 qPrintable(got.at(2)));
    }
};

// A QCoreApplication is enough here; the QImage writes need no GUI application.
QTEST_GUILESS_MAIN(TestPictureFolder)
#include "tst_picturefolder.moc"
