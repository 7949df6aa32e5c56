#pragma once

#include <QtGlobal>

// The console's payload leaves Nagle's algorithm on and writes each reply on its own, so a reply
// that follows another (the "226" after the "150" of a transfer) stays in the console until we
// acknowledge the first. A delayed acknowledgement would cost every transfer 40 ms on Linux and up
// to 200 ms on Windows; these ask the system to acknowledge what a socket receives at once. Where the
// system can't, or refuses, nothing changes and nothing is reported.
namespace QuickAck {

// Once, on a socket just connected (Windows: an acknowledgement frequency of 1 for its whole life;
// Linux: TCP_QUICKACK).
void enable(qintptr descriptor);
// After every read from the socket: Linux clears TCP_QUICKACK as it sees fit, so it is set again,
// which also sends an acknowledgement still held back. Elsewhere nothing.
void renew(qintptr descriptor);

} // namespace QuickAck
