// The icon editor's panels with very large pictures: browsing titles whose cached icons are SIDE
// pixels square, then picking an icon of that size. Prints, per step, the time the GUI thread
// spent in the handler and the time until the panel drew the picture, the GUI thread's longest
// stall over the whole browse, and the peak resident memory (VmHWM). For comparison it first
// times what a picture style sheet costs: the same file drawn once by Qt on the GUI thread.
// Usage: bench_panels PORT [SIDE] [TITLES] (PORT is unused: the console is never reached; the
// fetch of a background fails at once on a closed port).

#include "BenchSupport.h"

#include "core/PictureStyle.h"
#include "gui/ChangeIconWindow.h"
#include "gui/FilePicker.h"
#include "gui/PanelPicture.h"

#include <QDir>
#include <QGraphicsView>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QPushButton>

namespace {

double ms(qint64 ns)
{
    return ns / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    // The picture is drawn by a child process, so its full-size QImage is not in this one's peak.
    if (argc == 4 && std::strcmp(argv[1], "make") == 0) {
        QImage image(std::atoi(argv[3]), std::atoi(argv[3]), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb(x * 255 / image.width(), y * 255 / image.height(), (x ^ y) & 0xff);
        }
        return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
    }
    Bench::Program program(argc, argv, "PORT [SIDE] [TITLES]", 1, 3);
    if (!program.ready())
        return 2;
    const int side = program.args().value(1, QStringLiteral("8192")).toInt();
    const int titles = program.args().value(2, QStringLiteral("4")).toInt();
    const QString cache = QDir::currentPath() + QStringLiteral("/Data/prxUserMeta/Tarnhold/metadata/");
    const QString big = QDir::currentPath() + QStringLiteral("/big.png");
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("make"), big, QString::number(side)}) != 0) {
        std::fprintf(stderr, "can't draw the picture\n");
        return 1;
    }
    QMap<QString, QString> games;
    for (int i = 1; i <= titles; ++i) {
        const QString id = QStringLiteral("CUSA%1").arg(i, 5, 10, QLatin1Char('0'));
        QFile::copy(big, cache + id + QStringLiteral(".png"));
        games.insert(id, QStringLiteral("Title %1").arg(i));
    }
    std::printf("picture: %dx%d PNG, %lld bytes; %d titles\n", side, side, QFileInfo(big).size(), titles);

    QWidget window;
    auto* ui = new Ui_ChangeIconWindow(&window);
    ui->setupUi(&window, QStringLiteral("127.0.0.1"), QStringLiteral("1"), games, QStringLiteral("DejaVu Sans"),
                QDir::currentPath(), QDir::currentPath(), QStringLiteral("False"), {}, 1920, 1080);
    window.show();
    Bench::settle(&window);
    const long startKib = Bench::statusKib("VmHWM");

    QElapsedTimer clock;
    // Each step: the handler on the GUI thread, then the event loop until the panel drew.
    auto step = [&](const char* what, auto action) {
        bool drawn = false;
        const auto c = QObject::connect(ui->iconPanel, &PanelPicture::shown, [&] { drawn = true; });
        clock.start();
        action();
        const qint64 handler = clock.nsecsElapsed();
        const qint64 stall = Bench::runUntil([&] { return drawn; });
        const qint64 total = clock.nsecsElapsed();
        QObject::disconnect(c);
        std::printf("%-24s handler %8.1f ms   drawn after %8.1f ms   longest stall %8.1f ms\n", what, ms(handler),
                    ms(total), ms(std::max(stall, handler)));
        return std::max(stall, handler);
    };
    qint64 worst = step("first title", [] {});
    for (int i = 1; i < titles; ++i)
        worst = std::max(worst, step("Next", [&] { ui->Next(); }));
    for (int i = 1; i < titles; ++i)
        worst = std::max(worst, step("Prev (cached)", [&] { ui->Prev(); }));
    FilePicker::setNextAnswer(big);
    worst = std::max(worst, step("pick the icon", [&] { ui->ChangeIcon_btn->click(); }));
    std::printf("panels: longest GUI stall %.1f ms; VmHWM %ld MiB (%ld MiB once the window was shown)\n", ms(worst),
                Bench::statusKib("VmHWM") / 1024, startKib / 1024);

    // What a style sheet's picture costs: Qt decodes the whole file on the GUI thread to paint it.
    QGraphicsView view;
    view.resize(ui->Icon->size());
    clock.start();
    view.setStyleSheet(PictureStyle::borderImage(big));
    view.grab();
    std::printf("style sheet picture, one paint: %.1f ms on the GUI thread; VmHWM then %ld MiB\n",
                ms(clock.nsecsElapsed()), Bench::statusKib("VmHWM") / 1024);
    return 0;
}
