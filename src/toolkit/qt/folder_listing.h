#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

struct FolderListing {
    // The bare names as bytes, sorted ignoring case.
    std::vector<std::string> names;
    // Why the folder could not be listed, in French.
    std::optional<std::string> failure;
};

// How long the file system may take to tell what a name is (a link's target, on a file system
// that does not say in the folder) before the name is left out.
inline constexpr int longestNameLookMs = 1000;

// The regular files of the folder whose names, as shown, match the wildcard pattern (* and ?,
// ignoring case). A name whose kind the file system does not tell within longestNameLookMs is
// left out, and the rest are listed all the same. Blocks: run it off the user-interface thread.
FolderListing listFolder(const std::string& folder, const QString& pattern);

// Whether a look at a name is still waiting on the file system, which nothing can interrupt:
// the program then ends without waiting for it.
bool nameLookStillWaiting();
