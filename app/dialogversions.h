#ifndef DIALOGVERSIONS_H
#define DIALOGVERSIONS_H

#include <QDialog>

namespace Ui {
class DialogVersions;
}

// The "版本说明" window: program version and build stamp.
class DialogVersions : public QDialog
{
    Q_OBJECT
public:
    explicit DialogVersions(QWidget* parent = nullptr);
    ~DialogVersions() override;

private slots:
    void on_btn_exit_clicked();

private:
    Ui::DialogVersions* ui;
};

#endif // DIALOGVERSIONS_H
