#include "ui/window/DisplayServerPainting.h"

#include <QtGlobal>

namespace tarn {

void sendPixelsOverTheConnection()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
}

}  // namespace tarn
