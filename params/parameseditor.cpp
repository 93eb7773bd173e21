#include "parameseditor.h"

#include "ui_parameseditor.h"

#include <QIntValidator>
#include <QMessageBox>
#include <QRegularExpressionValidator>
#include <limits>

namespace {

const QLatin1String kTypeH16("H16");

int ClampToInt(qint64 nValue)
{
    return int(qBound(
        qint64(std::numeric_limits<int>::min()), nValue, qint64(std::numeric_limits<int>::max())));
}

QString LimitText(const QString& strLimit, const STU_SERVO_PARAMS& stuParam)
{
    if (stuParam.strType == kTypeH16)
        return strLimit;
    return RawToDisplay(strLimit, stuParam.strType, stuParam.strCoef) + stuParam.strUnit;
}

} // namespace

ParamesEditor::ParamesEditor(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::ParamesEditor)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/other/image/edit.png")));
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(355, 383);
    ui->comboBox_Value->hide();
}

ParamesEditor::~ParamesEditor()
{
    delete ui;
}

void ParamesEditor::SetParams(
    const STU_SERVO_PARAMS& stuParam, const QList<STU_PARAM_OPTION>& listOptions)
{
    ui->lineEdit_ID->setText(stuParam.strId);
    ui->lineEdit_Describe->setText(stuParam.strName);
    ui->lineEdit_Addr->setText(stuParam.strAddr);
    ui->lineEdit_Min->setText(LimitText(stuParam.strMin, stuParam));
    ui->lineEdit_Max->setText(LimitText(stuParam.strMax, stuParam));
    ui->lineEdit_Real->setText(stuParam.strValue);
    ui->label_Rate->setText(stuParam.strValue);

    m_bOption = stuParam.bOption;
    m_bReadOnly = false;
    if (m_bOption && listOptions.isEmpty()) {
        // Nothing to choose from: the value is shown raw and cannot be written.
        m_bReadOnly = true;
        m_listOptions.clear();
        ui->comboBox_Value->hide();
        ui->label_Rate->hide();
        ui->lineEdit_Value->show();
        ui->lineEdit_Value->setReadOnly(true);
        ui->lineEdit_Value->setEnabled(false);
        ui->pushBtn_Write->setEnabled(false);
    } else if (m_bOption) {
        m_listOptions = listOptions;
        ui->lineEdit_Value->hide();
        ui->label_Rate->hide();
        ui->comboBox_Value->show();
        for (const STU_PARAM_OPTION& stuOption : listOptions)
            ui->comboBox_Value->addItem(stuOption.strName);
    } else {
        if (stuParam.strType != kTypeH16) {
            ui->lineEdit_Value->setValidator(
                new QIntValidator(ClampToInt(stuParam.strMin.toLongLong()),
                    ClampToInt(stuParam.strMax.toLongLong()), ui->lineEdit_Value));
        } else {
            ui->lineEdit_Value->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[a-fA-F0-9]+$")), ui->lineEdit_Value));
            ui->lineEdit_Value->setMaxLength(4);
        }
        ui->lineEdit_Value->show();
        ui->label_Rate->show();
        ui->comboBox_Value->hide();
    }
    m_stuParam = stuParam;
}

void ParamesEditor::ShowValue(const QString& strValue)
{
    if (m_bOption && !m_bReadOnly) {
        const int nValue = strValue.toInt();
        for (int i = 0; i < m_listOptions.size(); ++i) {
            if (m_listOptions.at(i).nVal == nValue) {
                ui->comboBox_Value->setCurrentIndex(i);
                ui->lineEdit_Real->setText(ui->comboBox_Value->currentText());
                return;
            }
        }
        return;
    }
    ui->lineEdit_Real->setText(strValue);
}

void ParamesEditor::ShowMessage(const QString& strText, bool bFailed)
{
    QPalette palette = ui->label_Msg->palette();
    palette.setColor(QPalette::WindowText, bFailed ? QColor(255, 0, 0) : QColor(0, 0, 0));
    ui->label_Msg->setPalette(palette);
    ui->label_Msg->setText(strText);
}

QString ParamesEditor::GetMessageText() const
{
    return ui->label_Msg->text();
}

QString ParamesEditor::GetInputText() const
{
    return ui->lineEdit_Value->text();
}

void ParamesEditor::on_pushBtn_Read_clicked()
{
    ui->label_Msg->clear();
    emit sigReadParamsData(this);
}

void ParamesEditor::on_pushBtn_Write_clicked()
{
    if (m_bReadOnly)
        return;
    qint32 nValue = 0;
    if (m_bOption) {
        const int nIndex = ui->comboBox_Value->currentIndex();
        if (nIndex < 0 || nIndex >= m_listOptions.size())
            return;
        nValue = m_listOptions.at(nIndex).nVal;
        // The modified-parameters page lists what was chosen.
        m_strPreview = ui->comboBox_Value->currentText();
    } else {
        const QString strText = ui->lineEdit_Value->text();
        if (strText.isEmpty()) {
            QMessageBox::information(
                this, QStringLiteral("提示"), QStringLiteral("当前值不能为空！"));
            return;
        }
        if (IsCoefZero(m_stuParam.strType, m_stuParam.strCoef)) {
            // Every value of it shows as 0, so nothing written could be read or saved back.
            QMessageBox::information(
                this, QStringLiteral("提示"), QStringLiteral("参数系数无效，不能写入！"));
            return;
        }
        nValue = qint32(strText.toLongLong(nullptr, m_stuParam.strType == kTypeH16 ? 16 : 10));
    }
    ui->label_Msg->clear();
    emit sigModifyParamsData(this, nValue);
}

void ParamesEditor::on_lineEdit_Value_textChanged(const QString& strText)
{
    if (m_bOption)
        return;
    if (m_stuParam.strType != kTypeH16) {
        if (m_stuParam.strMax.toLongLong() < strText.toLongLong()) {
            ui->lineEdit_Value->setText(m_stuParam.strMax);
            return; // the replacement comes back through this slot
        }
        m_strPreview = RawToDisplay(strText, m_stuParam.strType, m_stuParam.strCoef);
    } else {
        QString strMax = m_stuParam.strMax;
        strMax.remove(QStringLiteral("0x"), Qt::CaseSensitive);
        if (strMax.toLongLong(nullptr, 16) < strText.toLongLong(nullptr, 16)) {
            ui->lineEdit_Value->setText(strMax);
            return;
        }
        m_strPreview = QStringLiteral("0x") + strText.toUpper();
    }
    ui->label_Rate->setText(m_strPreview);
}

void ParamesEditor::on_lineEdit_Value_returnPressed()
{
    on_pushBtn_Write_clicked();
    close();
}
