// The panel, the 3-D label and the page control, drawn and driven for real.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include "ControlTestWindow.h"
#include "framework/Vel3DLabel.h"
#include "framework/VelPageControl.h"
#include "framework/VelPanel.h"
#include "support/TestSupport.h"

namespace {

// The tests place their controls with place, and use window and elsewhere, all from
// ControlTestWindow.
class PanelLabelPage : public ControlTestWindow
{
};

// ---- panel ----

TEST_F(PanelLabelPage, PanelDefaultsAndShadowWidthLimits)
{
    auto *panel = place<TVelPanel>(0, 0, 185, 41);
    EXPECT_EQ(panel->Color_High(), QColor(0xE8, 0xE8, 0xE0)); // stored as $E0E8E8
    EXPECT_EQ(panel->Color_Low(), QColor(0xA2, 0x8D, 0x68));  // stored as $688DA2
    EXPECT_EQ(panel->ShadowWidth(), 2);
    EXPECT_EQ(panel->Alignment(), Qt::AlignCenter);
    // A panel made without place keeps its default 185 by 41 size.
    TVelPanel fresh;
    EXPECT_EQ(fresh.size(), QSize(185, 41));

    // Widths are clamped to 0..10: 15 becomes 10 and -3 becomes 0. The bounds 10 and 0, and an
    // inside value such as 7, are kept as set.
    const std::pair<int, int> cases[] = {{15, 10}, {-3, 0}, {10, 10}, {0, 0}, {7, 7}};
    for (auto [set, stored] : cases) {
        panel->setShadowWidth(set);
        EXPECT_EQ(panel->ShadowWidth(), stored) << set;
    }
}

TEST_F(PanelLabelPage, PanelWithoutShadowOrBorderPaintsOnlyItsFace)
{
    auto *panel = place<TVelPanel>(0, 0, 120, 40);
    panel->setShadowWidth(0);
    panel->setBorderLine(TVelPanel::blNone);
    panel->setFaceColor(QColor(10, 200, 30));
    const QImage img = panel->grab().toImage();
    // With no shadow and no border, every corner and the centre show only the face colour.
    for (QPoint pt : {QPoint(0, 0), QPoint(119, 0), QPoint(0, 39), QPoint(119, 39), QPoint(60, 20)})
        EXPECT_EQ(img.pixelColor(pt), QColor(10, 200, 30)) << pt.x() << "," << pt.y();
}

TEST_F(PanelLabelPage, PanelShadowAndBorderGeometry)
{
    auto *panel = place<TVelPanel>(0, 0, 100, 50);
    panel->setShadowWidth(4); // half of it: 2
    const QColor face(200, 200, 200), shadow(50, 50, 50), high(250, 250, 250), low(0, 0, 160);
    panel->setFaceColor(face);
    panel->setShadowColor(shadow);
    panel->setColor_High(high);
    panel->setColor_Low(low);
    // The face ends at 95,45, which is the 100 by 50 size less 4 on each axis. Pixels to the right
    // of it and below it, such as 99,49 and 97,10, are shadow.
    EXPECT_EQ(panel->faceRect(), QRect(QPoint(0, 0), QPoint(95, 45)));

    QImage img = panel->grab().toImage();
    EXPECT_EQ(img.pixelColor(99, 49), shadow);
    EXPECT_EQ(img.pixelColor(97, 10), shadow);
    EXPECT_EQ(img.pixelColor(5, 5), face);
    EXPECT_EQ(img.pixelColor(0, 20), high); // left and top edges raised
    EXPECT_EQ(img.pixelColor(50, 0), high);
    EXPECT_EQ(img.pixelColor(95, 20), low); // right and bottom edges
    EXPECT_EQ(img.pixelColor(50, 45), low);

    // A lowered border swaps the edge colours: the left edge becomes Color_Low and the right edge
    // Color_High.
    panel->setBorderLine(TVelPanel::blLowered);
    img = panel->grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 20), low);
    EXPECT_EQ(img.pixelColor(95, 20), high);
}

TEST_F(PanelLabelPage, PanelCaptionCopyFollowsTextStyle)
{
    auto *panel = place<TVelPanel>(0, 0, 185, 41);
    panel->setCaption(QString::fromUtf8("档案资料"));
    QFont f = panel->font();
    // Without antialiasing, glyph pixels take exact colours, so a magenta pixel can only come from
    // the raised text copy.
    f.setStyleStrategy(QFont::NoAntialias);
    f.setPixelSize(16);
    panel->setFont(f);
    const QColor high(255, 0, 255);
    panel->setColor_High(high);
    auto countHigh = [&] {
        const QImage img = panel->grab().toImage();
        int n = 0;
        // The scan starts at 2 and stops short of the right edge. This skips the raised border
        // edges, which are also drawn in Color_High.
        for (int y = 2; y < 36; ++y)
            for (int x = 2; x < 180; ++x)
                n += img.pixelColor(x, y) == high;
        return n;
    };
    panel->setTextStyle(TVelPanel::txNone);
    EXPECT_EQ(countHigh(), 0);
    panel->setTextStyle(TVelPanel::txRaised);
    EXPECT_GT(countHigh(), 0);
}

// ---- 3-D label ----

// Columns where the label's image has the given colour.
int firstColumnOf(const QImage &img, const QColor &color)
{
    // The image is scanned column by column, so the first hit is the leftmost column that holds
    // the colour.
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (img.pixelColor(x, y) == color)
                return x;
    return -1;
}

TEST_F(PanelLabelPage, ShadowLabelWithNegativeIndent)
{
    auto *label = place<TVel3DLabel>(10, 10, 66, 18);
    QFont f = label->font();
    f.setPixelSize(20);
    f.setStyleStrategy(QFont::NoAntialias);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(p);
    label->setColor(Qt::green);
    label->setDrawType(TVel3DLabel::dtShadow);
    label->setShadowIndent(-2);
    label->setCaption("HI");

    const QRect text = QFontMetrics(f).boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs | Qt::TextShowMnemonic, "HI");
    // A negative indent of -2 adds 4 pixels to each side of the text bounds, twice the indent's
    // size.
    EXPECT_EQ(label->width(), text.width() + 4);
    EXPECT_EQ(label->height(), text.height() + 4);

    const QImage img = label->grab().toImage();
    const int dark = firstColumnOf(img, Qt::black);
    const int red = firstColumnOf(img, Qt::red);
    ASSERT_GE(dark, 0);
    EXPECT_EQ(red - dark, 2); // shadow at the origin, text two pixels right

    // The value 60 is rejected, so the previous indent of -2 stays.
    label->setShadowIndent(60); // ignored
    EXPECT_EQ(label->ShadowIndent(), -2);
}

TEST_F(PanelLabelPage, LabelAutoSizeMargins)
{
    auto *label = place<TVel3DLabel>();
    label->setCaption(QString::fromUtf8("档案"));
    const QFontMetrics fm(label->font());
    const QRect text = fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs | Qt::TextShowMnemonic,
                                       QString::fromUtf8("档案"));
    struct Case
    {
        TDrawType type;
        int indent;
        int extra;
    };
    // Extra width per case: dtLightRaised with indent 2 adds 2. dtNone adds 2 whatever the indent.
    // dtShadow adds the indent when it is positive (3 gives 3, 0 gives 0) and twice its size when
    // it is negative (-5 gives 10).
    const Case cases[] = {{TVel3DLabel::dtLightRaised, 2, 2},
                          {TVel3DLabel::dtNone, 5, 2},
                          {TVel3DLabel::dtShadow, 3, 3},
                          {TVel3DLabel::dtShadow, 0, 0},
                          {TVel3DLabel::dtShadow, -5, 10}};
    for (const Case &c : cases) {
        label->setShadowIndent(c.indent);
        label->setDrawType(c.type);
        EXPECT_EQ(label->width(), text.width() + c.extra) << int(c.type) << " " << c.indent;
    }

    // An empty caption is measured as a blank; a right-aligned label keeps
    // its right edge.
    label->setDrawType(TVel3DLabel::dtLightRaised);
    label->setCaption("");
    // The empty caption is sized as a single blank plus the 2-pixel light-raised margin.
    EXPECT_EQ(label->width(), fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs, " ").width() + 2);
    label->setAlignment(Qt::AlignRight);
    const int right = label->geometry().right();
    // The longer caption widens the label leftwards, since its right edge stays put.
    label->setCaption(QString::fromUtf8("档案资料管理"));
    EXPECT_EQ(label->geometry().right(), right);
    EXPECT_GT(label->width(), text.width());
}

TEST_F(PanelLabelPage, LabelAcceleratorFocusesItsControl)
{
    auto *label = place<TVel3DLabel>(10, 10);
    auto *edit = place<QLineEdit>(10, 40);
    label->setCaption("&Name");
    label->setFocusControl(edit);
    // Focus is moved away first, so hasFocus proves that Alt+N moved it.
    elsewhere->setFocus();
    QTest::keyClick(window.get(), Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(edit->hasFocus());

    elsewhere->setFocus();
    label->setShowAccelChar(false);
    QTest::keyClick(window.get(), Qt::Key_N, Qt::AltModifier);
    EXPECT_FALSE(edit->hasFocus());

    label->setShowAccelChar(true);
    // The last Alt+N has no control to focus. It only checks that the key is handled once the
    // control is gone.
    delete edit; // the label forgets a destroyed control
    EXPECT_EQ(label->FocusControl(), nullptr);
    QTest::keyClick(window.get(), Qt::Key_N, Qt::AltModifier);
}

// ---- page control ----

TEST(PageChangeRules, Decisions)
{
    // Seven editing flags are passed in. third marks source 2 as editing.
    std::array<bool, 7> none{};
    std::array<bool, 7> third{};
    third[2] = true;
    const QString editing = QString::fromUtf8("必须先保存或取消新增的数据或修改后的数据");
    const QString noMaster = QString::fromUtf8("没有主档数据记录，不能改变页面");
    struct Case
    {
        std::array<bool, 7> sources;
        std::optional<bool> masterEmpty;
        int page;
        bool allow;
        QString warning;
        bool callKept;
    };
    // page is the page being left. With an empty master, leaving page 0 is refused, while leaving
    // page 1 is allowed without asking the kept handler.
    const Case cases[] = {
        {none, std::nullopt, 0, true, "", true},
        {third, std::nullopt, 0, false, editing, false},
        {third, true, 1, false, editing, false}, // editing is checked first
        {none, true, 0, false, noMaster, false},
        {none, true, 1, true, "", false}, // allowed, kept handler not asked
        {none, false, 0, true, "", true},
    };
    for (const Case &c : cases) {
        const PageChangeDecision d = decidePageChange(c.sources, c.masterEmpty, c.page);
        EXPECT_EQ(d.allow, c.allow);
        EXPECT_EQ(d.warning, c.warning);
        // callKept is only checked when the change is allowed.
        if (d.allow) {
            EXPECT_EQ(d.callKept, c.callKept);
        }
    }
}

// A page control whose linked data is stated by the test.
class ScriptedPageControl : public TVelPageControl
{
public:
    using TVelPageControl::TVelPageControl;
    // The test sets editing and empty directly, and the overrides below hand them to the page
    // control's change rules.
    std::array<bool, 7> editing{};
    std::optional<bool> empty;

protected:
    std::array<bool, 7> sourcesEditing() const override { return editing; }
    std::optional<bool> masterEmpty() const override { return empty; }
};

TEST_F(PanelLabelPage, PageControlRefusesClicksAndKeysWhileEditing)
{
    testing_support::PromptRecorder prompts;
    auto *pages = place<ScriptedPageControl>(0, 0, 400, 200);
    pages->addTab(new QWidget, QString::fromUtf8("用户"));
    pages->addTab(new QWidget, QString::fromUtf8("权限"));
    int keptCalls = 0;
    bool keptAllows = true;
    pages->OnChanging = [&](bool &allow) {
        ++keptCalls;
        allow = keptAllows;
    };
    // Once HookChanging has run, the tab bar shows a pointing-hand cursor.
    pages->HookChanging();
    EXPECT_EQ(pages->cursor().shape(), Qt::PointingHandCursor);

    QTabBar *bar = pages->tabBar();
    pages->editing[0] = true;
    // Source 0 is editing, so the click and the Ctrl+Tab below are both refused. Each refusal
    // shows one warning, giving 2, and the kept handler is never called.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(prompts.lastText(), QString::fromUtf8("必须先保存或取消新增的数据或修改后的数据"));
    QTest::keyClick(pages, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(prompts.messages().size(), 2u);
    EXPECT_EQ(keptCalls, 0);

    // Saved: the change goes through the kept handler, which may still refuse.
    pages->editing[0] = false;
    keptAllows = false;
    // With nothing editing, each click reaches the kept handler. Its refusal holds page 0 and its
    // consent moves to page 1, for 2 calls in all and no new warning.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(pages->currentIndex(), 0);
    keptAllows = true;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(keptCalls, 2);
    EXPECT_EQ(prompts.messages().size(), 2u);

    // A program may always set the page.
    pages->editing[6] = true;
    // setCurrentIndex bypasses the rules even while source 6 is editing.
    pages->setCurrentIndex(0);
    EXPECT_EQ(pages->currentIndex(), 0);
}

TEST_F(PanelLabelPage, PageControlWithEmptyMasterStaysOnTheFirstPage)
{
    testing_support::PromptRecorder prompts;
    auto *pages = place<ScriptedPageControl>(0, 0, 400, 200);
    pages->addTab(new QWidget, "A");
    pages->addTab(new QWidget, "B");
    pages->addTab(new QWidget, "C");
    pages->HookChanging();
    pages->empty = true;
    QTabBar *bar = pages->tabBar();
    // From page 0 the click is refused with the empty-master warning. After the program moves to
    // page 1, the same click succeeds and adds no message.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(prompts.lastText(), QString::fromUtf8("没有主档数据记录，不能改变页面"));
    pages->setCurrentIndex(1);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(pages->currentIndex(), 2);
    EXPECT_EQ(prompts.messages().size(), 1u);
}

} // namespace
