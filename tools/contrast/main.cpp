// orvelle-contrast SCREENSHOT X,Y,W,H [X,Y,W,H ...] [--min RATIO]
// Prints, for each region of the screenshot, its background and foreground colours and their WCAG
// contrast ratio; with --min, exits 1 when any region falls below it.
#include "Contrast.h"

#include <QCoreApplication>
#include <QImage>
#include <QStringList>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    double minimum = 0;
    const int at = args.indexOf(QStringLiteral("--min"));
    if (at >= 0 && at + 1 < args.size()) {
        minimum = args.at(at + 1).toDouble();
        args.removeAt(at);
        args.removeAt(at);
    }
    if (args.size() < 2) {
        err << "usage: orvelle-contrast SCREENSHOT X,Y,W,H [X,Y,W,H ...] [--min RATIO]\n";
        return 2;
    }
    const QImage image(args.takeFirst());
    if (image.isNull()) {
        err << "can't read the screenshot\n";
        return 2;
    }
    bool below = false;
    for (const QString& region : args) {
        const QStringList n = region.split(QLatin1Char(','));
        if (n.size() != 4) {
            err << "a region is X,Y,W,H: " << region << "\n";
            return 2;
        }
        const QRect rect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
        const Contrast::Measure m = Contrast::measure(image, rect);
        out << region << "  " << m.foreground.name() << " on " << m.background.name() << "  "
            << QString::number(m.ratio, 'f', 2) << ":1\n";
        below = below || m.ratio < minimum;
    }
    return below ? 1 : 0;
}
