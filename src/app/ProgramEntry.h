#pragma once
// Where the program begins: the splash, the data module with its alias check,
// the main window, then logon or first-run enrolment, then the message loop.
#include <functional>

class TShowForm;

enum class StartupChoice {
    Logon, // at least one administrator exists
    Enrol, // no administrator yet: first-run enrolment
};

// Shows the logon or the enrolment window modally; true when it ends with OK.
using StartupChoiceHook = std::function<bool(StartupChoice)>;
// Replaces what start-up does at the choice; an empty hook (the default)
// runs RunLogonOrEnrol.
void SetStartupChoiceHook(StartupChoiceHook hook);

// Creates the logon or the enrolment window with no owner, shows it modally
// (UserPrompts::execDialog) and frees it; true when it ended with OK.
bool RunLogonOrEnrol(StartupChoice choice);

// Shows the splash window and pumps events until its timer has fired once.
void RunSplash(TShowForm *splash);

// Counts the administrators of SYS_USER_TABLE and chooses the window.
StartupChoice ChooseLogonOrEnrol();

// Steps after the splash up to the message loop: the application title, the
// data module, the main window, the choice. True when the message loop should
// run. Exceptions of the data module and the main window propagate.
bool StartApplication();
// Frees the main window, the about window and the data module and closes the
// connection.
void FinishApplication();

// The whole start-up and the message loop; returns the exit code.
int ProgramEntry();
