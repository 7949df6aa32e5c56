/*
 * Converts between QString and the bytes of the application's text files through one codec chosen
 * per platform. The strict functions throw on any character the codec can't map; the lossy one
 * lets the codec substitute.
 */
#include "platform/PlatformText.h"

#include "platform/OrvelleError.h"

#include <QTextCodec>

namespace {

QTextCodec* codec()
{
#ifdef Q_OS_WIN
    return QTextCodec::codecForLocale();
#else
    // Not the locale's codec: a C locale would make it ASCII, and Linux file content is UTF-8.
    return QTextCodec::codecForName("UTF-8");
#endif
}

} // namespace

namespace PlatformText {

QByteArray lineEnd()
{
#ifdef Q_OS_WIN
    return QByteArrayLiteral("\r\n");
#else
    return QByteArrayLiteral("\n");
#endif
}

QByteArray encodeLossy(const QString& text)
{
    return codec()->fromUnicode(text);
}

QByteArray encodeStrict(const QString& text)
{
    // IgnoreHeader keeps the codec from writing a byte-order mark into the bytes.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QByteArray bytes = codec()->fromUnicode(text.constData(), text.size(), &state);
    // remainingChars counts an incomplete sequence left at the end, such as a lone high surrogate
    // closing the text; invalidChars counts characters the codec couldn't map.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        throw OrvelleError(QStringLiteral("The text holds characters that the %1 encoding can't represent")
                               .arg(QString::fromLatin1(codec()->name())));
    return bytes;
}

QString decodeStrict(const QByteArray& bytes)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = codec()->toUnicode(bytes.constData(), bytes.size(), &state);
    // Here remainingChars catches bytes cut off in the middle of a multi-byte sequence at the end
    // of the input.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        throw OrvelleError(QStringLiteral("The file is not valid %1 text").arg(QString::fromLatin1(codec()->name())));
    return text;
}

} // namespace PlatformText
