#pragma once
// Saving a file the program keeps for the rider (the user defaults, the secret store, the grid
// layout): its folder is made when missing (owner-only), then the file is written atomically
// (files::writeAtomically). A failure answers the cause of the call that failed first - the
// read-only or full disk, not the missing folder that follows from it - and is told on the
// console as "<what> not saved: <cause>", once while the same cause repeats: a store written at
// every change says it once, not at every change. A different cause, or the same one again
// after a save worked, is told again.
//
//   std::string error;
//   if (!platform::files::saveTelling("user defaults", path, text, &error)) ...
#include <string>
#include <sys/types.h>

namespace platform::files {

bool saveTelling(const char* what, const std::string& path, const std::string& data, std::string* error = nullptr,
                 mode_t mode = 0600);

}  // namespace platform::files
