#include "ui/window/DisplayServerPainting.h"

#include "ui/window/StartupSetting.h"

namespace tarn {

namespace {

// Qt's X connection reads it once, as it connects, when the application object is made.
StartupSetting& noSharedMemory()
{
    static StartupSetting setting("QT_XCB_NO_MITSHM", "1");
    return setting;
}

}  // namespace

void sendPixelsOverTheConnection()
{
    noSharedMemory().apply();
}

void keepPixelsSettingToThisProgram()
{
    noSharedMemory().withdraw();
}

}  // namespace tarn
