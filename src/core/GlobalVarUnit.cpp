/*
 * Defines the program-wide variables declared in the header and gives them their starting values.
 * ResetGlobalState assigns every one of them, and a namespace-scope object in an unnamed namespace
 * calls it during static initialisation, so the values are in place before main runs. Calling
 * ResetGlobalState again brings every variable back to that same state.
 */
#include "core/GlobalVarUnit.h"

QString ApplicationTitle;
QString CurrentUserID;
QString CurrentUserName;
bool CurrentUserIsAdmin = false;
QString SessionDate;
QString CompanyName;
QString DatabaseFolder;
QString ProgramFolder;
QString TempFolder;
QString ImeName;
QString LanguageName;

QColor FormColor;
QColor FocusColor;
QColor EditColor;
QColor LabelColor;

TSqlType DatabaseSqlType = TSqlType::urStandard;

QString DetailTitle;
QString DetailQueryTitle;
QString ReminderField;
int ReminderDays = 0;
int ArchiveIdScope = 0;

QString ArchiveIdCaption;
QString ArchiveNameCaption;
QString DateFieldCaption[4];
QString NumberFieldCaption[6];
QString TextFieldCaption[12];
QString TextNoteCaption;

QString DetailArchiveIdCaption;
QString DetailArchiveNameCaption;
QString DetailDateFieldCaption[4];
QString DetailNumberFieldCaption[6];
QString DetailTextFieldCaption[12];
QString DetailTextNoteCaption;

int MainClientHeight = 0;
int MainClientWidth = 0;

int MasterMenuLocks = 0;
int DetailMenuLocks = 0;
int MasterSubMenuLocks = 0;
int DetailSubMenuLocks = 0;

int ChildShowMode = 90;
bool JustEnrolled = false;
bool StartupAborted = false;

QChar DateSeparator;
QChar TimeSeparator;
QString ShortDateFormat;
int TwoDigitYearCenturyWindow = 0;

// The low byte is red, the next green and the third blue; the top byte is dropped, so 0x00336699
// gives red 0x99, green 0x66, blue 0x33.
QColor ColorFromBgr(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// The array is taken by reference so N is deduced from its declared length, and the 4, 6 and 12
// caption arrays are cleared without repeating their sizes.
template <std::size_t N>
static void clearAll(QString (&captions)[N])
{
    for (auto &c : captions)
        c.clear();
}

// Integers and flags set here repeat the initialisers of their definitions above (ChildShowMode
// 90, the others zero or false), so a later call matches the state the process started in.
void ResetGlobalState()
{
    ApplicationTitle.clear();
    CurrentUserID = QStringLiteral("k");
    // Logon and enrolment always set the real name before the message loop.
    CurrentUserName = QStringLiteral("未登录用户");
    CurrentUserIsAdmin = false;
    SessionDate.clear();
    CompanyName.clear();
    DatabaseFolder.clear();
    ProgramFolder.clear();
    TempFolder.clear();
    ImeName.clear();
    LanguageName = QStringLiteral("GB");

    // The colours are given as $00BBGGRR numbers, the form the settings keep them in, and are
    // converted by ColorFromBgr.
    FormColor = ColorFromBgr(0xF1FAFE);
    FocusColor = ColorFromBgr(0xF8F7C7);
    EditColor = ColorFromBgr(0xFDFDEE);
    LabelColor = ColorFromBgr(0xB7FDBE);

    DatabaseSqlType = TSqlType::urStandard;

    DetailTitle.clear();
    DetailQueryTitle = QStringLiteral("档案明细资料查询管理");
    ReminderField.clear();
    ReminderDays = 0;
    ArchiveIdScope = 0;

    // Every caption starts empty; SetFieldCaption fills them from the definition rows.
    ArchiveIdCaption.clear();
    ArchiveNameCaption.clear();
    clearAll(DateFieldCaption);
    clearAll(NumberFieldCaption);
    clearAll(TextFieldCaption);
    TextNoteCaption.clear();
    DetailArchiveIdCaption.clear();
    DetailArchiveNameCaption.clear();
    clearAll(DetailDateFieldCaption);
    clearAll(DetailNumberFieldCaption);
    clearAll(DetailTextFieldCaption);
    DetailTextNoteCaption.clear();

    MainClientHeight = 0;
    MainClientWidth = 0;
    MasterMenuLocks = 0;
    DetailMenuLocks = 0;
    MasterSubMenuLocks = 0;
    DetailSubMenuLocks = 0;
    ChildShowMode = 90;
    JustEnrolled = false;
    StartupAborted = false;

    // Until the main window fixes them, dates follow the same conventions.
    DateSeparator = QLatin1Char('-');
    TimeSeparator = QLatin1Char(':');
    ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    // Two-digit years are then read as falling between 70 years before and 29 years after the
    // current year.
    TwoDigitYearCenturyWindow = 70;
}

namespace {
// The unit's initialisation: runs before the program entry.
struct GlobalStateInit
{
    // Constructing this object during static initialisation is what runs ResetGlobalState once per
    // process.
    GlobalStateInit() { ResetGlobalState(); }
} globalStateInit;
} // namespace
