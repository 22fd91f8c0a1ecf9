#include "ui/preview/BackgroundLoad.h"

#include "app/state/PoolThreads.h"

#include <QCoreApplication>

namespace tarn {

namespace {

void waitForThePools()
{
    previewLoadPool().waitForDone();
    pageLayoutPool().waitForDone();
}

// The pools go with the program's other statics, after the application object. Their
// work (a document let go of, a result handed back) must end while that object and
// what it holds still exist: as the application goes, Qt waits for its own pool, and
// first for these.
void waitForThePoolsAtTheEnd()
{
    static const bool registered = [] {
        qAddPostRoutine(waitForThePools);
        return true;
    }();
    Q_UNUSED(registered)
}

}  // namespace

QThreadPool& pageLayoutPool()
{
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
        waitForThePoolsAtTheEnd();
        makeThreadsAhead(pool);
        return true;
    }();
    Q_UNUSED(configured)
    return pool;
}

QThreadPool& previewLoadPool()
{
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setExpiryTimeout(-1);
        waitForThePoolsAtTheEnd();
        makeThreadsAhead(pool);
        return true;
    }();
    Q_UNUSED(configured)
    return pool;
}

}  // namespace tarn
