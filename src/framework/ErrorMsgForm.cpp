#include "framework/ErrorMsgForm.h"

#include "ui_ErrorMsgForm.h"

#include <QSaveFile>
#include <QStringEncoder>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <algorithm>
#include <vector>

#include "core/ExceptionHandler.h"
#include "platform/UserPrompts.h"

namespace {

// The lines all have the height of one line and the width of the widest, so
// that the view lays them out without measuring each one.
class LineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setWidth(int width) { m_width = width; }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The line's own size, its margins included, widened to the widest.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const int own = option.fontMetrics.horizontalAdvance(index.data().toString());
        size.rwidth() += std::max(0, m_width - own);
        return size;
    }

private:
    int m_width = 0;
};

// The width of the widest of `lines` in `metrics`, from the few lines that
// are widest by a count of their characters (a wide character, as a Chinese
// one, counted twice), each of them measured.
int widestLine(const QStringList &lines, const QFontMetrics &metrics)
{
    constexpr std::size_t Measured = 32;
    std::vector<std::pair<int, qsizetype>> weights; // (weight, line)
    weights.reserve(std::size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        int weight = 0;
        for (const QChar c : lines[i])
            weight += c.unicode() >= 0x2E80 ? 2 : 1;
        weights.emplace_back(weight, i);
    }
    const auto top = weights.begin() + qsizetype(std::min(Measured, weights.size()));
    if (top != weights.end())
        std::nth_element(weights.begin(), top, weights.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
    int widest = 0;
    for (auto it = weights.begin(); it != top; ++it)
        widest = std::max(widest, metrics.horizontalAdvance(lines[it->second]));
    return widest;
}

} // namespace

TErrorMsgForm::TErrorMsgForm(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::ErrorMsgForm>()), m_model(new QStringListModel(this))
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    ui->Memo1->setItemDelegate(new LineDelegate(ui->Memo1));
    ui->Memo1->setModel(m_model);
    connectHandled(ui->Button_Save, &QPushButton::clicked, this, &TErrorMsgForm::Button_SaveClick);
    connectHandled(ui->Button_Close, &QPushButton::clicked, this, &TErrorMsgForm::Button_CloseClick);
}

TErrorMsgForm::~TErrorMsgForm() = default;

QListView *TErrorMsgForm::Memo1() const
{
    showLines();
    return ui->Memo1;
}

void TErrorMsgForm::addLine(const QString &line)
{
    m_lines << line;
    if (isVisible())
        showLines();
}

void TErrorMsgForm::addLines(const QStringList &lines)
{
    m_lines << lines;
    if (isVisible())
        showLines();
}

void TErrorMsgForm::showLines() const
{
    if (m_listed == m_lines.size())
        return;
    // The whole list in one call: the view is reset once, whatever the count.
    static_cast<LineDelegate *>(ui->Memo1->itemDelegate())->setWidth(widestLine(m_lines, ui->Memo1->fontMetrics()));
    m_model->setStringList(m_lines);
    m_listed = m_lines.size();
}

void TErrorMsgForm::showEvent(QShowEvent *event)
{
    showLines();
    QDialog::showEvent(event);
}

int TErrorMsgForm::showModalIfAny()
{
    if (m_lines.isEmpty())
        return QDialog::Rejected;
    return UserPrompts::execDialog(this);
}

void TErrorMsgForm::Button_SaveClick()
{
    UserPrompts::FileRequest request;
    request.mode = UserPrompts::FileRequest::SaveFile;
    request.filter = QStringLiteral("txt (*.txt)");
    request.parent = this;
    const QString path = UserPrompts::chooseFile(request);
    if (path.isEmpty())
        return;

    // One buffer for the whole text, each line encoded into it in turn: a
    // list of many lines is saved without a piece of memory per line.
    qsizetype units = 0;
    for (const QString &line : std::as_const(m_lines))
        units += line.size() + 1;
    QByteArray body(units * 3, Qt::Uninitialized); // a UTF-16 unit takes at most 3 bytes
    QStringEncoder utf8(QStringEncoder::Utf8);
    char *end = body.data();
    for (const QString &line : std::as_const(m_lines)) {
        end = utf8.appendToBuffer(end, line);
        *end++ = '\n';
    }
    body.truncate(end - body.data());
    // Written to a temporary name and renamed into place, so that a failed save
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        UserPrompts::Message m;
        m.kind = UserPrompts::Kind::Error;
        m.title = QStringLiteral("错误信息");
        m.text = QStringLiteral("文件\"%1\"保存过程发生错误").arg(path);
        m.parent = this;
        UserPrompts::show(m);
    }
}

void TErrorMsgForm::Button_CloseClick() { close(); }
