#pragma once

#include "framework/FindFormDialog.h"

#include <QDialog>
#include <gtest/gtest.h>

// A dialog handler for the multi-condition find dialog a list window opens:
// it presses 全部数据, as a clerk who wants every record does.
inline int answerFindWithAllData(QDialog *d)
{
    auto *find = qobject_cast<TVelFindForm *>(d);
    EXPECT_NE(find, nullptr);
    if (!find)
        return int(QDialog::Rejected);
    find->AllDataButton->click();
    return find->result();
}
