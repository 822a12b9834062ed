#pragma once
// The user list as the users window prints it, over the users table of a
// fresh database: A4 portrait, 38 rows a page, the title in the page header,
// five framed columns, and the footer "共:" n "页" "第:" n "页" "打印日期:" date.
// Heights in millimetres: margins 15 top and bottom, page header 16, column
// header 8, row 6, footer 8.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <memory>

#include "platform/DataEngine.h"
#include "platform/PrinterDevMode.h"
#include "platform/SqlQuery.h"
#include "reports/ListReport.h"
#include "support/TestSupport.h"

class ListReportFixture : public testing_support::TempFolderTest
{
protected:
    static constexpr double kTop = 15, kHeader = 16, kColumns = 8, kRow = 6, kFooter = 8;

    void SetUp() override
    {
        TempFolderTest::SetUp();
        db().open(dbFolder());
        printer_devmode::resetCurrentPrinter();
    }
    void TearDown() override
    {
        report.reset();
        users.reset();
        db().close();
        printer_devmode::resetCurrentPrinter();
        TempFolderTest::TearDown();
    }

    static Database &db() { return Database::instance(); }

    // Users "U00001".. with names "用户1".. and dates from 2024-01-01.
    void addUsers(int count)
    {
        db().exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                                 "INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME, SYS_USER, STOP_RIGHT, NOTE, CREATE_DATE)"
                                 " SELECT printf('U%05d', x), '用户' || x, '否',"
                                 " CASE WHEN x % 2 = 0 THEN '停用' ELSE '有效' END, '备注' || x,"
                                 " date('2024-01-01', '+' || (x - 1) || ' days') FROM c")
                      .arg(count));
    }

    void openUsers()
    {
        users = std::make_unique<SqlQuery>();
        users->setDatabase(&db());
        users->SQL().setText("SELECT * FROM SYS_USER_TABLE ORDER BY USE_ID");
        users->Open();
    }

    // The user list over `users` (opened when it is not yet).
    TListReport &userList(int rowsPerPage = 38)
    {
        if (!users)
            openUsers();
        report = std::make_unique<TListReport>();
        TListReport &r = *report;
        r.setObjectName(QStringLiteral("RepUser"));
        r.DataSet = users.get();
        r.ReportTitle = QString::fromUtf8("用户列表");
        r.RowsPerPage = rowsPerPage;
        r.TopMargin = kTop;
        r.BottomMargin = kTop;
        r.PrintDate = QDate(2024, 5, 6);
        TListReportBand &header = r.AddBand(TListBandKind::PageHeader, kHeader);
        TListReportItem title;
        title.Kind = TListItemKind::ReportTitle;
        title.Name = QStringLiteral("QRLabelTitle");
        title.Rect = QRectF(0, 0, 180, 12);
        title.Alignment = Qt::AlignCenter;
        header.Items << title;
        r.SetColumns({{"USE_ID", QString::fromUtf8("用户编号"), 25},
                      {"USE_NAME", QString::fromUtf8("用户姓名"), 40},
                      {"STOP_RIGHT", QString::fromUtf8("用户状态"), 25},
                      {"CREATE_DATE", QString::fromUtf8("注册日期"), 30},
                      {"NOTE", QString::fromUtf8("备注"), 60}},
                     kColumns, kRow);
        TListReportBand &footer = r.AddBand(TListBandKind::PageFooter, kFooter);
        auto add = [&footer](TListItemKind kind, const char *name, const char *text, double left) {
            TListReportItem i;
            i.Kind = kind;
            i.Name = QString::fromLatin1(name);
            i.Text = QString::fromUtf8(text);
            i.Rect = QRectF(left, 1, 20, 6);
            footer.Items << i;
        };
        add(TListItemKind::PageCount, "QRLabelTotalPageNumber", "共:", 0);
        add(TListItemKind::Label, "QRLabel1", "页", 20);
        add(TListItemKind::PageNumber, "QRSysData1", "第:", 40);
        add(TListItemKind::Label, "QRLabel2", "页", 60);
        add(TListItemKind::Date, "QRSysData2", "打印日期:", 120);
        return r;
    }

    // Pages in a PDF file (its page objects).
    static int pdfPages(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QString text = QString::fromLatin1(f.readAll());
        return int(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])"))));
    }

    std::unique_ptr<SqlQuery> users;
    std::unique_ptr<TListReport> report;
};
