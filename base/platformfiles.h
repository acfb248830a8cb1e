#pragma once

// The two places where the program asks the desktop about files. Both take a zero-terminated
// UTF-8 path.
namespace platformfiles {

// Asks the file manager (org.freedesktop.FileManager1 on the session bus) to show the item
// selected; when none answers, opens the containing folder. False when neither worked.
bool showFileInFolder(const char *utf8Path);

// Moves the item to the freedesktop.org trash. True only when the item left its place and
// is now in the trash.
bool moveToTrash(const char *utf8Path);

} // namespace platformfiles
