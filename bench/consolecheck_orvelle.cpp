// What the console check (Originals::checkConsole) adds to a later run, and what the record costs
// locally: against the console emulation, for an icon run of a title (the run's own listing given,
// as the icon run has one) and an avatar run of an account (the check makes its own LIST).
//
//     bench_consolecheck PORT ROOT [REPEATS]
//
// ROOT is the emulation's console tree: what the console holds is taken as what Orvelle last sent,
// so every check must find it matching. Prints one RESULT line of medians.

#include "core/IconPlan.h"
#include "core/Originals.h"
#include "platform/FtpClient.h"
#include "platform/OrvelleError.h"
#include "support/TestDataDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double medianUs(int repeats, const std::function<void()>& step)
{
    std::vector<double> us;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer clock;
        clock.start();
        step();
        us.push_back(clock.nsecsElapsed() / 1e3);
    }
    std::nth_element(us.begin(), us.begin() + us.size() / 2, us.end());
    return us[us.size() / 2];
}

struct Figures {
    double checkUs = 0;    // the check, as a later run makes it
    double noteSentUs = 0; // one noteSent of one file, record written
    double noteAllUs = 0;  // one noteSent of every file of the run
    double keepUs = 0;     // keep() on a later run: nothing to download, every name marked
    int files = 0;
};

Figures measure(FtpClient& ftp, const QString& root, const QString& folder, const QString& id, bool iconRun,
                int repeats)
{
    ftp.cwd(QLatin1Char('/') + folder);
    const QStringList listing = ftp.list(QStringLiteral("LIST"));
    QStringList names;
    if (iconRun) {
        const QString text = listing.join(QString());
        names = IconPlan::iconList(text) + IconPlan::pictureList(text);
    } else {
        names = QStringList{"avatar.png", "avatar64.dds", "avatar128.dds", "avatar260.dds", "avatar440.dds"};
    }
    Originals::prepareRun(ftp, id, names, listing);
    Figures f;
    f.files = names.size();
    QMap<QString, Originals::Content> sent;
    for (const QString& name : names)
        sent.insert(name, Originals::Content::ofFile(root + QLatin1Char('/') + folder + QLatin1Char('/') + name));
    int next = 0;
    f.noteSentUs = medianUs(repeats, [&] {
        const QString& name = names.at(next++ % names.size());
        Originals::noteSent(id, {{name, sent.value(name)}});
    });
    f.noteAllUs = medianUs(repeats, [&] { Originals::noteSent(id, sent); });
    f.checkUs = medianUs(repeats, [&] {
        const Originals::Check c =
            Originals::checkConsole(ftp, id, iconRun ? std::optional<QStringList>(listing) : std::nullopt);
        if (c != Originals::Check::Matches)
            throw OrvelleError(QStringLiteral("the check of %1 found no match").arg(id));
    });
    f.keepUs = medianUs(repeats, [&] {
        if (!Originals::keep(ftp, id, names).isEmpty())
            throw OrvelleError(QStringLiteral("a later run of %1 downloaded an original").arg(id));
    });
    return f;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: bench_consolecheck PORT ROOT [REPEATS]\n");
        return 2;
    }
    TestDataDir data;
    if (!data.isValid()) {
        std::fprintf(stderr, "bench_consolecheck: can't lay out a working folder\n");
        return 2;
    }
    const int repeats = qMax(1, args.value(2, QStringLiteral("21")).toInt());
    try {
        FtpClient ftp;
        ftp.open(QStringLiteral("127.0.0.1"), args.at(0));
        const Figures icon = measure(ftp, args.at(1), QStringLiteral("user/appmeta/CUSA00001"),
                                     QStringLiteral("CUSA00001"), true, repeats);
        const Figures avatar = measure(ftp, args.at(1), QStringLiteral("system_data/priv/cache/profile/0x10000001"),
                                       QStringLiteral("0x10000001"), false, repeats);
        std::printf("RESULT icon_check_ms=%.3f icon_files=%d icon_note_sent_us=%.1f icon_note_all_us=%.1f "
                    "icon_keep_us=%.1f avatar_check_ms=%.3f avatar_files=%d avatar_note_sent_us=%.1f "
                    "avatar_note_all_us=%.1f avatar_keep_us=%.1f\n",
                    icon.checkUs / 1e3, icon.files, icon.noteSentUs, icon.noteAllUs, icon.keepUs, avatar.checkUs / 1e3,
                    avatar.files, avatar.noteSentUs, avatar.noteAllUs, avatar.keepUs);
    } catch (const OrvelleError& e) {
        std::fprintf(stderr, "bench_consolecheck: %s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
