#include "Confirm/png2dds.h"
#include "platform/ImageLib.h"
#include "platform/OrvelleError.h"

#include <Magick++.h>
#include <QtTest>

// ImageMagick reads its policy once per process, so a policy that forbids DDS needs a process of its own.
class TestImageLibPolicy : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QFile policy(m_dir.filePath("policy.xml"));
        QVERIFY(policy.open(QIODevice::WriteOnly));
        policy.write("<policymap>\n  <policy domain=\"coder\" rights=\"none\" pattern=\"DDS\" />\n</policymap>\n");
        policy.close();
        // ImageMagick reads it when it starts.
        qputenv("MAGICK_CONFIGURE_PATH", QFile::encodeName(m_dir.path()));
        // The fixture below is made with Magick++ directly; starting twice is harmless.
        Magick::InitializeMagick(nullptr);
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
        Magick::Image(Magick::Geometry(8, 8), Magick::Color("blue")).write(QString("png:" + png).toStdString());
        QCOMPARE(ImageLib::size(png), QSize(8, 8));
        try {
            png2dds(png, dds);
            QFAIL("DDS is forbidden, the conversion must fail");
        } catch (const OrvelleError& e) {
            QVERIFY2(e.text().contains(dds), qPrintable(e.text()));
            QVERIFY2(e.text().contains(QLatin1String("security policy")), qPrintable(e.text()));
        }
    }
};

QTEST_GUILESS_MAIN(TestImageLibPolicy)
#include "tst_imagelib_policy.moc"
