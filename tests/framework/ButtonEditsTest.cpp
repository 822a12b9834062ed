// The button edits in real windows: the click key and the button, Enter
// reaching the dialog, the button's width rules, the ellipsis drawing, direct
// input and the captioned family's time filter.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include "ControlTestWindow.h"
#include "KeyTyping.h"
#include "framework/VelComboEdit.h"
#include "framework/VelLEdit.h"

namespace {

class ButtonEdits : public ControlTestWindow
{
};

// Sends one key press and tells whether a widget took it.
bool pressAccepted(QWidget *w, Qt::Key key, Qt::KeyboardModifiers mods)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    return press.isAccepted();
}

TEST_F(ButtonEdits, ClickKeyFiresTheButtonOnceAndIsConsumed)
{
    auto *edit = place<TVelComboEdit>();
    edit->setText("abc");
    QSignalSpy clicks(edit, &TVelCustomComboEdit::ButtonClick);
    enter(edit);
    // Alt+Down is the default click key: one ButtonClick, and the text is left alone.
    EXPECT_TRUE(pressAccepted(edit, Qt::Key_Down, Qt::AltModifier));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(edit->text(), "abc");

    // Without a visible button the key does nothing.
    edit->setButtonEnabled(false);
    EXPECT_EQ(edit->ButtonWidth(), 0);
    EXPECT_FALSE(pressAccepted(edit, Qt::Key_Down, Qt::AltModifier));
    EXPECT_EQ(clicks.count(), 1);

    // Another click key, and none at all.
    edit->setButtonEnabled(true);
    edit->setClickKey(QKeySequence(Qt::Key_F2));
    // After the click key becomes F2, Alt+Down no longer fires; only the F2 press raises the count
    // to 2.
    QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(edit, Qt::Key_F2);
    EXPECT_EQ(clicks.count(), 2);
    edit->setClickKey(QKeySequence());
    QTest::keyClick(edit, Qt::Key_F2);
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(ButtonEdits, MouseClickOnTheButtonKeepsTheFocusInTheEdit)
{
    auto *edit = place<TVelComboEdit>();
    QSignalSpy clicks(edit, &TVelCustomComboEdit::ButtonClick);
    enter(edit);
    QTest::mouseClick(edit->button(), Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    // The button click must not take the focus away from the edit.
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->button()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(ButtonEdits, EnterReachesTheDefaultButtonWithoutALineBreak)
{
    QDialog dialog;
    auto *edit = new TVelComboEdit(&dialog);
    edit->setEditType(VelEditTypes::etDate);
    auto *ok = new QPushButton("OK", &dialog);
    ok->setDefault(true);
    ok->move(0, 40);
    QSignalSpy clicked(ok, &QPushButton::clicked);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    typeText(edit, "2024-01-02");
    // The edit passes Return on, so the default button clicks once and the text gets no line
    // break.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(edit->text(), "2024-01-02");
}

TEST_F(ButtonEdits, ButtonWidthRules)
{
    auto *edit = place<TVelComboEdit>(10, 10, 160, 24);
    QWidget *box = edit->buttonContainer();
    EXPECT_EQ(edit->ButtonWidth(), 21);
    EXPECT_EQ(box->width(), 21);
    // The frame width is read from the container's offset rather than assumed.
    const int frame = box->y(); // the container sits inside the edit's frame
    EXPECT_EQ(box->geometry().right(), edit->width() - frame - 1);
    EXPECT_EQ(box->height(), edit->height() - 2 * frame);
    // The text area loses both frames, the 21-px button and 2 more pixels: with a 2-px frame a
    // 160-px edit keeps 133.
    EXPECT_EQ(edit->textAreaWidth(), edit->width() - 2 * frame - 21 - 2);

    // A form made it 19: switching the button off and on brings it back at 21.
    edit->setButtonWidth(19);
    EXPECT_EQ(box->width(), 19);
    edit->setButtonEnabled(false);
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(edit->button()->isEnabled());
    // Re-enabling restores the default 21, not the 19 set before.
    edit->setButtonEnabled(true);
    EXPECT_EQ(edit->ButtonWidth(), 21);
    EXPECT_TRUE(box->isVisible());

    // Without ButtonVisible only the enabled state changes.
    edit->setButtonVisible(false);
    edit->setButtonEnabled(false);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(edit->ButtonWidth(), 21);
    EXPECT_FALSE(edit->button()->isEnabled());

    // 1 or less hides; the client width or more is ignored.
    edit->setButtonWidth(1);
    EXPECT_FALSE(box->isVisible());
    // 500 is at least the client width, so it is ignored and the width stays 1.
    edit->setButtonWidth(500);
    EXPECT_EQ(edit->ButtonWidth(), 1);

    // The control never gets lower than its text needs.
    edit->resize(160, 4);
    EXPECT_GT(edit->height(), edit->fontMetrics().height());
}

TEST_F(ButtonEdits, EllipsisIsCentredInItsBitmap)
{
    struct Case
    {
        int buttonWidth;
        int bitmapWidth;
        QList<int> dotStarts;
    };
    // The bitmap is the button width less 6; the gap between the 2-px dots is (width - 6) / 2
    // capped at 3 and the rest is split evenly: for 21, 15 px, gap 3, first dot at (15 - 12) / 2 =
    // 1.
    const Case cases[] = {
        {21, 15, {1, 6, 11}},  // gap 3, first dot at 1
        {14, 8, {0, 3, 6}},    // gap 1
        {17, 11, {0, 4, 8}},   // gap 2
        {30, 24, {6, 11, 16}}, // gap limited to 3
    };
    for (const Case &c : cases) {
        const QImage img = TVelCustomComboEdit::ellipsisGlyph(c.buttonWidth);
        ASSERT_EQ(img.width(), c.bitmapWidth) << c.buttonWidth;
        ASSERT_EQ(img.height(), 4);
        QList<int> black;
        for (int x = 0; x < img.width(); ++x) {
            // Rows 0 and 3 are transparent and rows 1 and 2 identical, so each dot is 2×2.
            EXPECT_EQ(qAlpha(img.pixel(x, 0)), 0);
            EXPECT_EQ(qAlpha(img.pixel(x, 3)), 0);
            EXPECT_EQ(img.pixel(x, 1), img.pixel(x, 2));
            if (qAlpha(img.pixel(x, 1)) != 0)
                black << x;
        }
        QList<int> expected;
        for (int s : c.dotStarts)
            expected << s << s + 1;
        EXPECT_EQ(black, expected) << c.buttonWidth;
    }
}

TEST_F(ButtonEdits, GlyphKindsAndTheStoredWidth)
{
    auto *edit = place<TVelComboEdit>();
    // A fresh edit stores its glyph but not its button width.
    EXPECT_FALSE(edit->isButtonWidthStored());
    EXPECT_TRUE(edit->isGlyphStored());

    edit->setGlyphKind(TVelCustomComboEdit::gkEllipsis);
    EXPECT_EQ(edit->button()->glyph().size(), QSize(15, 4));
    // A drawn glyph follows the button width: 30 gives 24, and the width becomes worth storing.
    EXPECT_FALSE(edit->isGlyphStored());
    edit->setButtonWidth(30);
    EXPECT_EQ(edit->button()->glyph().width(), 24);
    EXPECT_TRUE(edit->isButtonWidthStored());

    edit->setGlyphKind(TVelCustomComboEdit::gkDropDown);
    const int scroll = edit->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, edit);
    // A drop-down takes the style's scroll-bar width and ignores later widths.
    EXPECT_EQ(edit->ButtonWidth(), scroll);
    edit->setButtonWidth(40); // a drop-down keeps the scroll-bar width
    EXPECT_EQ(edit->ButtonWidth(), scroll);
    EXPECT_FALSE(edit->isButtonWidthStored());

    QPixmap strip(40, 10);
    strip.fill(Qt::red);
    edit->setNumGlyphs(2); // forced to 1 while the kind is a drawn one
    EXPECT_EQ(edit->NumGlyphs(), 1);
    // Setting a bitmap turns the kind to gkCustom, after which two glyph frames are allowed.
    edit->setGlyph(strip);
    EXPECT_EQ(edit->GlyphKind(), TVelCustomComboEdit::gkCustom);
    edit->setNumGlyphs(2);
    EXPECT_EQ(edit->button()->numGlyphs(), 2);
}

TEST_F(ButtonEdits, DirectInputAndReadOnly)
{
    auto *edit = place<TVelComboEdit>();
    QSignalSpy clicks(edit, &TVelCustomComboEdit::ButtonClick);
    edit->setDirectInput(false);
    enter(edit);
    typeText(edit, "abc");
    // Without direct input typing is refused while the read-only flag stays false and the click
    // key still works.
    EXPECT_EQ(edit->text(), "");
    EXPECT_FALSE(edit->ReadOnly()); // the flag itself is untouched
    QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 1);

    edit->setDirectInput(true);
    edit->setReadOnly(true);
    EXPECT_TRUE(edit->isReadOnly());
    // Setting the Qt readOnly property writes the same flag ReadOnly() reads.
    edit->setProperty("readOnly", false); // a form's property reaches the same flag
    EXPECT_FALSE(edit->ReadOnly());
    typeText(edit, "ab");
    EXPECT_EQ(edit->text(), "ab");
}

TEST_F(ButtonEdits, AcceptValueChangesOnlyADifferentText)
{
    auto *edit = place<TVelComboEdit>();
    edit->setText("2024-01-01");
    QSignalSpy changed(edit, &QLineEdit::textChanged);
    // The same text emits no textChanged and leaves the modified flag clear.
    edit->AcceptValue(QString("2024-01-01"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(edit->isModified());
    edit->AcceptValue(QString("2024-02-02"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(edit->text(), "2024-02-02");
    EXPECT_TRUE(edit->isModified());
}

TEST_F(ButtonEdits, FiltersAndLengthRulesApplyToBothFamilies)
{
    auto *glyph = place<TVelComboEdit>(10, 10);
    glyph->setEditType(VelEditTypes::etInteger);
    enter(glyph);
    // The integer filter drops the letter and keeps only the first minus sign.
    typeText(glyph, "1x-2-");
    EXPECT_EQ(glyph->text(), "1-2");

    auto *time = place<TVelLComboEdit>(10, 40);
    time->setEditType(VelEditTypes::etTime);
    enter(time);
    // The time filter drops the letter and the space.
    typeText(time, "12:3a 4");
    EXPECT_EQ(time->text(), "12:34");

    auto *date = place<TVelLComboEdit>(10, 70);
    date->setEditType(VelEditTypes::etDate);
    date->setMaxLength(30);
    enter(date);
    // A date edit keeps a maximum length of 10 whatever length is asked for.
    EXPECT_EQ(date->MaxLength(), 10);
}

TEST_F(ButtonEdits, CaptionedEditShowsItsCaptionAtTheRightEdge)
{
    auto *edit = place<TVelLComboEdit>(10, 10, 160, 24);
    edit->setButtonCaption(QString::fromUtf8("元"));
    edit->setButtonWidth(30);
    edit->setButtonColor(Qt::yellow);
    edit->setButtonHint(QString::fromUtf8("金额单位"));
    EXPECT_EQ(edit->captionLabel()->text(), QString::fromUtf8("元"));
    // The caption label sits 2 px down and takes the button's width of 30.
    EXPECT_EQ(edit->captionLabel()->y(), 2);
    EXPECT_EQ(edit->captionLabel()->width(), 30);
    EXPECT_EQ(edit->buttonContainer()->width(), 30);
    EXPECT_EQ(edit->captionLabel()->toolTip(), QString::fromUtf8("金额单位"));
    EXPECT_EQ(edit->ButtonColor(), QColor(Qt::yellow));
    EXPECT_TRUE(edit->ClickKey().isEmpty());
    enter(edit);
    // The captioned edit has no click key, so Alt+Down goes unaccepted.
    EXPECT_FALSE(pressAccepted(edit, Qt::Key_Down, Qt::AltModifier));
}

} // namespace
