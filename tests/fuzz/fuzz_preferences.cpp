// Any file in the place of pref.ini through both readers, which report instead of failing, and
// preferences made of the input through a save and a read, which give them back.
#include "FuzzSupport.h"

#include "core/Preferences.h"
#include "platform/OrvelleError.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pref.ini"));
    const QByteArray bytes = fuzzBytes(data, size);
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    const Preferences all = PreferencesFile::readAll(path);
    Preferences three = Preferences::defaults();
    // Both take the lines in order: when the three-field read got its fields, the full read did too.
    if (PreferencesFile::readThree(path, three).isEmpty()) {
        FUZZ_CHECK(all.userFont == three.userFont);
        FUZZ_CHECK(all.userIPath == three.userIPath);
        FUZZ_CHECK(all.userDPath == three.userDPath);
    }

    // Six values cut from the input, without line breaks (the options dialog's fields hold none).
    QStringList values = QString::fromUtf8(bytes.constData(), bytes.size()).split(QChar(0));
    while (values.size() < 6)
        values.append(QString());
    for (QString& v : values) {
        v.remove(QLatin1Char('\r'));
        v.remove(QLatin1Char('\n'));
    }
    const Preferences written{values[0], values[1], values[2], values[3], values[4], values[5]};
    try {
        PreferencesFile::write(path, written);
    } catch (const OrvelleError&) {
        return 0; // a value the platform's encoding can't hold
    }
    Preferences expected = written;
    expected.userHB = expected.userHB.trimmed();
    FUZZ_CHECK(PreferencesFile::readAll(path) == expected);
    return 0;
}
