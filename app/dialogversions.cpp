#include "dialogversions.h"

#include "ui_dialogversions.h"

DialogVersions::DialogVersions(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::DialogVersions)
{
    ui->setupUi(this);
    // One of several top-level windows: closing it must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
}

DialogVersions::~DialogVersions()
{
    delete ui;
}

void DialogVersions::on_btn_exit_clicked()
{
    close();
}
