#pragma once
// The pictures of the main window's desktop icons, tool buttons and menu items,
// and of the enrolment window: simple drawings painted at start-up, so that
// they scale to any size without picture files.
#include <QIcon>
#include <QPixmap>

enum class MainPicture {
    ArchiveTypes,   // a tree of folders: the archive types
    ArchiveRecords, // an archive box with its files
    DetailQuery,    // a list under a magnifying glass
    LendRecords,    // a book going out with an arrow
    ExcelImport,    // a green worksheet with an arrow into the register
    Backup,         // the database with an arrow down onto a disk
    Restore,        // the database with an arrow up from a disk
    Exit,           // an open door with an arrow
    Users,          // two people
    Password,       // a key
    Company,        // an office building
    DeleteData,     // a waste bin
    Repair,         // a wrench
    Numbering,      // a tag with "123"
    Help,           // a question mark
    About,          // an "i"
};

// The picture at size x size pixels (transparent background).
QPixmap MainPicturePixmap(MainPicture picture, int size);
// The picture as an icon, with sizes for menus, tool buttons and the desktop.
QIcon MainPictureIcon(MainPicture picture);
