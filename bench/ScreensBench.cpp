// Shows one of the program's windows on a demonstration register, for the
// screenshots of the README (scripts/screenshots takes them under a window
// manager while the window is up):
//
//   screens-show FOLDER WINDOW [SECONDS]
//
// FOLDER is a register made by `fill-db`. The program starts as it does for
// its user, logged on as the office's administrator (enrolled here when the
// register has none), its main window maximized, and WINDOW is opened from
// it: main (nothing more), archive (the archive window listing every
// record), editor (the record editor on the first record), details (the
// detail list of the record with the most details), preview (the
// preview of a list report "档案清单" from the archive window's report
// dialog) or staging (the Excel import window on 文书档案, type 001). The
// keyboard's views: placed-editor (the record editor where it places itself,
// editing), type-picker (the archive-type picker opened from it), grid-focus
// (the archive window's grid with the keyboard), find (the opening find
// dialog with the keyboard in its field list), numbering (the numbering
// dialog with the keyboard on 确定), users-saved (the users window after a
// user's note was typed and saved with F8), password-enter (the password
// window after Enter on 关闭[F4]) and template-title (the template title
// window as the designer opens it), type-adding (the archive type editor
// after 增加F5, "XX" typed into each of its read-only audit editors),
// settings-closed (the archive window whose 设 置 the user presses with the
// mouse: 设置档案提醒字段 is chosen and the reminder dialog closed with Esc),
// move-picker (the type chooser of 移动F9 on the archive window's second
// record), import-esc (the staging window's import window on the workbook
// given as a third argument after Esc in its mapping dialog), lend-refusal
// (the lending editor refusing a return date before the lend date). Message boxes
// are answered with their default and written to stderr.
#include "BenchRegistry.h"
#include "ShotSupport.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QTimer>
#include <cstdio>

#include "app/MainForm.h"
#include "app/PasswordChangeForm.h"
#include "app/UserForm.h"
#include "app/ProgramEntry.h"
#include "app/SetAutoIDForm.h"
#include "core/GlobalVarUnit.h"
#include "core/PasswordHash.h"
#include "core/VelQuery.h"
#include "definitions/ArchiveTypeForm.h"
#include "definitions/SetArchivesDatePromptForm.h"
#include "framework/FindFormDialog.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/SelectItemForm.h"
#include "framework/SelectItemQueryForm.h"
#include "import/IntoArchiveForm.h"
#include "import/SelectExcelIntoForm.h"
#include "framework/VelDBEdit.h"
#include "framework/VelEdit.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelRadioGroup.h"
#include "framework/VelTreeView.h"
#include "framework/WindowMessages.h"
#include "platform/AliasConfig.h"
#include "platform/DataEngine.h"
#include "platform/UserPrompts.h"
#include "records/ArchiveForm.h"
#include "records/EditArchivesForm.h"
#include "records/SelectArchivesLendForm.h"
#include "reports/ReportCell.h"
#include "reports/ReportLine.h"
#include "reports/ReportTemplate.h"
#include "reports/SavePrintTableForm.h"
#include "reports/SelectPrintTableForm.h"
#include "reports/TorvexForm.h"
#include "ui_MainForm.h"

namespace {

const char *const AdminId = "ADM";

// The register gets the office's name, an administrator with every right,
// and no backup offer at start-up.
void prepareRegister(const QString &folder)
{
    Database &db = Database::instance();
    db.open(folder);
    inTransaction(db, [&] {
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_COMPANY_TABLE")).toInt() == 0)
            db.exec(QStringLiteral("INSERT INTO SYS_COMPANY_TABLE (COMPANY_ID, COMPANY_NAME) VALUES ('000001', '市档案馆')"));
        db.exec(QStringLiteral("DELETE FROM SYS_USER_TABLE WHERE USE_ID = :I"), {{"I", AdminId}});
        db.exec(QStringLiteral("INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME, USE_PASSWORD, SYS_USER, STOP_RIGHT) "
                               "VALUES (:I, '王档案', :P, '是', '有效')"),
                {{"I", AdminId}, {"P", PasswordHash::hash(QStringLiteral("demo"))}});
        db.exec(QStringLiteral("DELETE FROM SYS_RIGHT_TABLE WHERE USE_ID = :I"), {{"I", AdminId}});
        db.exec(QStringLiteral("INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, ADD_RIGHT, EDIT_RIGHT, "
                               "DElETE_RIGHT, BROWSE_RIGHT, PRINT_RIGHT, VERIFY_RIGHT, CURRENCY_RIGHT) "
                               "SELECT :I, COMPOSE_ID, PROGRAM_ID, '是', '是', '是', '是', '是', '是', '是' "
                               "FROM SYS_PROGRAM_TABLE"),
                {{"I", AdminId}});
        db.exec(QStringLiteral("DELETE FROM SYS_ID_TABLE WHERE NAME_ID = '不自动数据备份'"));
        db.exec(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('不自动数据备份', '是')"));
    });
    db.close();
}

// A list report of the archive window: the office's name and title, a
// heading, then one line a record with its running number.
void addListTemplate(TArchiveForm *archive)
{
    QStringList captions;
    for (const TPrintFields &f : *archive->ListPrintFields)
        if (f.IsDetail && !f.DisplayName.isEmpty() && captions.size() < 5)
            captions << f.DisplayName;
    const QString id = QStringLiteral("BX2026000001");
    TReportTemplate t;
    const QList<QStringList> rows = {
        QStringList{QStringLiteral("<单位名称>"), QStringLiteral("档案清单")},
        QStringList{QStringLiteral("序号")} + captions,
        QStringList{QStringLiteral("`序号")},
    };
    for (int r = 0; r < rows.size(); ++r) {
        auto *line = new TReportLine;
        line->Control = &t;
        line->CreateCells(t.LeftMargin, int(captions.size()) + 1, t.PageWidth - t.LeftMargin - t.RightMargin);
        t.Lines.append(line);
        for (int c = 0; c <= captions.size(); ++c) {
            QString text = c < rows[r].size() ? rows[r][c] : QString();
            if (r == 2 && c > 0)
                text = QLatin1Char('[') + captions[c - 1] + QLatin1Char(']');
            line->Cells[c]->SetText(text);
        }
    }
    t.Relayout();
    t.SaveToFile(QDir(DatabaseFolder).filePath(id));
    Database &db = Database::instance();
    db.exec(QStringLiteral("DELETE FROM SYS_PRINT_NAME_TABLE WHERE PRINT_ID = :I"), {{"I", id}});
    db.exec(QStringLiteral("INSERT INTO SYS_PRINT_NAME_TABLE (PRINT_INDEX, PRINT_ID, PRINT_NAME, PRINT_TYPE) "
                           "VALUES ('ArchiveForm', :I, '档案清单', 'M')"),
            {{"I", id}});
}

// A key pressed and released where the window's focus is.
void pressKey(QWidget *window, int key, const QString &text = QString())
{
    QWidget *target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
}

// Runs a modal window for `seconds`, where the screenshot is taken.
int showFor(QDialog *d, int seconds, const QRect &where)
{
    d->setGeometry(where);
    QTimer::singleShot(seconds * 1000, d, [d] { d->done(QDialog::Rejected); });
    return d->exec();
}

int screensShow(const QStringList &args)
{
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: screens-show FOLDER main|archive|editor|details|preview|staging|placed-editor|type-picker|"
                             "grid-focus|find|numbering|users-saved|password-enter|template-title|type-adding|"
                             "settings-closed [SECONDS]\n");
        return 2;
    }
    const QString folder = QDir(args[0]).absolutePath(), which = args[1];
    const int seconds = args.size() > 2 ? args[2].toInt() : 20;
    prepareRegister(folder);
    AliasConfig::setAlias(AliasConfig::DefaultAlias, folder);
    TTorvexForm::InstallAsDesigner();
    UserPrompts::setMessageHandler([which, seconds](const UserPrompts::Message &m) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        if (which == QLatin1String("lend-refusal") && m.kind == UserPrompts::Kind::Warning) {
            // The refusal as the clerk sees it, over the editor.
            QMessageBox box(QMessageBox::Warning, m.title, m.text, QMessageBox::Ok, m.parent ? m.parent : QApplication::activeWindow());
            QTimer::singleShot(seconds * 1000, &box, [&box] { box.done(QMessageBox::Ok); });
            box.exec();
            return QMessageBox::Ok;
        }
        if (m.defaultButton != QMessageBox::NoButton)
            return m.defaultButton;
        return (m.buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    SetStartupChoiceHook([](StartupChoice) {
        CurrentUserID = QString::fromLatin1(AdminId);
        CurrentUserName = QStringLiteral("王档案");
        CurrentUserIsAdmin = true;
        return true;
    });
    if (!StartApplication())
        return 1;
    MainForm->showMaximized();
    QApplication::processEvents();

    const QRect screen = MainForm->screen()->availableGeometry();
    const QRect inset = screen.adjusted(60, 50, -60, -50);
    // The dialogs: the opening find lists everything; the editor, the report
    // dialog and the preview are shown as the user sees them.
    // A modal window shown where it places itself, for `seconds`.
    auto showPlaced = [seconds](QDialog *d, QWidget *focus) {
        QTimer::singleShot(seconds * 1000, d, [d] {
            // An editor leaves the record as it found it.
            if (auto *cancel = d->findChild<QAbstractButton *>(QStringLiteral("button_cancel")))
                if (cancel->isEnabled())
                    cancel->click();
            d->done(QDialog::Rejected);
        });
        if (focus)
            QTimer::singleShot(300, focus, [focus] { focus->setFocus(Qt::TabFocusReason); });
        return d->exec();
    };
    UserPrompts::setDialogHandler([&](QDialog *d) {
        if (which == QLatin1String("find"))
            if (auto *find = qobject_cast<TVelFindForm *>(d))
                return showPlaced(d, static_cast<QWidget *>(find->ComboBox1));
        if (bench::chooseAllData(d))
            return d->result();
        if (which == QLatin1String("numbering"))
            if (auto *numbering = qobject_cast<TSetAutoIDForm *>(d))
                return showPlaced(d, numbering->Button_ok);
        if ((which == QLatin1String("type-picker") || which == QLatin1String("move-picker"))
            && qobject_cast<TSelectArchivesTypeForm *>(d))
            return showPlaced(d, nullptr);
        if (which == QLatin1String("lend-refusal")) {
            if (qobject_cast<TSelectArchivesLendForm *>(d)) {
                QTimer::singleShot(300, d, [d] { pressKey(d, Qt::Key_F5); });
                return showPlaced(d, nullptr);
            }
            if (auto *editor = qobject_cast<TEditArchivesLendForm *>(d)) {
                // Lent on 03-12, back on 03-01: 保存F8 is refused.
                QTimer::singleShot(300, editor, [editor] {
                    DataSet *lending = editor->EditDataSet;
                    lending->FieldByName(QStringLiteral("LEND_ID")).setAsString(QStringLiteral("J-900"));
                    lending->FieldByName(QStringLiteral("LEND_NAME")).setAsString(QStringLiteral("李四"));
                    lending->FieldByName(QStringLiteral("LEND_DATE")).setAsString(QStringLiteral("2024-03-12"));
                    lending->FieldByName(QStringLiteral("RETURN_DATE")).setAsString(QStringLiteral("2024-03-01"));
                    pressKey(editor, Qt::Key_F8);
                });
                return showPlaced(d, nullptr);
            }
        }
        if (which == QLatin1String("import-esc")) {
            if (auto *import = qobject_cast<TSelectExcelIntoForm *>(d)) {
                QTimer::singleShot(300, import, [import, book = args.value(3)] {
                    import->OpenWorkbook(book);
                    import->Button_ok->setFocus(Qt::TabFocusReason);
                    pressKey(import, Qt::Key_Space);
                });
                return showPlaced(d, nullptr);
            }
            if (dynamic_cast<TImportMappingDialog *>(d)) {
                QTimer::singleShot(500, d, [d] { pressKey(d, Qt::Key_Escape); });
                return d->exec();
            }
        }
        if (auto *editor = qobject_cast<TEditArchivesForm *>(d);
            editor && (which == QLatin1String("placed-editor") || which == QLatin1String("type-picker"))) {
            QTimer::singleShot(200, editor, [editor, picker = which == QLatin1String("type-picker")] {
                editor->button_edit->click();
                if (picker)
                    editor->Button_Type->click();
            });
            return showPlaced(d, nullptr);
        }
        if (which == QLatin1String("settings-closed")) {
            if (auto *menu = qobject_cast<TSelectItemQueryForm *>(d)) {
                d->show();
                menu->RadioGroup->setItemIndex(1); // 设置档案提醒字段
                menu->Button_ok->click();
                return d->result();
            }
            if (qobject_cast<TSetArchivesDatePromptForm *>(d)) {
                QTimer::singleShot(500, d, [d] { pressKey(d, Qt::Key_Escape); });
                return d->exec();
            }
        }
        if (qobject_cast<SelectItemDialog *>(d))
            return int(QDialog::Rejected); // the sort chooser: by archive number
        if (auto *reports = qobject_cast<TSelectPrintTableForm *>(d)) {
            d->show();
            QApplication::processEvents();
            reports->RadioGroup->setItemIndex(0);
            reports->Button_Pre->click();
            return int(QDialog::Rejected);
        }
        if (which == QLatin1String("editor") || which == QLatin1String("preview") || which == QLatin1String("details")) {
            const QSize size = which == QLatin1String("editor") ? d->sizeHint().expandedTo(d->size()) : inset.size();
            const QRect where = QRect(QPoint(0, 0), size.boundedTo(inset.size()));
            return showFor(d, seconds, where.translated(inset.center() - where.center()));
        }
        return int(QDialog::Rejected);
    });

    TArchiveForm *archive = nullptr;
    const bool keysView = which == QLatin1String("users-saved") || which == QLatin1String("password-enter")
                          || which == QLatin1String("template-title") || which == QLatin1String("type-adding");
    if (which == QLatin1String("users-saved")) {
        MainForm->ui->USERMENU->trigger();
        QApplication::processEvents();
        auto *users = qobject_cast<TUserForm *>(FindTopLevelWindow(QStringLiteral("UserForm")));
        if (!users)
            return 1;
        pressKey(users, Qt::Key_F6);
        users->VelDBEdit3->setFocus(Qt::TabFocusReason);
        for (const QChar ch : QStringLiteral("ok"))
            pressKey(users, Qt::Key_unknown, QString(ch));
        pressKey(users, Qt::Key_F8);
    } else if (which == QLatin1String("type-adding")) {
        MainForm->ui->MenuArchiveType->trigger();
        QApplication::processEvents();
        auto *types = qobject_cast<TArchiveTypeForm *>(FindTopLevelWindow(QStringLiteral("ArchiveTypeForm")));
        if (!types)
            return 1;
        types->VelTreeView->setFocus(Qt::TabFocusReason);
        pressKey(types, Qt::Key_F5);
        for (const char *name : {"VelDBEdit4", "VelDBEdit5", "VelDBEdit6", "VelDBEdit7"})
            if (auto *audit = types->findChild<QWidget *>(QLatin1String(name))) {
                audit->setFocus(Qt::TabFocusReason);
                for (const QChar ch : QStringLiteral("XX"))
                    pressKey(types, Qt::Key_unknown, QString(ch));
            }
    } else if (which == QLatin1String("password-enter")) {
        MainForm->ui->CHANGEPASSWORDMENU->trigger();
        QApplication::processEvents();
        if (auto *password = qobject_cast<TPasswordChangeForm *>(FindTopLevelWindow(QStringLiteral("PasswordChangeForm")))) {
            password->Button_Close->setFocus(Qt::TabFocusReason);
            pressKey(password, Qt::Key_Return);
        }
    }
    if (keysView) {
        // Shown above.
    } else if (which == QLatin1String("numbering")) {
        MainForm->ui->N28->trigger();
        QApplication::processEvents();
    } else if (which != QLatin1String("main") && which != QLatin1String("staging") && which != QLatin1String("import-esc")) {
        MainForm->ui->N13->trigger();
        QApplication::processEvents();
        archive = qobject_cast<TArchiveForm *>(FindTopLevelWindow(QStringLiteral("ArchiveForm")));
        if (!archive)
            return 1;
    }
    if (which == QLatin1String("staging") || which == QLatin1String("import-esc")) {
        MainForm->ui->EXCEL1->trigger();
        QApplication::processEvents();
        // The staged rows are listed under their type: 文书档案.
        if (auto *staging = qobject_cast<TIntoArchiveForm *>(FindTopLevelWindow(QStringLiteral("IntoArchiveForm")))) {
            staging->VelTreeView->expandItem(staging->VelTreeView->RootNode);
            SelectArchiveTypeNode(*staging->VelTreeView, QStringLiteral("001"));
            QApplication::processEvents();
        }
    }
    if (which == QLatin1String("editor") || which == QLatin1String("placed-editor")
        || which == QLatin1String("type-picker")) {
        archive->DBGrid1DblClick();
    } else if (which == QLatin1String("lend-refusal")) {
        archive->DBGrid1->setFocus(Qt::TabFocusReason);
        archive->SpeedButton2->click();
    } else if (which == QLatin1String("move-picker")) {
        archive->DBGrid1->setFocus(Qt::TabFocusReason);
        archive->Query->Next();
        pressKey(archive, Qt::Key_F9);
    } else if (which == QLatin1String("import-esc")) {
        if (auto *staging = qobject_cast<TIntoArchiveForm *>(FindTopLevelWindow(QStringLiteral("IntoArchiveForm"))))
            pressKey(staging, Qt::Key_F5);
    } else if (which == QLatin1String("numbering") || which == QLatin1String("find")) {
        // Shown by the dialog handler.
    } else if (which == QLatin1String("template-title")) {
        TSavePrintTableForm title(MainForm);
        QTimer::singleShot(seconds * 1000, &title, [&title] { title.done(QDialog::Rejected); });
        title.exec();
    } else if (which == QLatin1String("details")) {
        // The record with the most details.
        const QString id = Database::instance()
                               .scalar(QStringLiteral("SELECT ARCHIVE_RECORD_ID FROM VEL_ARCHIVE_DETAIL_TABLE GROUP BY "
                                                      "ARCHIVE_RECORD_ID ORDER BY COUNT(*) DESC, 1 LIMIT 1"))
                               .toString();
        archive->Query->Locate(QStringLiteral("ARCHIVE_RECORD_ID"), id);
        archive->SpeedButton1->click();
    } else if (which == QLatin1String("preview")) {
        addListTemplate(archive);
        archive->button_print->click();
    } else {
        if (which == QLatin1String("grid-focus")) {
            archive->DBGrid1->setFocus(Qt::TabFocusReason);
            archive->DBGrid1->setCurrentIndex(archive->DBGrid1->model()->index(2, 1));
        }
        if (which == QLatin1String("settings-closed"))
            archive->DBGrid1->setFocus(Qt::TabFocusReason); // 设 置 is then pressed with the mouse
        QEventLoop wait;
        QTimer::singleShot(seconds * 1000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    UserPrompts::setDialogHandler({});
    for (const char *name : {"ArchiveForm", "IntoArchiveForm", "UserForm", "PasswordChangeForm"})
        if (QWidget *w = FindTopLevelWindow(QString::fromLatin1(name)))
            w->close();
    QApplication::processEvents();
    FinishApplication();
    return 0;
}

} // namespace

VEL_BENCH_SCENARIO("screens-show", "FOLDER main|archive|editor|details|preview|staging|type-adding|... [SECONDS]", false, screensShow);
