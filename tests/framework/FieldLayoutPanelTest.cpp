// The field layout on a real panel: the editors made in a container, laid
// out from a definitions query, bound to a register of archive records, and
// visited by Tab in slot order; the detail editor's fallback and the
// designers' preview on their own panels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "framework/VelDBComboEdit.h"
#include "framework/VelDBEdit.h"
#include "platform/DataEngine.h"
#include "platform/DataSource.h"
#include "platform/SqlQuery.h"
#include "framework/FieldLayoutPanel.h"
#include "support/TestSupport.h"

namespace {

// Converts UTF-8 literals so the Chinese captions and record values compare as QString; define
// uses fromLatin1 instead for the ASCII column names and find types.
QString u(const char *s) { return QString::fromUtf8(s); }

// Each test gets a database opened in the temp folder and an 807×150 top-level window holding the
// 807×144 frame "Panel1" that the layout fills. The window is the parent of the panel, the queries
// and the data sources, so resetting it in TearDown frees all of them.
class FieldLayoutPanelTest : public testing_support::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        db.open(dbFolder());
        window = std::make_unique<QWidget>();
        window->resize(807, 150);
        panel = new QFrame(window.get());
        panel->setObjectName("Panel1");
        panel->setGeometry(0, 0, 807, 144);
    }
    void TearDown() override
    {
        // The window goes first, so the queries parented to it are destroyed before the database
        // they were opened on is closed.
        window.reset();
        db.close();
        TempFolderTest::TearDown();
    }

    // Inserts one definition row. FIELD_ORDER is bound as text like the other columns, which lets
    // a row carry an empty order, as TEXT_FIELD5 does below.
    void define(const char *table, const char *name, const char *caption, const char *findType, const char *order)
    {
        auto st = db.prepare(QString("INSERT INTO %1 (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_FIND_TYPE, FIELD_ORDER)"
                                     " VALUES (:N, :D, :F, :O)")
                                 .arg(table));
        st->bind("N", QString::fromLatin1(name));
        st->bind("D", u(caption));
        st->bind("F", QString::fromLatin1(findType));
        st->bind("O", QString::fromLatin1(order));
        st->step();
    }

    // The query is owned by the window, not the caller, and lives until TearDown. It is opened at
    // once, so the layout and data sources receive an active query.
    SqlQuery *query(const QString &sql)
    {
        auto *q = new SqlQuery(window.get());
        q->setDatabase(&db);
        q->SQL().setText(sql);
        q->Open();
        return q;
    }

    // Tab key clicks only move focus in an active window. ASSERT inside a void helper returns from
    // the helper alone, so a failed activation is reported but the calling test runs on.
    void show()
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Presses Tab from the focused control `count` times; the names of the
    // controls the focus visits.
    QStringList tabThrough(QWidget *from, int count, bool backwards = false)
    {
        // Focus is set with the Tab reason and events are processed so that focusWidget reports
        // the start control before its name is recorded.
        from->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        // The start control is recorded first, so count presses give count + 1 names, and a wrap
        // back to the start shows as the first name again at the end.
        QStringList visited{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < count; ++i) {
            QTest::keyClick(QApplication::focusWidget(), backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                            backwards ? Qt::ShiftModifier : Qt::NoModifier);
            visited << QApplication::focusWidget()->objectName();
        }
        return visited;
    }

    // Opened in SetUp on the fixture's temp folder and closed in TearDown after the window is
    // gone.
    Database db;
    std::unique_ptr<QWidget> window;
    // Owned by the window; every editor and caption the layout makes is expected to be a child of
    // this frame.
    QFrame *panel = nullptr;
};

// A register of two archive records laid out from a definition set that uses
// every kind of editor, a field with no slot and a free fifth row.
class MasterPanel : public FieldLayoutPanelTest
{
protected:
    // The definitions cover the three find types T, DT and D. They leave slots 3, 4, 10 to 12 and
    // all of row 5 (slots 17 to 20) free, and give TEXT_FIELD5 no order at all.
    void SetUp() override
    {
        FieldLayoutPanelTest::SetUp();
        const char *t = "SYS_ARCHIVE_FIELD_TABLE";
        define(t, "ARCHIVE_ID", "档案编号", "T", "1");
        define(t, "ARCHIVE_NAME", "档案名称", "DT", "2");
        define(t, "DATE_FIELD1", "归档日期", "D", "5");
        define(t, "TEXT_FIELD1", "保密等级", "DT", "6");
        define(t, "TEXT_FIELD2", "存放位置", "T", "7");
        define(t, "NUMBER_FIELD1", "页数", "T", "8");
        define(t, "TEXT_FIELD3", "责任者", "T", "9");
        define(t, "DATE_FIELD2", "起始日期", "D", "13");
        define(t, "TEXT_FIELD4", "全宗号", "DT", "14");
        define(t, "TEXT_FIELD5", "无位置", "T", "");
        define(t, "TEXT_NOTE", "备注说明", "T", "21");
        // Only the first two rows fill DATE_FIELD1, TEXT_FIELD1, TEXT_FIELD5 and NUMBER_FIELD1, so
        // the columns left out stay empty in both records.
        db.exec(u("INSERT INTO VEL_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME, DATE_FIELD1,"
                  " TEXT_FIELD1, TEXT_FIELD5, NUMBER_FIELD1, TEXT_NOTE) VALUES"
                  " ('A240101000001', 'WS-001', '关于档案整理的通知', '2024-01-05', '秘密', '甲', 12, '第一卷'),"
                  " ('A240101000002', 'WS-002', '年度工作总结', '2024-02-06', '公开', '乙', 30, '第二卷')"));

        fieldQuery = query("SELECT * FROM SYS_ARCHIVE_FIELD_TABLE ORDER BY FIELD_ORDER");
        // Ordered by record id, so the editors start on ...001, and records->Next() in a later
        // test moves them to ...002.
        records = query("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID");
        source = new DataSource(records, window.get());
        source->setObjectName("DS");
        source->setAutoEdit(false);

        // The panel builds its editors on the frame and binds them through source. LayoutFields
        // then reads the definitions query to its end, and show comes last so that visibility
        // checks see the laid-out state.
        fields = std::make_unique<FieldLayoutPanel>(panel, FieldLayout::Variant::recordEditor(FieldRecordKind::Master),
                                                    source);
        fields->LayoutFields(*fieldQuery);
        show();
    }

    // Null when slot's caption is not a QLabel; the designer preview uses tool buttons instead.
    QLabel *label(int slot) { return qobject_cast<QLabel *>(fields->caption(slot)); }

    SqlQuery *fieldQuery = nullptr;
    SqlQuery *records = nullptr;
    DataSource *source = nullptr;
    // Destroyed by the fixture after TearDown has already reset the window, which has deleted the
    // panel and the widgets on it.
    std::unique_ptr<FieldLayoutPanel> fields;
};

TEST_F(MasterPanel, EditorsStandWhereTheLayoutPutsThem)
{
    const FieldLayout &layout = fields->layout();
    int editors = 0;
    // Every editor of the model, parked ones included, must have a widget on the panel that
    // matches its name, geometry and view flag. There are 38 in all for this definition set.
    for (std::size_t i = 0; i < layout.editors().size(); ++i) {
        const FieldLayout::Editor &e = layout.editors()[i];
        QWidget *w = fields->editorAt(int(i));
        ASSERT_TRUE(w) << e.name.toStdString();
        EXPECT_EQ(w->parentWidget(), panel);
        EXPECT_EQ(w->objectName(), e.name);
        EXPECT_EQ(w->geometry(), e.geometry) << e.name.toStdString();
        EXPECT_EQ(w->isVisible(), e.inView) << e.name.toStdString();
        ++editors;
    }
    EXPECT_EQ(editors, 38);

    // The name pick list spans the free slots 3 and 4; slot 9 is alone in
    // its row; slot 14 has two free slots to its right; row 5 is free, so
    // the note row comes up into it.
    EXPECT_EQ(fields->buttonEditor("ARCHIVE_NAME")->geometry(), QRect(264, 10, 537, 20));
    // Grid arithmetic: columns start at x = 63, 264, 465 and 666, a 201-pixel pitch, and a single
    // slot is 135 wide. Slot 9 widened over slots 10 to 12 is 135 + 3 × 201 = 738; slot 14 over 15
    // and 16 is 537.
    EXPECT_EQ(fields->plainEditor("TEXT_FIELD3")->geometry(), QRect(63, 50, 738, 20));
    EXPECT_EQ(fields->buttonEditor("TEXT_FIELD4")->geometry(), QRect(264, 70, 537, 20));
    EXPECT_EQ(fields->buttonEditor("DATE_FIELD2")->geometry(), QRect(63, 70, 135, 20));
    // Slot 8 is the last column of row 2 and holds a number, so it stays one slot wide.
    EXPECT_EQ(fields->plainEditor("NUMBER_FIELD1")->geometry(), QRect(666, 30, 135, 20));
    EXPECT_EQ(fields->plainEditor("TEXT_NOTE")->geometry(), QRect(63, 90, 738, 20));
    // The plain twin of the pick-list name and the unslotted TEXT_FIELD5 both exist but are out of
    // view.
    EXPECT_FALSE(fields->plainEditor("ARCHIVE_NAME")->isVisible());
    EXPECT_FALSE(fields->plainEditor("TEXT_FIELD5")->isVisible());
    EXPECT_EQ(fields->slotEditor(14), fields->buttonEditor("TEXT_FIELD4"));

    // Captions end 2 pixels left of their editors, centred on the editor's row.
    struct Expect
    {
        int slot;
        const char *text;
        int right;
    };
    // Each caption's right edge sits 2 pixels left of its column, e.g. 264 − 2 = 262. Slot 13
    // gives 60 because rows 4 and 5 put their column 1 caption a pixel further left. The note
    // caption keeps 61 after moving up into row 5.
    for (const Expect &x : {Expect{1, "档案编号", 61}, Expect{6, "保密等级", 262}, Expect{8, "页数", 664},
                            Expect{9, "责任者", 61}, Expect{13, "起始日期", 60}, Expect{14, "全宗号", 262},
                            Expect{21, "备注说明", 61}}) {
        QLabel *l = label(x.slot);
        ASSERT_TRUE(l) << x.slot;
        EXPECT_EQ(l->objectName(), QString("Label%1").arg(x.slot));
        EXPECT_EQ(l->text(), u(x.text));
        EXPECT_TRUE(l->isVisible()) << x.slot;
        EXPECT_EQ(l->geometry().right() + 1, x.right) << x.slot;
        // The label may be wider than its 36-pixel anchor: it keeps its right edge and grows left
        // to fit its text.
        EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text()));
        // The note is looked up by name; every other slot's editor is found through its occupant.
        QWidget *editor = x.slot == 21 ? fields->plainEditor("TEXT_NOTE") : fields->editorAt(fields->layout().occupant(x.slot));
        // Caption anchors are 12 high and 4 below the editor's top, e.g. 14 + 6 = 20 against 10 +
        // 10 = 20, so the centres agree.
        EXPECT_LE(std::abs(l->geometry().center().y() - editor->geometry().center().y()), 1) << x.slot;
    }
    // Free slots are hidden and their text is reset to the undefined caption.
    for (int slot : {3, 4, 10, 11, 12, 15, 16, 17, 18, 19, 20}) {
        EXPECT_FALSE(label(slot)->isVisible()) << slot;
        EXPECT_EQ(label(slot)->text(), u("未定义"));
    }
}

TEST_F(MasterPanel, EditorsShowTheRecordTheyAreBoundTo)
{
    auto *name = fields->buttonEditor("ARCHIVE_NAME");
    auto *date = fields->buttonEditor("DATE_FIELD1");
    auto *pages = fields->plainEditor("NUMBER_FIELD1");
    auto *number = fields->plainEditor("ARCHIVE_ID");
    // The number column is shown in the form's fixed editor name, not in a name built from the
    // column.
    EXPECT_EQ(number->objectName(), "VelDBEdit41");
    EXPECT_EQ(name->text(), u("关于档案整理的通知"));
    EXPECT_EQ(fields->buttonEditor("TEXT_FIELD1")->text(), u("秘密"));
    EXPECT_EQ(number->text(), "WS-001");
    EXPECT_EQ(fields->plainEditor("TEXT_NOTE")->text(), u("第一卷"));
    // The date's text format is not pinned here, only that the bound value shows.
    EXPECT_FALSE(date->text().isEmpty());
    EXPECT_EQ(date->EditType(), VelEditTypes::etDate);
    EXPECT_EQ(pages->EditType(), VelEditTypes::etFloat);
    EXPECT_EQ(pages->MaxLength(), 12);
    EXPECT_EQ(name->dataSource(), source);
    EXPECT_EQ(name->DataField(), "ARCHIVE_NAME");
    // A field without a slot is bound all the same, out of view.
    EXPECT_EQ(fields->plainEditor("TEXT_FIELD5")->dataSource(), source);
    EXPECT_EQ(fields->plainEditor("TEXT_FIELD5")->text(), u("甲"));
    // The editors of undefined columns stay unbound; the twins of placed pick
    // lists keep their column and the form's binding.
    EXPECT_EQ(fields->plainEditor("TEXT_FIELD6")->dataSource(), nullptr);
    EXPECT_EQ(fields->plainEditor("TEXT_FIELD6")->DataField(), "TEXT_FIELD6");
    EXPECT_EQ(fields->buttonEditor("TEXT_FIELD2")->dataSource(), nullptr);

    // The editors follow the query through source without any new layout call.
    records->Next();
    EXPECT_EQ(name->text(), u("年度工作总结"));
    EXPECT_EQ(number->text(), "WS-002");
    EXPECT_EQ(pages->text(), "30");
    EXPECT_EQ(fields->plainEditor("TEXT_NOTE")->text(), u("第二卷"));

    // The definitions query is read to its end and left open for its owner.
    EXPECT_TRUE(fieldQuery->Active());
    EXPECT_TRUE(fieldQuery->Eof());
}

TEST_F(MasterPanel, TabVisitsThePlacedEditorsInSlotOrder)
{
    // Slots 1, 2, 5, 6, 7, 8, 9, 13, 14 and 21 in order, then a wrap back to the number. Hidden,
    // parked and unslotted editors never take focus.
    const QStringList forward{"VelDBEdit41",
                              "VelDBComboEdit_ARCHIVE_NAME",
                              "VelDBComboEdit_DATE_FIELD1",
                              "VelDBComboEdit_TEXT_FIELD1",
                              "VelDBEdit_TEXT_FIELD2",
                              "VelDBEdit_NUMBER_FIELD1",
                              "VelDBEdit_TEXT_FIELD3",
                              "VelDBComboEdit_DATE_FIELD2",
                              "VelDBComboEdit_TEXT_FIELD4",
                              "VelDBEdit_TEXT_NOTE",
                              "VelDBEdit41"};
    EXPECT_EQ(tabThrough(fields->plainEditor("ARCHIVE_ID"), 10), forward);
    QStringList backward = forward;
    // The list starts and ends with the same name, so the backward walk is its exact reverse.
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(tabThrough(fields->plainEditor("ARCHIVE_ID"), 10, true), backward);
    QStringList sequence;
    for (QWidget *w : fields->tabSequence())
        sequence << w->objectName();
    // tabSequence lists each editor once, without the wrap-around entry.
    EXPECT_EQ(sequence, forward.mid(0, 10));
}

TEST_F(MasterPanel, PictureOfTheLaidOutRecord)
{
    const QImage image = panel->grab().toImage();
    ASSERT_EQ(image.size(), QSize(807, 144));
    // The caption of slot 6 is drawn; below the note row, which came up
    // into row 5, the panel is bare.
    auto inked = [&](QRect r, QRgb background) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.pixel(x, y) != background)
                    return true;
        return false;
    };
    // The pixel at (2, 140) lies in the strip that must be bare, so it serves as the background
    // colour.
    const QRgb background = image.pixel(2, 140);
    EXPECT_TRUE(inked(label(6)->geometry(), background));
    // The note editor's rectangle after moving up into row 5: y 90 to 109. Everything from y = 112
    // down must show no ink.
    EXPECT_TRUE(inked(QRect(63, 90, 738, 20), background));
    EXPECT_FALSE(inked(QRect(0, 112, 807, 32), background));
    // Saves the picture only when this environment variable is set.
    if (const QString path = qEnvironmentVariable("VEL_FIELD_LAYOUT_SHOT"); !path.isEmpty())
        image.save(path);
}

TEST_F(FieldLayoutPanelTest, TheDetailEditorWithoutDefinitionsShowsNumberNameAndNote)
{
    // The form's own number editor is used, not doubled.
    auto *formNumber = new TVelDBEdit(panel);
    // Created before the FieldLayoutPanel, so the panel adopts this editor as its number editor
    // instead of making a second one, as checked right after construction.
    formNumber->setObjectName("VelDBEdit41");
    db.exec(u("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE (ARCHIVE_RECORD_ID, DETAIL_RECORD_ID, DETAIL_ARCHIVE_ID,"
              " DETAIL_ARCHIVE_NAME, DETAIL_TEXT_NOTE) VALUES ('A1', 'C240101000001', 'MX-01', '会议纪要', '附件三页')"));
    // The detail definition table has no rows, so LayoutFields takes the fallback of number, name
    // and note.
    SqlQuery *definitions = query("SELECT * FROM SYS_ARCHIVE_DETAIL_FIELD_TABLE ORDER BY FIELD_ORDER");
    SqlQuery *details = query("SELECT * FROM VEL_ARCHIVE_DETAIL_TABLE");
    auto *source = new DataSource(details, window.get());

    FieldLayoutPanel fields(panel, FieldLayout::Variant::recordEditor(FieldRecordKind::Detail), source);
    EXPECT_EQ(fields.plainEditor("ARCHIVE_ID"), formNumber);
    fields.LayoutFields(*definitions);
    show();

    // The adopted editor is rebound to the detail number column.
    EXPECT_EQ(formNumber->DataField(), "DETAIL_ARCHIVE_ID");
    EXPECT_EQ(formNumber->text(), "MX-01");
    EXPECT_EQ(fields.plainEditor("ARCHIVE_NAME")->objectName(), "VelDBEdit_DETAIL_ARCHIVE_NAME");
    EXPECT_EQ(fields.plainEditor("ARCHIVE_NAME")->text(), u("会议纪要"));
    // The fallback name is not a remembered slot editor, so it stays one slot wide. With rows 2 to
    // 5 empty, the note moves up to row 2 at y = 30.
    EXPECT_EQ(fields.plainEditor("ARCHIVE_NAME")->geometry(), QRect(264, 10, 135, 20));
    EXPECT_EQ(fields.plainEditor("TEXT_NOTE")->text(), u("附件三页"));
    EXPECT_EQ(fields.plainEditor("TEXT_NOTE")->geometry(), QRect(63, 30, 738, 20));
    auto *caption2 = qobject_cast<QLabel *>(fields.caption(2));
    auto *caption21 = qobject_cast<QLabel *>(fields.caption(21));
    ASSERT_NE(caption2, nullptr);
    ASSERT_NE(caption21, nullptr);
    EXPECT_EQ(caption2->text(), u("资料名称"));
    EXPECT_EQ(caption21->text(), u("备注"));
    EXPECT_FALSE(fields.caption(5)->isVisible());
    // Only the three fallback editors are Tab stops, so the fourth press wraps to the number.
    EXPECT_EQ(tabThrough(formNumber, 3),
              QStringList({"VelDBEdit41", "VelDBEdit_DETAIL_ARCHIVE_NAME", "VelDBEdit_DETAIL_TEXT_NOTE", "VelDBEdit41"}));
}

TEST_F(FieldLayoutPanelTest, ThePreviewCaptionsTheDesignersSlotButtonsAndBindsNothing)
{
    // Slot captions in the preview are the designer's buttons SpeedButton1 to 21, so buttons[i] is
    // slot i + 1.
    QList<QToolButton *> buttons;
    for (int slot = 1; slot <= 21; ++slot) {
        auto *b = new QToolButton(panel);
        b->setObjectName(QString("SpeedButton%1").arg(slot));
        b->setText(u("未定义"));
        buttons << b;
    }
    // No data source is passed; the preview is given definitions directly rather than through a
    // query.
    FieldLayoutPanel preview(panel, FieldLayout::Variant::designerPreview(FieldRecordKind::Master));
    preview.LayoutFields({{"ARCHIVE_NAME", u("档案名称"), "T", 2}, {"TEXT_FIELD1", u("保密等级"), "DT", 6}});
    QWidget *placed = preview.PlaceField("DATE_FIELD1", "D", 12, u("归档日期"));
    show();

    EXPECT_EQ(placed, preview.buttonEditor("DATE_FIELD1"));
    // Slot 12 is row 3, column 4, so y = 50. The preview's column 4 starts at 668, not the 666 of
    // the record editor.
    EXPECT_EQ(placed->geometry(), QRect(668, 50, 135, 20));
    EXPECT_TRUE(placed->isVisible());
    EXPECT_EQ(buttons[1]->text(), u("档案名称"));
    EXPECT_EQ(buttons[5]->text(), u("保密等级"));
    EXPECT_EQ(buttons[11]->text(), u("归档日期"));
    // Unused buttons keep their text and stay visible; the preview does not hide free captions.
    EXPECT_EQ(buttons[2]->text(), u("未定义"));
    EXPECT_TRUE(buttons[2]->isVisible());
    EXPECT_EQ(preview.buttonEditor("TEXT_FIELD1")->geometry(), QRect(264, 30, 135, 20));
    // TEXT_FIELD1 is a DT field, so its plain twin is out of view while the pick list stands in
    // slot 6.
    EXPECT_FALSE(preview.plainEditor("TEXT_FIELD1")->isVisible());
    for (QWidget *w : {static_cast<QWidget *>(preview.buttonEditor("TEXT_FIELD1")),
                       static_cast<QWidget *>(preview.plainEditor("ARCHIVE_NAME"))})
        EXPECT_EQ(dataAware(w)->dataSource(), nullptr);
    // The preview writes into the existing buttons and creates no QLabel captions.
    EXPECT_TRUE(panel->findChildren<QLabel *>().isEmpty());
}

} // namespace
