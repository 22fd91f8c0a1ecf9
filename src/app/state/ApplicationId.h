#pragma once

#include <QString>

namespace tarn {

// The program's application ID, in reverse-domain form: the name of its installed
// desktop entry and icon, its windows' class, and the desktop entry its
// notifications name. The build sets it in one place (TARN_APP_ID).
QString applicationId();

// The product's name as the desktop shows it, in every language: the installed
// desktop entry's and AppStream file's name and the main window's title. The build
// sets it in one place (TARN_PRODUCT_NAME).
QString productName();

// The version the program was built as (the project's version, "0.1.0"): what About
// shows.
QString productVersion();

}  // namespace tarn
