// Whole-file reading and saving for the settings file. A save follows
// symbolic links to the file they name, replaces it through a new file and a
// rename where the folder allows it, and otherwise updates it in place in an
// order that never leaves it shorter or half written after a failed write.
// Programs that share the file take turns: an update holds an exclusive
// advisory lock on the file from its read to its save, a read a shared one.
// One unit per platform (whole_file_posix.cpp here).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

// The file's bytes; empty when there is no such file; nullopt when it exists
// but cannot be read (a writer must then leave it alone).
std::optional<std::string> readWholeFile(const std::string& path);

// Reads the file, hands its bytes to change and saves what change returns,
// with no other update of the file in between; nullopt from change saves
// nothing. A file that does not exist yet is created (empty, then saved).
// A file its user may not write fails as a write to it would. False on any
// failure, also from change; the file then holds its old content.
bool updateWholeFile(const std::string& path,
                     const std::function<std::optional<std::string>(std::string_view)>& change);

// Makes the bytes the file's content. A symbolic link is followed to the
// file it finally names, which is updated; the link stays a link, and a link
// to a file that does not exist yet creates that file.
//  - Normally the bytes go to a new file beside that one, which is renamed
//    over it: a reader, or a crash, sees the old or the new text, never a mix.
//    The file keeps its permissions.
//  - Where that cannot be done (a read-only folder, a file mounted on its
//    own, no room for a second copy) or would lose something of the file (its
//    owner or group, its other hard links), the file is updated in place: the
//    bytes beyond its old length are written first, then the old part is
//    overwritten, and the file is cut to the new length only once all of it
//    is written and flushed. A write that fails part-way puts the old bytes
//    back and the old length. A crash in the middle of an in-place update can
//    leave a mix of old and new bytes; this path is not atomic.
// False on any failure; the file then holds its old content. The update is
// locked as updateWholeFile's.
bool saveWholeFile(const std::string& path, std::string_view contents);

}  // namespace settings
