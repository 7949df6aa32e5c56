/*
 * Asks the operating system to acknowledge received TCP data at once. On Windows an
 * acknowledgement frequency is set once per socket; on Linux TCP_QUICKACK is set on enable and set
 * again on every renew. Other systems do nothing, and every system call's result is discarded.
 */
#include "platform/QuickAck.h"

#if defined(Q_OS_WIN)
#include <mstcpip.h>
#include <winsock2.h>
#ifndef SIO_TCP_SET_ACK_FREQUENCY // missing from older MinGW headers
#define SIO_TCP_SET_ACK_FREQUENCY _WSAIOW(IOC_VENDOR, 23)
#endif
#elif defined(Q_OS_LINUX)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace {

// The benchmarks' build alone can turn the whole thing off, to measure what it saves.
bool off()
{
#ifdef ORVELLE_BENCH_SWITCHES
    // Read on the first call only, so setting the variable later in the run changes nothing.
    static const bool turnedOff = qEnvironmentVariableIsSet("ORVELLE_BENCH_NO_QUICKACK");
    return turnedOff;
#else
    return false;
#endif
}

#ifdef Q_OS_LINUX
void setQuickAck(qintptr descriptor)
{
    const int on = 1;
    (void)::setsockopt(int(descriptor), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}
#endif

} // namespace

namespace QuickAck {

void enable(qintptr descriptor)
{
    // A negative descriptor stands for no open socket; nothing is attempted for it.
    if (descriptor < 0 || off())
        return;
#if defined(Q_OS_WIN)
    DWORD frequency = 1;
    DWORD returned = 0;
    (void)::WSAIoctl(SOCKET(descriptor), SIO_TCP_SET_ACK_FREQUENCY, &frequency, sizeof frequency, nullptr, 0, &returned,
                     nullptr, nullptr);
#elif defined(Q_OS_LINUX)
    setQuickAck(descriptor);
#endif
}

// Windows needs nothing here: the frequency set in enable lasts for the socket's life.
void renew(qintptr descriptor)
{
    if (descriptor < 0 || off())
        return;
#ifdef Q_OS_LINUX
    setQuickAck(descriptor);
#endif
}

} // namespace QuickAck
