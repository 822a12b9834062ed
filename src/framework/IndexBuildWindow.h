#pragma once
// The build of the indexes a register lacks, shown under the busy window.
//
// When the program opens its register, every index the register lacks (those
// a newer program adds and those the field definitions ask for) is built in
// one transaction before the logon window comes up; a field defined later
// gets its index when a window first needs it. Either way, when the build has
// records to index, the busy window says what is being done. It is painted
// before the build begins and taken down after it ends: while the transaction
// is open no event is handled.
//
// With no room on the disk the build is rolled back: the user is told that
// more free space is needed and that the register is unchanged. At the opening
// the start then ends (SilentAbort); a window's build goes on without the index.
#include <QString>
#include <functional>

namespace IndexBuildWindow {

// The busy window's caption while indexes are built.
QString caption();
// What a full disk leaves the user with, at the opening and in a window.
QString diskFullAtOpeningText();
QString diskFullText();

// Shows `build` under the busy window (see DatabaseSchema::IndexBuildPresenter).
void present(const std::function<void()> &build, bool opening);

// While one lives, a full disk at an opening is not told here (the opening
// still ends with SilentAbort) and `noRoom()` says it happened: the restore
// opens the restored register so, and tells the user what became of it.
class QuietOpening
{
public:
    QuietOpening();
    ~QuietOpening();
    QuietOpening(const QuietOpening &) = delete;
    QuietOpening &operator=(const QuietOpening &) = delete;
    bool noRoom() const;
};

// Makes every register the program opens get its missing indexes, those of
// its field definitions included, under the busy window; uninstall() leaves
// builds to run unseen and to the schema's indexes again.
void install();
void uninstall();

} // namespace IndexBuildWindow
