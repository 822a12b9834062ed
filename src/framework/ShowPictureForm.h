#pragma once
// The picture viewer: shows one BMP or JPEG picture, maximised, fitted into the
// window on show; the user can drag the picture about with the mouse.
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <memory>

class QFrame;
class QLabel;
namespace Ui { class ShowPictureForm; }

class TShowPictureForm : public QDialog
{
    Q_OBJECT
public:
    explicit TShowPictureForm(QWidget *parent = nullptr);
    ~TShowPictureForm() override;

    // Loads `file` as the picture kind that the extension of `name` tells: BMP,
    // JPG or JPEG (any case). Another extension loads nothing and still
    // succeeds. A file that cannot be loaded shows "图形文件装载过程发生错误"
    // and gives false.
    bool LoadPicture(const QString &file, const QString &name);

    // Where a picture of size `picture` goes in an area of size `area`: scaled
    // down to fit (keeping its proportions) and centred, 30 pixels kept free
    // below it. Halves round to even.
    static QRect fitPicture(QSize picture, QSize area);
    // Fits the loaded picture into Panel2.
    void FitPicture();

    QFrame *Panel2() const;
    QLabel *Image1() const;
    QLabel *Label1() const;
    // The loaded picture's own size; empty when none is loaded.
    QSize pictureSize() const { return m_pictureSize; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();

    std::unique_ptr<Ui::ShowPictureForm> ui;
    QSize m_pictureSize{0, 0};
    bool m_dragging = false;
    bool m_moved = false; // the user has moved the picture by hand
    QPoint m_pressPoint;
    QPoint m_pressPicturePos;
};
