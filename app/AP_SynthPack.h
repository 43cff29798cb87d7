// Packing folders into archives of the program's format: the resource
// folder into the program's archive 0 and a synth folder into a synth
// archive (the default synth is archive 1 of the program; the same bytes
// make a .kvs file).
#pragma once

#include <string>
#include <utility>
#include <vector>

typedef std::vector<std::pair<std::string, std::string>> AP_Members;

// The members of a synth folder: "kvs", the project's members of its
// subfolder "kvs" as one CPIO stream in the order the file kvs/ORDER lists
// them, then the settings the player reads ("panel", "browserpanel",
// "fspanel", "startscript", "title", "author", "version", "email",
// "website", "logo", "usagefile"), each when the folder has a file of that
// name. False with why set when a listed member is missing.
bool APreadSynthFolder(const std::string &folder, AP_Members &out,
                       std::string &why);
// Every file below the resource folder under its relative path, sorted;
// the synths, the build description and scripts stay out.
bool APreadResourceFolder(const std::string &folder, AP_Members &out,
                          std::string &why);
// A whole file of the packer's user read or written through the data door.
bool APreadFile(const std::string &path, std::string &out);
bool APwriteFile(const std::string &path, const std::string &bytes);

// The bytes of an archive holding the members, each of the type given, and
// the data members (files a synth's nodes read) as data.
bool APwriteArchive(const AP_Members &members, int type,
                    const std::string &scratchFile, std::string &out,
                    const AP_Members &dataMembers = AP_Members());
// Appends archive 0 and archive 1 to the program's bytes with the list of
// their starts and the trailer; archives a program carried before are
// dropped first. False when the result would not fit 31-bit offsets.
bool APappendArchives(std::string &program, const std::string &archive0,
                      const std::string &archive1);
