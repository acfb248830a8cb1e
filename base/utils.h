#pragma once

#include <QString>

// The program's places on disk and a few system actions. Stateless; callable from any
// thread except openFirstLaunchUrl (GUI thread).
namespace utils {

// Base address of the maker's web site (welcome, guide and support pages).
extern const char *const kWebSiteBaseUrl;

// The data folder and its subfolders are made for the user alone (0700), the log files 0600.
QString AppWritableDir();            // <data>/Sonnary, created when missing
QString getLogPath();                // <data>/Sonnary/log, created with parents
QString getMusicFileRecordsPath();   // <data>/Sonnary/musicfilerecords.dat
QString getSaveCoverLocalPath();     // <data>/Sonnary/covers, created with parents
QString getLocalCoverFileName(const QString &filePath); // covers/<md5 of the path>.png
QString getMusicDefaultSavedPath();  // <music>/Sonnary, not created

// Shows the file selected in the desktop's file manager, or opens its folder; false when
// neither the file manager nor any folder viewer could be asked.
bool showFileInFolder(const QString &path);

// Moves a file or folder to the trash; true only when it left its place and is in the trash.
bool moveToTrash(const QString &path);

// At the first launch for this settings store, opens the welcome page one second later.
void openFirstLaunchUrl();

} // namespace utils
