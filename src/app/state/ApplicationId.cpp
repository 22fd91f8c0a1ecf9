/*
 * Turns the build's app ID, product name and version macros into QStrings.
 */
#include "app/state/ApplicationId.h"

namespace tarn {

QString applicationId() { return QStringLiteral(TARN_APP_ID); }

QString productName() { return QStringLiteral(TARN_PRODUCT_NAME); }

QString productVersion() { return QStringLiteral(TARN_VERSION); }

}  // namespace tarn
