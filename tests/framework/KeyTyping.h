#pragma once
// Types text into a widget one key at a time, as the keyboard would: ASCII
// through its key codes, other characters (Chinese) as key events carrying
// only their text.
#include <QString>
#include <QTest>
#include <QWidget>

inline void typeText(QWidget *widget, const QString &text)
{
    for (QChar ch : text) {
        if (ch.unicode() < 128)
            QTest::keyClick(widget, char(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}
