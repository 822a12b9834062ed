/*
 * Builds a fixed demonstration register. TextMaker draws every name, title, date and sentence from
 * one seeded generator; typeTree lays out the types; fillDemoRegister writes the types and then,
 * for each record, a master row, its details and perhaps a lending, binding values to the :pN
 * placeholders that placeholders makes and bindAll fills. Since all draws share one generator in
 * one fixed order, adding, removing or reordering any TextMaker call changes every value written
 * after it, though the register stays the same from run to run.
 */
#pragma once
// The demonstration register of `velarchives-bench fill-db`: N archive records
// with realistic Chinese text under a small type tree (five types of three
// sub-types each), each with up to three detail records and about one in three
// with a lending. Drawn from a fixed seed, so every run writes the same
// register. The tests that need a register as an office has it use it too.
#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <random>

#include "platform/DataEngine.h"

namespace bench {

namespace demo {

// Realistic register text, drawn from a fixed seed so that every run writes the same database.
class TextMaker
{
public:
    explicit TextMaker(unsigned seed) : m_rng(seed) {}

    // Both bounds are inclusive, so number(0, 3) yields one of 0, 1, 2 or 3.
    int number(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    // One draw from 1 to 100; chance(30) is true for 30 of the 100 outcomes.
    bool chance(int percent) { return number(1, 100) <= percent; }
    // The list must not be empty, since the upper bound would be -1.
    QString pick(const QStringList &list) { return list[number(0, int(list.size()) - 1)]; }
    // Each name costs two draws, surname first.
    QString person() { return pick(Surnames) + pick(GivenNames); }
    QString organisation() { return pick(Places) + pick(Offices); }
    QString title()
    {
        // Four title forms, each equally likely.
        switch (number(0, 3)) {
        case 0:
            return QStringLiteral("关于") + organisation() + pick(Topics) + QStringLiteral("的") + pick(Kinds);
        case 1:
            return organisation() + QString::number(number(2001, 2024)) + QStringLiteral("年度") + pick(Topics)
                   + pick(Kinds);
        case 2:
            return pick(Places) + pick(Projects) + pick(Topics) + QStringLiteral("资料");
        default:
            return QStringLiteral("关于") + pick(Topics) + QStringLiteral("有关问题的") + pick(Kinds);
        }
    }
    // Draws the phrase count first, then one phrase per part; sentence(2, 4) gives two to four
    // phrases joined by "，" and closed by "。".
    QString sentence(int minParts, int maxParts)
    {
        QStringList parts;
        const int n = number(minParts, maxParts);
        for (int i = 0; i < n; ++i)
            parts << pick(Phrases);
        return parts.join(QStringLiteral("，")) + QStringLiteral("。");
    }
    QString date(int fromYear, int toYear)
    {
        // Days stop at 28, so every month gives a valid date.
        const QDate d(number(fromYear, toYear), number(1, 12), number(1, 28));
        return d.toString(QStringLiteral("yyyy-MM-dd"));
    }

    const QStringList Surnames = QString::fromUtf8("王 李 张 刘 陈 杨 赵 黄 周 吴 徐 孙 胡 朱 高 林 何 郭 马 罗").split(' ');
    const QStringList GivenNames = QString::fromUtf8("伟 芳 娜 秀英 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 秀兰 霞 平 刚 桂英").split(' ');
    const QStringList Places = QString::fromUtf8("市 县 区 省 开发区 高新区 滨海新区 东城区 西城区 南山区").split(' ');
    const QStringList Offices = QString::fromUtf8(
        "财政局 教育局 卫生健康委员会 自然资源局 住房和城乡建设局 交通运输局 水利局 农业农村局 文化和旅游局 统计局 审计局 档案馆 人民政府办公室 发展和改革委员会")
                                    .split(' ');
    const QStringList Topics = QString::fromUtf8(
        "预算执行情况 基本建设项目 人事任免 安全生产检查 土地征收补偿 城市规划调整 防汛抗旱工作 国有资产清查 工程竣工验收 科研课题结题 干部培训 专项资金使用 环境保护督察 信息化建设 年度工作总结")
                                   .split(' ');
    const QStringList Kinds = QString::fromUtf8("报告 请示 通知 批复 决定 会议纪要 函 意见 方案 总结 合同 协议书 图纸 凭证").split(' ');
    const QStringList Projects = QString::fromUtf8(
        "污水处理厂 第一中学教学楼 人民医院门诊楼 跨江大桥 地铁二号线 体育中心 工业园区道路 老旧小区改造 湿地公园 图书馆新馆")
                                     .split(' ');
    const QStringList Phrases = QString::fromUtf8(
        "经研究同意 按照有关规定 请各单位认真贯彻执行 现将有关情况报告如下 项目总投资约三千万元 已通过专家评审 资料齐全完整 原件存于综合档案室 附件共三份 由办公室负责归档 涉及多个部门协调 须于年底前完成 部分页面有破损 已完成数字化扫描")
                                    .split(' ');
    const QStringList Secrecy = QString::fromUtf8("公开 内部 秘密 机密").split(' ');
    const QStringList Terms = QString::fromUtf8("永久 长期 短期 30年 10年").split(' ');
    const QStringList Carriers = QString::fromUtf8("纸质 电子 照片 录音 录像 实物").split(' ');

private:
    // The single generator behind every helper; each call advances it.
    std::mt19937 m_rng;
};

// One node of the type tree: its id, its name, the id of its parent in prior, and its place among
// its siblings in order.
struct TypeNode
{
    QString id;
    QString name;
    QString prior;
    int order;
};

inline QList<TypeNode> typeTree()
{
    QList<TypeNode> out;
    const QStringList top = QString::fromUtf8("文书档案 科技档案 会计档案 人事档案 声像档案").split(' ');
    const QStringList sub = QString::fromUtf8("永久 长期 短期").split(' ');
    for (int i = 0; i < top.size(); ++i) {
        // Top ids are three digits, e.g. i = 0 gives "001"; its sub-types append three more,
        // giving "001001" to "001003".
        const QString id = QString::number(i + 1).rightJustified(3, '0');
        // Top nodes hang under "G001", so the tree has 5 top nodes and 15 six-character leaves, 20
        // rows in all.
        out << TypeNode{id, top[i], QStringLiteral("G001"), i + 1};
        for (int j = 0; j < sub.size(); ++j)
            out << TypeNode{id + QString::number(j + 1).rightJustified(3, '0'), sub[j], id, j + 1};
    }
    return out;
}

// Record ids are a letter and a "yymmddhhnnss" time; consecutive seconds keep them unique.
inline QString recordId(QChar prefix, const QDateTime &base, qint64 n)
{
    // With base 2020-01-01 08:00 and n = 5 this gives "A200101080005"; ids stay distinct only
    // within one prefix.
    return prefix + base.addSecs(n).toString(QStringLiteral("yyMMddhhmmss"));
}

// Pairs with placeholders(n): value i goes to placeholder pi, so the list length must match the
// count used in the statement.
inline void bindAll(Statement &st, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        st.bind(QStringLiteral("p%1").arg(i), values[i]);
}

// placeholders(3) gives ":p0,:p1,:p2".
inline QString placeholders(int n)
{
    QStringList p;
    for (int i = 0; i < n; ++i)
        p << QStringLiteral(":p%1").arg(i);
    return p.join(',');
}

// The value argument is computed before chance is drawn, so its draws happen whether or not it is
// kept, and the sequence does not depend on the outcome.
inline QVariant maybe(TextMaker &t, int percent, const QString &value) { return t.chance(percent) ? QVariant(value) : QVariant(); }

} // namespace demo

// Totals of the rows written besides the master rows, for the caller's report.
struct DemoRegisterCounts
{
    qint64 details = 0;
    qint64 lendings = 0;
};

// Adds `n` archive records, their details and lendings, and the type tree to
// the open register `db`, in one transaction.
inline DemoRegisterCounts fillDemoRegister(Database &db, qint64 n)
{
    using namespace demo;
    TextMaker t(20240316);
    const QList<TypeNode> types = typeTree();
    QStringList leafTypes;
    // Everything down to the commit runs in one transaction.
    db.begin();
    {
        // OR REPLACE lets a type row whose key is already present be overwritten instead of
        // failing the insert.
        auto st = db.prepare(QStringLiteral("INSERT OR REPLACE INTO VEL_ARCHIVE_TYPE_TABLE"
                                            " (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, ORDER_ID, PRIOR_ID) VALUES (:p0,:p1,:p2,:p3)"));
        for (const TypeNode &node : types) {
            bindAll(*st, {node.id, node.name, node.order, node.prior});
            st->step();
            // Resetting after each step readies the prepared statement for the next node's
            // bindings.
            st->reset();
            // Only the six-character sub-type ids are leaves; records are filed under these 15.
            if (node.id.size() == 6)
                leafTypes << node.id;
        }
    }
    // No column list is given, so 31, 31 and 11 values must match the tables' column counts
    // exactly.
    auto master = db.prepare(QStringLiteral("INSERT INTO VEL_ARCHIVE_MASTER_TABLE VALUES (") + placeholders(31) + ')');
    auto detail = db.prepare(QStringLiteral("INSERT INTO VEL_ARCHIVE_DETAIL_TABLE VALUES (") + placeholders(31) + ')');
    auto lend = db.prepare(QStringLiteral("INSERT INTO VEL_ARCHIVE_LEND_TABLE VALUES (") + placeholders(11) + ')');
    const QDateTime base(QDate(2020, 1, 1), QTime(8, 0));
    const QDateTime detailBase(QDate(2021, 1, 1), QTime(8, 0));
    qint64 details = 0, lendings = 0;
    for (qint64 i = 0; i < n; ++i) {
        const QString id = recordId('A', base, i);
        // Types go round in turn: i = 15 goes back to the first leaf.
        const QString type = leafTypes[int(i % leafTypes.size())];
        const QString creator = t.person();
        const QString created = t.date(2015, 2024);
        // For i = 0 under type "001002" this reads like "001-2013-000001": the top type, a drawn
        // year, then the record's 1-based number padded to six digits.
        const QString archiveNo = QStringLiteral("%1-%2-%3")
                                      .arg(type.left(3), QString::number(t.number(2001, 2024)),
                                           QString::number(i + 1).rightJustified(6, '0'));
        // The text fields in the order of the program's default captions:
        // TEXT_FIELD1 保密等级, TEXT_FIELD2 存放位置 (the others are shown once
        // the office defines them).
        const QVariantList row = {
            id, type, archiveNo, t.title(),
            t.date(2001, 2024), t.date(2001, 2024), maybe(t, 40, t.date(2010, 2024)), maybe(t, 20, t.date(2010, 2024)),
            t.pick(t.Secrecy),
            QString::fromUtf8("%1号库房%2排%3柜").arg(t.number(1, 9)).arg(t.number(1, 30)).arg(t.number(1, 12)),
            t.pick(t.Terms), t.pick(t.Carriers), QString::fromUtf8("第%1卷").arg(t.number(1, 300)), t.organisation(),
            t.person(), maybe(t, 60, t.pick(t.Topics)), maybe(t, 30, t.pick(t.Projects)), maybe(t, 30, t.pick(t.Places)),
            t.sentence(2, 4), maybe(t, 50, t.sentence(2, 5)), maybe(t, 60, t.sentence(3, 7)),
            t.number(1, 500), t.number(1, 50), double(t.number(0, 10000000)) / 100.0,
            maybe(t, 30, QString::number(t.number(1, 99))), QVariant(), maybe(t, 10, QString::number(t.number(1, 9))),
            creator, created, creator, created,
        };
        // The braced list above is evaluated left to right, so its draws happen in the order the
        // columns are listed.
        bindAll(*master, row);
        master->step();
        master->reset();

        // Zero to three details, so about 1.5 per record on average.
        const int detailCount = t.number(0, 3);
        for (int d = 0; d < detailCount; ++d) {
            // details++ runs across all records, so the 'C' ids from detailBase never repeat.
            const QVariantList drow = {
                id, QStringLiteral("%1-%2").arg(archiveNo).arg(d + 1), recordId('C', detailBase, details++),
                t.title(), t.date(2001, 2024), maybe(t, 40, t.date(2001, 2024)), QVariant(), QVariant(),
                t.organisation(), t.pick(t.Secrecy), t.pick(t.Terms), t.pick(t.Carriers), t.person(),
                maybe(t, 40, t.pick(t.Topics)), QVariant(), QVariant(), QVariant(), QVariant(),
                maybe(t, 50, t.sentence(2, 4)), QVariant(), maybe(t, 50, t.sentence(2, 6)),
                t.number(1, 200), t.number(1, 20), QVariant(), QVariant(), QVariant(), QVariant(),
                creator, created, creator, created,
            };
            bindAll(*detail, drow);
            detail->step();
            detail->reset();
        }
        // About three records in ten get one lending.
        if (t.chance(30)) {
            const QString lent = t.date(2018, 2024);
            // Turned back into a QDate to derive the due and return dates from the same day.
            const QDate lentDate = QDate::fromString(lent, QStringLiteral("yyyy-MM-dd"));
            // The id joins the year and the running lending count padded to eight digits, e.g.
            // 2019 and 1 give "201900000001"; the due date is 30 days on, and 70% are returned 1
            // to 40 days after lending.
            const QVariantList lrow = {
                QStringLiteral("%1%2").arg(lentDate.year()).arg(++lendings, 8, 10, QChar('0')), id, t.person(), lent,
                lentDate.addDays(30).toString(QStringLiteral("yyyy-MM-dd")),
                t.chance(70) ? QVariant(lentDate.addDays(t.number(1, 40)).toString(QStringLiteral("yyyy-MM-dd")))
                             : QVariant(),
                maybe(t, 30, t.sentence(1, 2)), creator, lent, creator, lent,
            };
            bindAll(*lend, lrow);
            lend->step();
            lend->reset();
        }
    }
    // The three prepared inserts are released before the commit.
    master.reset();
    detail.reset();
    lend.reset();
    db.commit();
    return {details, lendings};
}

} // namespace bench
