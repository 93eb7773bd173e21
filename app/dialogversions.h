#ifndef DIALOGVERSIONS_H
#define DIALOGVERSIONS_H

#include <QDialog>

namespace Ui {
class DialogVersions;
}

// The "版本说明" window: the program version and when this build was made.
class DialogVersions : public QDialog
{
    Q_OBJECT
public:
    explicit DialogVersions(QWidget* parent = nullptr);
    ~DialogVersions() override;

    // The project version of this build, e.g. "0.70".
    static QString Version();
    // When this build was made, "yyyy.MM.dd hh:mm".
    static QString BuildTime();

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void on_btn_exit_clicked();

private:
    void SetLabels();

    Ui::DialogVersions* ui;
};

#endif // DIALOGVERSIONS_H
