#pragma once

#include <QCoro/QCoroTask>

// Completes on a later pass of the calling thread's event loop, once that pass has served the
// sockets that are ready: a request just handed to the network goes out before the work that
// follows the await holds the thread. A posted event would not do: the event loop delivers its
// posted events before it serves its sockets, and its timers after them.
QCoro::Task<> afterSocketsServed();
