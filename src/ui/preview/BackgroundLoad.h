#pragma once

#include "app/state/BackgroundPriority.h"

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent>

#include <type_traits>
#include <utility>

namespace tarn {

// The one thread that lays pages out, and keeps what it loaded to do so. Qt keeps font
// engines and faces per thread, and while a thread loads one it holds the lock that
// every thread's text takes, the interface thread's painting included, for as long as
// a font file takes to open (over ten milliseconds for a large one). On the global
// pool, whose threads end after half a minute idle, a page's fonts were loaded anew
// by whichever thread took it, and the window's next frame waited for them. Its
// thread is never let go of.
QThreadPool& pageLayoutPool();

// Where previews read and decode files, and the window's other work off its thread
// goes. Not Qt's global pool: Qt's painting hands the pieces of a large fill or of a
// smoothly scaled picture to that pool and waits for them, so that a frame would
// wait behind a preview's decoding (a PDF's page, say, painted while the next one is
// read). Its threads are kept: one made anew after a rest would be made in the step
// of a selection.
QThreadPool& previewLoadPool();

// Runs `work` on `pool` and hands its result to `done` on the receiver's thread. The
// returned object carries the result across: deleting it, or the receiver, drops a
// result still to come; work not yet begun then never runs, work begun runs to its
// end (so it must be bounded). Previews read and decode files this way, so a large
// file never holds up the window.
template <class Work, class Done>
QObject* loadInBackground(QThreadPool& pool, QObject* receiver, Work work, Done done)
{
    using Result = std::invoke_result_t<Work&>;
    auto* watcher = new QFutureWatcher<Result>(receiver);
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, receiver,
                     [watcher, done = std::move(done)]() mutable {
                         watcher->deleteLater();
                         done(watcher->result());
                     });
    QFuture<Result> future = QtConcurrent::run(&pool, [work = std::move(work)]() mutable {
        yieldToInterfaceThread();
        return work();
    });
    // On a pool of one thread, work dropped while it waits would hold up what follows.
    QObject::connect(watcher, &QObject::destroyed, [future]() mutable { future.cancel(); });
    watcher->setFuture(future);
    return watcher;
}

// The same on the previews' pool.
template <class Work, class Done>
QObject* loadInBackground(QObject* receiver, Work work, Done done)
{
    return loadInBackground(previewLoadPool(), receiver, std::move(work), std::move(done));
}

}  // namespace tarn
