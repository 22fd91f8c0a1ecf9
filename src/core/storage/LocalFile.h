#pragma once

#include "core/storage/FileStamp.h"

#include <filesystem>
#include <optional>

namespace tarn {

// A local file an upload reads, and the folder the user chose that holds it. The
// chosen folder is the user's and is taken as it is, links and all; everything below
// it is reached one piece at a time without following a link, so a folder on the way
// that is swapped for a link (to a key store, another user's files) after the scan
// cannot carry the upload out of the chosen folder. Without a chosen folder (a file
// handed on its own) only the file itself must not be a link.
//
// An upload that opens the file more than once (one part at a time) names the file it
// began with by its stamp: every open must find that very file, unchanged, or the
// upload would be stored as a mix of two files (the old one's first parts, the one
// saved over it since for the rest).
struct LocalFile {
    // A file handed on its own.
    LocalFile(std::filesystem::path file) : path(std::move(file)) {}  // NOLINT: a path is one
    LocalFile(const char* file) : path(file) {}                        // NOLINT: so is its text
    // `file` below the chosen folder `folder`; an empty folder is none. `began`, when
    // given, is the file every open must find.
    LocalFile(std::filesystem::path file, std::filesystem::path folder, std::optional<FileStamp> began = std::nullopt)
        : path(std::move(file)), root(std::move(folder)), stamp(std::move(began)) {}

    std::filesystem::path path;
    std::filesystem::path root;
    std::optional<FileStamp> stamp;
};

}  // namespace tarn
