/*
 * Shows the version and build time, both fixed at compile time by the build stamp macros, in a
 * dialog that opens and closes on its own.
 */
#include "dialogversions.h"

#include "buildstamp.h"
#include "ui_dialogversions.h"

#include <QEvent>

DialogVersions::DialogVersions(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::DialogVersions)
{
    ui->setupUi(this);
    // One of several top-level windows: closing it must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    SetLabels();
}

void DialogVersions::SetLabels()
{
    ui->label_version->setText(tr("泰沃调试软件 v%1").arg(Version()));
    ui->label_buildtime->setText(QStringLiteral("Build on %1").arg(BuildTime()));
}

void DialogVersions::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // retranslateUi puts back the form's own label texts, so the version and build time have
        // to be filled in again after it.
        SetLabels();
    }
    QDialog::changeEvent(event);
}

QString DialogVersions::Version()
{
    return QStringLiteral(SERVO_VERSION);
}

QString DialogVersions::BuildTime()
{
    return QStringLiteral(SERVO_BUILD_TIME);
}

DialogVersions::~DialogVersions()
{
    delete ui;
}

void DialogVersions::on_btn_exit_clicked()
{
    close();
}
