#pragma once
// Helpers of the drivers that show windows on a real screen.
#include <QDialog>
#include <QPushButton>

#include "platform/UserPrompts.h"

namespace bench {

// When `d` is the find dialog of a list's first show: "全部数据" chosen, true.
inline bool chooseAllData(QDialog *d)
{
    auto *all = d->findChild<QPushButton *>(QStringLiteral("AllDataButton"));
    if (!all)
        return false;
    d->show();
    all->click();
    return true;
}

// The find dialog of a list's first show chooses "全部数据"; any other modal
// dialog run through the prompts is refused.
inline void answerFindWithAllData()
{
    UserPrompts::setDialogHandler([](QDialog *d) { return chooseAllData(d) ? d->result() : int(QDialog::Rejected); });
}

} // namespace bench
