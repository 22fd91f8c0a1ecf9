#include "ui/preview/BackgroundLoad.h"

namespace tarn {

QThreadPool& pageLayoutPool()
{
    // Gone with the program's other statics, after the application, as Qt's own pool.
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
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
        return true;
    }();
    Q_UNUSED(configured)
    return pool;
}

}  // namespace tarn
