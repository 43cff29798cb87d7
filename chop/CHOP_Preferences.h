// The preference files of the device operators ("$HOME/kelvo/..."): the
// path expanded by the root's channel manager, read and written through
// the data door with the access of the commands running, and written to a
// file of their own first and renamed over the old one, so that a failure
// never leaves half a file behind.
#pragma once

#include <istream>
#include <memory>
#include <string>

// The path with its variables expanded by the root's channel manager (as
// it stands without a root).
std::string CHOPpreferencesPath(const char *path);
// The file opened for reading; null when it cannot be opened.
std::unique_ptr<std::istream> CHOPopenPreferences(const std::string &path);
// Writes text to path + ".new" and renames it over path; "" on success,
// else the error text.
std::string CHOPwritePreferences(const std::string &path, const std::string &text);
