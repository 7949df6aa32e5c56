#include "platform/ImageLib.h"
#include "platform/OrvelleError.h"
#include "platform/png2dds.h"
#include "support/HostilePictures.h"

#include <Magick++.h>
#include <QImage>
#include <QtTest>

// ImageMagick reads its policy once per process, so these policies need a process of their own.
// The user's policy.xml here (read after the system's, so it has the last word among the files)
// lets every coder and delegate through but DDS: what keeps Orvelle safe must not be a policy file.
class TestImageLibPolicy : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath("config/ImageMagick"));
        QFile policy(m_dir.filePath("config/ImageMagick/policy.xml"));
        QVERIFY(policy.open(QIODevice::WriteOnly));
        policy.write("<policymap>\n"
                     "  <policy domain=\"coder\" rights=\"read|write\" pattern=\"*\" />\n"
                     "  <policy domain=\"delegate\" rights=\"execute\" pattern=\"*\" />\n"
                     "  <policy domain=\"path\" rights=\"read|write\" pattern=\"*\" />\n"
                     "  <policy domain=\"coder\" rights=\"none\" pattern=\"DDS\" />\n"
                     "</policymap>\n");
        policy.close();
        // ImageMagick reads it when it starts.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath("config")));
        Magick::InitializeMagick(nullptr);
        using namespace MagickCore;
        QVERIFY(IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, "SVG"));
        QVERIFY(IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, "PS")); // over Debian's own policy
        QVERIFY(!IsRightsAuthorized(CoderPolicyDomain, WritePolicyRights, "DDS"));
    }

    void forbiddenDdsFailsTheBinding()
    {
        try {
            ImageLib::loadBinding();
            QFAIL("DDS is forbidden, the binding must not load");
        } catch (const OrvelleError& e) {
            QVERIFY2(e.text().contains(QLatin1String("DDS")), qPrintable(e.text()));
        }
        QVERIFY(!ImageLib::ddsWriterPresent());
    }

    void png2ddsCarriesImageMagicksReason()
    {
        const QString png = m_dir.filePath("in.png");
        const QString dds = m_dir.filePath("out.dds");
        QImage blue(8, 8, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        QVERIFY(blue.save(png, "PNG"));
        QCOMPARE(ImageLib::size(png), QSize(8, 8));
        try {
            png2dds(png, dds);
            QFAIL("DDS is forbidden, the conversion must fail");
        } catch (const OrvelleError& e) {
            QVERIFY2(e.text().contains(dds), qPrintable(e.text()));
            QVERIFY2(e.text().contains(QLatin1String("security policy")), qPrintable(e.text()));
        }
    }

    // Once the image module has started ImageMagick, only the coders Orvelle reads and writes are
    // left, never with more rights than the policy files gave them.
    void onlyTheRasterCodersAreLeft()
    {
        ImageLib::ddsWriterPresent(); // starts ImageMagick in the module
        using namespace MagickCore;
        for (const char* coder : {"SVG", "MSVG", "MVG", "MSL", "TEXT", "TXT", "LABEL", "CAPTION", "URL", "HTTP",
                                  "HTTPS", "FTP", "EPHEMERAL", "PS", "PDF", "EPS", "INLINE", "XC"}) {
            QVERIFY2(!IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, coder), coder);
            QVERIFY2(!IsRightsAuthorized(CoderPolicyDomain, WritePolicyRights, coder), coder);
        }
        QVERIFY(!IsRightsAuthorized(DelegatePolicyDomain, ExecutePolicyRights, "svg:decode"));
        QVERIFY(!IsRightsAuthorized(DelegatePolicyDomain, ExecutePolicyRights, "ps:alpha"));
        QVERIFY(!IsRightsAuthorized(PathPolicyDomain, ReadPolicyRights, "@/etc/passwd"));
        for (const char* coder : {"PNG", "JPEG", "BMP", "GIF", "WEBP", "TIFF", "ICO"}) {
            QVERIFY2(IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, coder), coder);
            QVERIFY2(IsRightsAuthorized(CoderPolicyDomain, WritePolicyRights, coder), coder);
        }
        QVERIFY(!IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, "DDS"));
        QVERIFY(!IsRightsAuthorized(CoderPolicyDomain, WritePolicyRights, "DDS"));
    }

    // Even a caller that names the coder outright gets nothing from ImageMagick, and the local
    // file stays unopened. Under the policy above, ImageMagick left to itself opens it through the
    // SVG, MVG, text:, label:, url:, ephemeral: and @ rows.
    void namedDangerousCoderReadsNothing_data()
    {
        QTest::addColumn<QString>("form"); // "<coder>:<file>"; @HOSTILE@ is the hostile picture of that name
        QTest::addColumn<QString>("hostile");
        QTest::newRow("svg") << "svg:@HOSTILE@"
                             << "local.svg";
        QTest::newRow("msvg") << "msvg:@HOSTILE@"
                              << "local.svg";
        QTest::newRow("svg with a URL") << "svg:@HOSTILE@"
                                        << "external.svg";
        QTest::newRow("mvg") << "mvg:@HOSTILE@"
                             << "draw.mvg";
        QTest::newRow("msl") << "msl:@HOSTILE@"
                             << "script.msl";
        QTest::newRow("txt") << "txt:@HOSTILE@"
                             << "pixels.txt";
        QTest::newRow("ps") << "ps:@HOSTILE@"
                            << "read.ps";
        QTest::newRow("text") << "text:@SECRET@" << QString();
        QTest::newRow("label") << "label:@@SECRET@" << QString();
        QTest::newRow("ephemeral") << "ephemeral:@SECRET@" << QString();
        QTest::newRow("url") << "url:@SECRET_URL@" << QString();
        QTest::newRow("a list of files") << "@@SECRET@" << QString();
    }
    void namedDangerousCoderReadsNothing()
    {
        QFETCH(QString, form);
        QFETCH(QString, hostile);
        ImageLib::ddsWriterPresent(); // starts ImageMagick in the module
        WatchedSecret secret;
        QVERIFY(secret.isWatching());
        for (const HostilePicture& p : hostilePictures()) {
            if (p.name == hostile) {
                QFile file(m_dir.filePath(p.name));
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write(secret.aim(p.bytes)) > 0);
            }
        }
        form.replace("@HOSTILE@", m_dir.filePath(hostile));
        const QString aimed = QString::fromLocal8Bit(secret.aim(form.toLocal8Bit()));
        try {
            Magick::Image image;
            image.read(aimed.toStdString());
            QFAIL(qPrintable("ImageMagick read " + aimed));
        } catch (const Magick::Exception&) {
            // Refused by the policy, or (ephemeral:, url:) not taken for a coder at all.
        }
        QVERIFY(!secret.wasOpened());
        QVERIFY(QFile::exists(secret.path()));
    }
};

QTEST_GUILESS_MAIN(TestImageLibPolicy)
#include "tst_imagelib_policy.moc"
