#pragma once
// Helpers of the drivers that show windows on a real screen.
#include <QDialog>
#include <QPushButton>

#include "platform/UserPrompts.h"

namespace bench {

// The find dialog of a list's first show chooses "全部数据"; any other modal
// dialog run through the prompts is refused.
inline void answerFindWithAllData()
{
    UserPrompts::setDialogHandler([](QDialog *d) {
        if (auto *all = d->findChild<QPushButton *>(QStringLiteral("AllDataButton"))) {
            d->show();
            all->click();
            return d->result();
        }
        return int(QDialog::Rejected);
    });
}

} // namespace bench
