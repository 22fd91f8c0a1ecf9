#pragma once

#include <QString>

#include <filesystem>

namespace tarn {

// Why the program started without the user's accounts: the configuration file could
// not be read. The window tells it where it stays until the user has acted on it,
// with where the user's file is now.
struct ConfigReadFailure {
    // What was wrong with the file, in the words of what read it.
    QString reason;
    // Where the user's file is: the copy kept aside, or the file itself when it could
    // be neither copied nor moved (then the next save replaces it).
    std::filesystem::path file;
    bool keptAside = true;
    // Why it could not be kept aside; empty when it was.
    QString keepFailure;

    friend bool operator==(const ConfigReadFailure&, const ConfigReadFailure&) = default;
};

}  // namespace tarn
