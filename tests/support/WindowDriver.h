#pragma once
// Driving the program's windows as a user does, for the tests that run the
// whole program: the modal windows answered in turn through a PromptRecorder,
// the find and choice dialogs, enrolment, and a look at the database.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "app/EnrolForm.h"
#include "app/HelpWindow.h"
#include "framework/SelectItemForm.h"
#include "framework/SelectItemQueryForm.h"
#include "framework/VelEdit.h"
#include "framework/VelRadioGroup.h"
#include "framework/WindowMessages.h"
#include "platform/DataEngine.h"
#include "support/TestSupport.h"

namespace testing_support {

class WindowDriver
{
protected:
    static Database &db() { return Database::instance(); }
    // What the database holds: the first column of every row, "-" for NULL.
    static QStringList column(const QString &sql)
    {
        QStringList out;
        auto st = db().prepare(sql);
        while (st->step())
            out << (st->isNull(0) ? QStringLiteral("-") : st->value(0).toString());
        return out;
    }
    // A press of a button, then the events it posted.
    static void click(QAbstractButton *button)
    {
        testing_support::click(button);
        QApplication::processEvents();
    }
    static void closeHelp()
    {
        for (const QPointer<QWidget> &w : testing_support::guardedTopLevels())
            if (qobject_cast<THelpForm *>(w) && w->isVisible())
                w->close();
    }
    template <class Window> static Window *window(const char *name)
    {
        return qobject_cast<Window *>(FindTopLevelWindow(QString::fromLatin1(name)));
    }

    // Answers the next modal window, which must be a `Dialog`: `user` acts in
    // it and returns its result; any other window is a failure, and closed.
    template <class Dialog> void expectDialog(std::function<int(QDialog *, Dialog *)> user)
    {
        prompts.onDialog([user = std::move(user)](QDialog *d) {
            auto *dialog = qobject_cast<Dialog *>(d);
            EXPECT_NE(dialog, nullptr) << "instead: " << d->metaObject()->className();
            return dialog ? user(d, dialog) : int(QDialog::Rejected);
        });
    }
    // Runs a modal window: `user` acts once it is up; it is closed after.
    static int runModal(QDialog *d, const std::function<void()> &user)
    {
        QTimer::singleShot(0, d, [d, user] {
            user();
            QTimer::singleShot(0, d, [d] {
                if (d->isVisible())
                    d->done(QDialog::Rejected);
            });
        });
        return d->exec();
    }

    // The find dialog of a list window: "全部数据".
    void answerFindAll()
    {
        prompts.onDialog([](QDialog *d) {
            d->show();
            d->findChild<QPushButton *>("AllDataButton")->click();
            return d->result();
        });
    }
    // A chooser of radio items (sort order, batch jobs): item n, 1-based.
    void answerChoice(int n)
    {
        prompts.onDialog([n](QDialog *d) {
            d->show();
            if (auto *items = qobject_cast<SelectItemDialog *>(d)) {
                items->RadioGroup->setItemIndex(n - 1);
                items->Button_ok->click();
            } else if (auto *query = qobject_cast<TSelectItemQueryForm *>(d)) {
                query->RadioGroup->setItemIndex(n - 1);
                query->Button_ok->click();
            } else {
                ADD_FAILURE() << "not a chooser: " << d->metaObject()->className();
                return int(QDialog::Rejected);
            }
            return d->result();
        });
    }
    // The enrolment window of a first start: 王档案 (ADM, password pw-1) of 市档案馆.
    void answerEnrolment()
    {
        expectDialog<TEnrolForm>([](QDialog *, TEnrolForm *e) {
            e->show();
            const std::pair<const char *, QString> fields[] = {{"VelEdit1", u8("市档案馆")}, {"VelEdit4", "ADM"},
                                                               {"VelEdit5", u8("王档案")},  {"VelEdit2", "pw-1"},
                                                               {"VelEdit3", "pw-1"}};
            for (const auto &[name, text] : fields)
                e->findChild<TVelEdit *>(name)->insert(text);
            e->findChild<QPushButton *>("Button_Ok")->click();
            return e->result();
        });
    }

    PromptRecorder prompts;
};

} // namespace testing_support
