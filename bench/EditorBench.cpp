// The archive record editor over a large register, as the archive window
// opens it on a type node.
//
//   editor-saves [SAVES] [ROWS]  (standard: 1,000 saves over 100,000 rows) a
//                                register of ROWS records; the editor over
//                                the records of type 001, numbering by type
//                                with automatic numbers; SAVES records added
//                                with 增加 and saved with 保存, each checked
//                                for its number and record id
//   editor-shot FILE.png         the editor with the default field layout on
//                                a record of a small register (under a display
//                                server the window is shown and left for a
//                                screen grab for a few seconds; offscreen it
//                                is drawn into FILE.png)
#include "ArchiveRegister.h"
#include "BenchRegistry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "core/FieldDefinitions.h"
#include "core/GlobalVarUnit.h"
#include "core/VelQuery.h"
#include "records/EditArchivesForm.h"
#include "platform/UserPrompts.h"

namespace {

// Builds a rule whose base select, ending in WHERE, reads the given field from the master table.
// It has one condition on that field and is marked FailIfFound and AlwaysCheck. editorSaves treats
// any message as a failed run, so a rule that reports a duplicate fails the benchmark.
TCheckData duplicateRule(const QString &field, const QString &message)
{
    TCheckData r;
    r.BaseSql = QStringLiteral("SELECT %1 FROM VEL_ARCHIVE_MASTER_TABLE WHERE ").arg(field);
    r.KeyField = field;
    r.Conditions[0] = {field, field, QString(), QString(), QStringLiteral("C")};
    r.Message = message;
    r.FailIfFound = true;
    r.AlwaysCheck = true;
    return r;
}

// The register, the archive window's query over type 001 with its rules, and
// the editor over it, as the window sets them.
struct EditorSetup
{
    // `dir` is declared first, so it is built before the database opens inside it and destroyed
    // only after everything else.
    QTemporaryDir dir;
    QWidget window;
    UpdateSql statements;
    TVelQuery *fields = nullptr;
    TVelQuery *query = nullptr;
    TEditArchivesForm *editor = nullptr;

    explicit EditorSetup(int rows)
    {
        Database &db = Database::instance();
        db.open(dir.path());
        bench::fillRegister(db, rows);
        // Type 001 is the type the query below selects and the type the editor is given.
        db.exec(QStringLiteral("INSERT INTO VEL_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ORDER_ID, ARCHIVE_TYPE_NAME, PRIOR_ID)"
                               " VALUES ('001', 1, '文书档案', 'G001')"));
        FieldDefinitions::seedDefaults(db, FieldRecordKind::Master);
        CurrentUserName = QStringLiteral("张伟");
        ArchiveIdCaption = QStringLiteral("档案编号");
        ArchiveNameCaption = QStringLiteral("档案名称");

        window.setObjectName(QStringLiteral("ArchiveForm"));
        bench::archiveStatements(statements, bench::archiveColumns());
        // The field query lists the master field definitions seeded above, in FIELD_ORDER order;
        // the editor gets it as FieldQuery.
        fields = new TVelQuery(&window);
        fields->setDatabase(&db);
        fields->SQL().setText(QStringLiteral("SELECT * FROM SYS_ARCHIVE_FIELD_TABLE ORDER BY FIELD_ORDER"));
        fields->OpenQuery();
        query = new TVelQuery(&window);
        query->setObjectName(QStringLiteral("Query"));
        query->setDatabase(&db);
        query->setSqlType(urStandard);
        query->setCachedUpdates(true);
        query->setUpdateObject(&statements);
        query->setTableName(QStringLiteral("VEL_ARCHIVE_MASTER_TABLE"));
        query->YearMonth = QStringLiteral("202403");
        // The first three characters of the type id are compared, so the query takes type 001 and
        // every type whose id starts with 001.
        query->SQL().setText(QStringLiteral("SELECT * FROM VEL_ARCHIVE_MASTER_TABLE WHERE "
                                            "SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = '001' ORDER BY ARCHIVE_ID"));
        auto inserts = makeSharedArray<TInsertData>();
        inserts->push_back({"ARCHIVE_RECORD_ID", "纪录编号", "", 12, "", nullptr, "T", "A"});
        // This rule takes CurrentUserName, which is set above. The assignment must therefore come
        // before these rules are built.
        inserts->push_back({"CREATE_NAME", "建档人员", "", 0, CurrentUserName, nullptr, "A", ""});
        inserts->push_back({"CREATE_DATE", "建档日期", "", 0, "2024-03-05", nullptr, "A", ""});
        inserts->push_back({"ARCHIVE_ID", "档案编号", "", 10, "", nullptr, "Y", ""});
        auto checks = makeSharedArray<TCheckData>();
        checks->push_back(duplicateRule(QStringLiteral("ARCHIVE_ID"), QStringLiteral("档案编号重复")));
        checks->push_back(duplicateRule(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("纪录编号重复")));
        query->SetInsertData(inserts);
        query->SetCheckData(checks);
        query->OpenQuery();

        // The editor is given the same query and rule arrays as the query itself, so the editor
        // and the query apply the same rules.
        editor = TVelBaseForm::Create<TEditArchivesForm>(&window);
        editor->EditDataSet = query;
        editor->Rights.Add = true;
        editor->FieldQuery = fields;
        editor->CheckRules = checks;
        editor->InsertRules = inserts;
        editor->TypeId = QStringLiteral("001");
        editor->TypeName = QStringLiteral("文书档案");
        editor->AutoNumber = true;
    }
    ~EditorSetup()
    {
        delete editor;
        Database::instance().close();
    }
};

int editorSaves(const QStringList &args)
{
    // Missing arguments take the standard values: for example, `editor-saves 50` makes 50 saves
    // over 100,000 rows.
    const int saves = args.value(0, QStringLiteral("1000")).toInt();
    const int rows = args.value(1, QStringLiteral("100000")).toInt();
    ArchiveIdScope = 2;
    EditorSetup setup(rows);
    QStringList messages;
    // Every message is recorded and answered No. Any recorded message makes the run fail below,
    // even if every save went through.
    UserPrompts::setMessageHandler([&](const UserPrompts::Message &m) {
        messages << m.text;
        return QMessageBox::No;
    });
    setup.editor->show();
    QApplication::processEvents();

    TVelQuery &q = *setup.query;
    int written = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < saves; ++i) {
        setup.editor->Button_addClick();
        q.FieldByName(QStringLiteral("ARCHIVE_NAME")).setAsString(QStringLiteral("新增档案%1").arg(i));
        setup.editor->button_saveClick();
        // A save counts only if the query is back in Browse state afterwards.
        written += q.State() == DataSetState::Browse ? 1 : 0;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    UserPrompts::setMessageHandler({});
    Database &db = Database::instance();
    // The count must equal SAVES, so every save must have received a distinct ARCHIVE_ID starting
    // with 2024 under type 001. Any such number already present in the filled register would push
    // the count past SAVES.
    const qint64 numbered = db.scalar(QStringLiteral("SELECT COUNT(DISTINCT ARCHIVE_ID) FROM VEL_ARCHIVE_MASTER_TABLE"
                                                     " WHERE ARCHIVE_TYPE_ID = '001' AND ARCHIVE_ID LIKE '2024%'"))
                                .toLongLong();
    if (written != saves || numbered != saves || !messages.isEmpty()) {
        std::fprintf(stderr, "editor-saves: %d of %d saved, %lld numbers, messages: %s\n", written, saves, numbered,
                     messages.join(QStringLiteral("; ")).toUtf8().constData());
        return 1;
    }
    bench::report(QStringLiteral("editor-saves %1 saves over %2 rows").arg(saves).arg(rows), seconds * 1000,
                  QStringLiteral("ms"));
    // For example, 1000 saves in 2.5 s are reported as 400 saves per second and 2.5 ms per save.
    bench::report(QStringLiteral("editor-saves saves per second"), saves / seconds, QStringLiteral("saves/s"));
    bench::report(QStringLiteral("editor-saves time per save"), seconds * 1000 / saves, QStringLiteral("ms"));
    return 0;
}

int editorShot(const QStringList &args)
{
    if (args.isEmpty()) {
        std::fprintf(stderr, "editor-shot FILE.png\n");
        return 2;
    }
    ArchiveIdScope = 0;
    // A register of 200 rows is enough here, because only the editor's layout is captured.
    EditorSetup setup(200);
    setup.editor->show();
    setup.editor->activateWindow();
    QApplication::processEvents();
    // Browse the first record, then start editing it as the user would.
    setup.editor->button_editClick();
    // Under a display server the window is kept alive for about six seconds, with events processed
    // and 20 ms sleeps in between, so the screen can be grabbed. Offscreen this wait is skipped.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QElapsedTimer shown;
        shown.start();
        while (shown.elapsed() < 6000) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
    }
    // The widget draws itself into the file, so the picture does not depend on what the screen
    // shows. The save's result is not checked, and the scenario returns 0 either way.
    setup.editor->grab().save(args.first());
    // Cancelling the edit started above leaves the record as it was before the window closes.
    setup.editor->button_cancelClick();
    return 0;
}

} // namespace

VEL_BENCH_SCENARIO("editor-saves", "[SAVES] [ROWS]", true, editorSaves);
VEL_BENCH_SCENARIO("editor-shot", "FILE.png", false, editorShot);
