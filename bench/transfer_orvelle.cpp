// The cost of one transfer on a control connection that is already logged in: COUNT listings of
// FOLDER, then COUNT downloads of FILE in it, each with the TYPE and PASV that FtpClient sends
// before it, as caching sends them.
//   bench_transfer_orvelle PORT FOLDER FILE COUNT
// Prints one line "RESULT list_ms=... retr_ms=...": the median of each kind, in ms per transfer.

#include "platform/FtpClient.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    // FtpClient finds its network module beside the program first, so the application object comes first.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int count = args.value(3).toInt();
    if (args.size() != 4 || count < 1) {
        std::fprintf(stderr, "usage: bench_transfer_orvelle PORT FOLDER FILE COUNT\n");
        return 2;
    }
    std::vector<double> lists, retrs;
    try {
        FtpClient ftp;
        ftp.open(QStringLiteral("127.0.0.1"), args.at(0));
        ftp.cwd(args.at(1));
        QElapsedTimer clock;
        for (int i = 0; i < count; ++i) {
            clock.start();
            if (ftp.list(QStringLiteral("LIST")).isEmpty())
                throw OrvelleError(QStringLiteral("the listing is empty"));
            lists.push_back(clock.nsecsElapsed() / 1e6);
        }
        for (int i = 0; i < count; ++i) {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            clock.start();
            ftp.retrieve(args.at(2), out);
            retrs.push_back(clock.nsecsElapsed() / 1e6);
            if (out.data().isEmpty())
                throw OrvelleError(QStringLiteral("%1 came empty").arg(args.at(2)));
        }
    } catch (const OrvelleError& e) {
        std::fprintf(stderr, "bench_transfer_orvelle: %s\n", qPrintable(e.text()));
        return 1;
    }
    std::printf("RESULT list_ms=%.3f retr_ms=%.3f\n", median(lists), median(retrs));
    return 0;
}
