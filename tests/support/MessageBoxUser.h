#pragma once
// The clerk at the program's real message boxes: while it lives, the boxes
// are the real ones (the recorder still answers file dialogs and windows),
// and each box, as it comes up, is noted and answered by a key pressed where
// the box has the keyboard, by a click on one of its buttons, or by its
// window's close button.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

#include "platform/UserPrompts.h"
#include "support/TestSupport.h"

namespace testing_support {

class MessageBoxUser
{
public:
    struct Seen
    {
        QString text;
        // The button the box answered with: NoButton when it was left
        // without one (Esc or close on a notice that allows that).
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
    };
    // How a box is answered: a key where the box has the keyboard, a click
    // on a button, or the close button of its window.
    using Answer = std::function<void(QMessageBox *)>;

    static Answer key(Qt::Key k)
    {
        return [k](QMessageBox *box) {
            QWidget *target = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(target, k);
        };
    }
    static Answer click(QMessageBox::StandardButton button)
    {
        return [button](QMessageBox *box) {
            QAbstractButton *b = box->button(button);
            ASSERT_NE(b, nullptr) << "no such button on: " << box->text().toStdString();
            QTest::mouseClick(b, Qt::LeftButton);
        };
    }
    static Answer closeWindow()
    {
        return [](QMessageBox *box) { box->close(); };
    }

    // Boxes for which `pick` says true are answered by `chosen`, every other
    // one by Enter.
    MessageBoxUser(PromptRecorder &recorder, std::function<bool(const QString &text)> pick, Answer chosen)
        : m_recorder(recorder), m_pick(std::move(pick)), m_chosen(std::move(chosen))
    {
        UserPrompts::setMessageHandler({});
        QObject::connect(&m_timer, &QTimer::timeout, [this] { serve(); });
        m_timer.start(5);
    }
    // Once the clerk has gone, the recorder answers the messages again.
    ~MessageBoxUser()
    {
        m_timer.stop();
        m_recorder.install();
    }
    MessageBoxUser(const MessageBoxUser &) = delete;
    MessageBoxUser &operator=(const MessageBoxUser &) = delete;

    const std::vector<Seen> &seen() const { return m_seen; }
    // The boxes for which `pick` said true.
    std::vector<Seen> picked() const
    {
        std::vector<Seen> out;
        for (const Seen &s : m_seen)
            if (m_pick(s.text))
                out.push_back(s);
        return out;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const Seen &s : m_seen)
            out << s.text;
        return out;
    }

private:
    void serve()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == m_last || !box->isVisible())
            return;
        m_last = box;
        const QString text = box->text();
        (m_pick(text) ? m_chosen : key(Qt::Key_Return))(box);
        QAbstractButton *clicked = box->clickedButton();
        m_seen.push_back({text, clicked ? box->standardButton(clicked) : QMessageBox::NoButton});
        // A box that is still up after its answer would stop the program.
        EXPECT_FALSE(box->isVisible()) << "still open: " << text.toStdString();
        if (box->isVisible())
            box->done(QMessageBox::NoButton);
    }

    PromptRecorder &m_recorder;
    std::function<bool(const QString &)> m_pick;
    Answer m_chosen;
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
    std::vector<Seen> m_seen;
};

} // namespace testing_support
