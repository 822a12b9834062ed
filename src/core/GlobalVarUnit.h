#pragma once
// The program-wide state every window reads: the current user, the working
// date, the folders, the colours, the titles and the captions of the archive
// fields. It is set at start-up, logon and enrolment; everything runs on the
// window thread, so these are plain variables.
#include <QColor>
#include <QString>

#include "core/VelRecords.h"

// The application's title ("档案管理系统"), set by the program entry.
extern QString ApplicationTitle;

extern QString CurrentUserID;
extern QString CurrentUserName;
extern bool CurrentUserIsAdmin;
// The working date as "YYYY-MM-DD".
extern QString SessionDate;
extern QString CompanyName;
extern QString DatabaseFolder;
extern QString ProgramFolder;
extern QString TempFolder;
extern QString ImeName;
extern QString LanguageName;

extern QColor FormColor;
extern QColor FocusColor;
extern QColor EditColor;
extern QColor LabelColor;

extern TSqlType DatabaseSqlType;

extern QString DetailTitle;
extern QString DetailQueryTitle;
extern QString ReminderField;
extern int ReminderDays;
// 0..3: how archive numbers are scoped (see the numbering settings).
extern int ArchiveIdScope;

extern QString ArchiveIdCaption;
extern QString ArchiveNameCaption;
extern QString DateFieldCaption[4];    // DateField1Caption .. DateField4Caption
extern QString NumberFieldCaption[6];  // NumberField1Caption .. NumberField6Caption
extern QString TextFieldCaption[12];   // TextField1Caption .. TextField12Caption
extern QString TextNoteCaption;

extern QString DetailArchiveIdCaption;
extern QString DetailArchiveNameCaption;
extern QString DetailDateFieldCaption[4];
extern QString DetailNumberFieldCaption[6];
extern QString DetailTextFieldCaption[12];
extern QString DetailTextNoteCaption;

extern int MainClientHeight;
extern int MainClientWidth;

// Nesting counters of the main-menu group locks (see EnableMenuGroup).
extern int MasterMenuLocks;
extern int DetailMenuLocks;
extern int MasterSubMenuLocks;
extern int DetailSubMenuLocks;

// Show mode the main window hands to a function window's controller.
extern int ChildShowMode;
// The first administrator was enrolled in this run: no backup question.
extern bool JustEnrolled;
// Set when start-up must end before the message loop.
extern bool StartupAborted;

// The process's date conventions, fixed by the main window's creation.
extern QChar DateSeparator;
extern QChar TimeSeparator;
extern QString ShortDateFormat;
// Two-digit years are read within the 100 years that begin this many years back.
extern int TwoDigitYearCenturyWindow;

// Gives every variable its initial value (done once before the program
// starts; tests call it to begin from a clean state).
void ResetGlobalState();

// A colour kept in the settings as the number $00BBGGRR.
QColor ColorFromBgr(quint32 bgr);
