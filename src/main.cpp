// velarchives: the archives register (档案管理系统).
#include <QStringList>

#include "app/ProgramEntry.h"
#include "framework/VelApplication.h"
#include "platform/Checks.h"
#include "platform/ChineseFonts.h"
#include "platform/QtTranslations.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"
#include "reports/TorvexForm.h"

namespace {

// "velarchives --design FILE": the template designer alone on FILE (which new
// designer windows of the run open as well). Returns -1 without that option.
int runDesignerMode(const QStringList &args)
{
    const int at = args.indexOf(QStringLiteral("--design"));
    if (at < 0 || at + 1 >= args.size())
        return -1;
    TTorvexForm::CommandLineFile = args.at(at + 1);
    UserPrompts::OwnedDialog form(new TTorvexForm());
    form->setWindowState(Qt::WindowMaximized);
    form.exec();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // A failed check of the program abandons the operation and closes the
    // list it concerns, telling the clerk; it does not end the program and
    // every unsaved edit in it (the tests keep it fatal).
    setCheckFailure(CheckFailure::Abandon);
    // Exceptions raised by event handlers end in the exception handler.
    VelApplication app(argc, argv);
    QApplication::setApplicationName("VelArchives");
    ChineseFonts::install();
    QtTranslations::install(app);
    QtTranslations::useChineseLocale();
    TTorvexForm::InstallAsDesigner();
    if (const int designed = runDesignerMode(QApplication::arguments()); designed >= 0)
        return designed;
    return ProgramEntry();
}
