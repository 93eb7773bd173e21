/*
 * A dialog for reading and writing one drive parameter. SetParams loads the parameter and picks
 * one of three modes: an option list with no entries (read-only), an option choice in the combo
 * box, or free decimal or hex entry checked by a validator. ShowValue puts the drive's value in,
 * the Read button emits sigReadParamsData, and Write checks the input before emitting
 * sigModifyParamsData with a 32-bit value. m_strPreview holds the display text of the value being
 * written, and a language change retranslates the form while keeping what is shown.
 */
#include "parameseditor.h"

#include "ui_parameseditor.h"

#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpressionValidator>
#include <limits>

namespace {

// Narrows 64-bit limits to int for QIntValidator. For example, 4294967295 becomes 2147483647.
int ClampToInt(qint64 nValue)
{
    return int(qBound(
        qint64(std::numeric_limits<int>::min()), nValue, qint64(std::numeric_limits<int>::max())));
}

// Hex limits are shown exactly as stored. Other limits are scaled by the coefficient through
// RawToDisplay and get the unit appended.
QString LimitText(const QString& strLimit, const STU_SERVO_PARAMS& stuParam)
{
    if (stuParam.strType.Info().bHex)
        return strLimit;
    return RawToDisplay(strLimit, stuParam.strType.Type(), stuParam.strCoef)
        + ParamUnitText(stuParam);
}

// A hexadecimal limit or input without its "0x" mark, read in base 16.
qint64 HexValue(QString strText, bool* pOk = nullptr)
{
    // Every "0x" is removed, not only a leading one. If nothing is left, the parse fails and *pOk
    // is set to false.
    strText.remove(QStringLiteral("0x"), Qt::CaseSensitive);
    return strText.toLongLong(pOk, 16);
}

} // namespace

ParamesEditor::ParamesEditor(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::ParamesEditor)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/other/image/edit.png")));
    // Application-modal blocks input to every other window, and WA_QuitOnClose false keeps closing
    // this dialog from ending the application.
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(355, 383);
    // The combo box is shown only for option parameters. Its index changes decide whether Write is
    // enabled.
    ui->comboBox_Value->hide();
    connect(ui->comboBox_Value, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &ParamesEditor::OnChoiceChanged);
}

ParamesEditor::~ParamesEditor()
{
    delete ui;
}

void ParamesEditor::SetParams(
    const STU_SERVO_PARAMS& stuParam, const QList<STU_PARAM_OPTION>& listOptions)
{
    m_stuParam = stuParam;
    ui->lineEdit_ID->setText(stuParam.strId);
    ui->lineEdit_Addr->setText(stuParam.strAddr);
    ShowParamTexts();
    ui->lineEdit_Real->setText(stuParam.strValue);
    ui->label_Rate->setText(stuParam.strValue);

    // m_bReadOnly is reset on every call, so a dialog that is loaded again does not keep the
    // previous parameter's mode.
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
            ui->comboBox_Value->addItem(OptionText(stuOption));
        // No choice until the drive's value is known (ShowValue) or the user picks
        // one: a preselected first choice would be written by a single press.
        ui->comboBox_Value->setCurrentIndex(-1);
        ui->lineEdit_Real->clear();
        ui->pushBtn_Write->setEnabled(false);
    } else {
        if (!stuParam.strType.Info().bHex) {
            // Decimal input is limited by the int-clamped min and max. Hex input accepts only hex
            // digits, two per byte of the type, so a 2-byte type takes at most four digits.
            ui->lineEdit_Value->setValidator(
                new QIntValidator(ClampToInt(stuParam.strMin.toLongLong()),
                    ClampToInt(stuParam.strMax.toLongLong()), ui->lineEdit_Value));
        } else {
            ui->lineEdit_Value->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[a-fA-F0-9]+$")), ui->lineEdit_Value));
            ui->lineEdit_Value->setMaxLength(2 * stuParam.strType.Info().Bytes());
        }
        ui->lineEdit_Value->show();
        ui->label_Rate->show();
        ui->comboBox_Value->hide();
    }
    // Done last, after the texts and combo entries are in place, because the width is measured
    // from them.
    FitToTexts();
}

void ParamesEditor::ShowParamTexts()
{
    ui->lineEdit_Describe->setText(ParamNameText(m_stuParam));
    ui->lineEdit_Min->setText(LimitText(m_stuParam.strMin, m_stuParam));
    ui->lineEdit_Max->setText(LimitText(m_stuParam.strMax, m_stuParam));
    // Reapplies the option names to the existing combo entries, for example after a language
    // change, without changing the current choice.
    for (int i = 0; i < m_listOptions.size() && i < ui->comboBox_Value->count(); ++i)
        ui->comboBox_Value->setItemText(i, OptionText(m_listOptions.at(i)));
    if (m_bOption && ui->comboBox_Value->currentIndex() >= 0)
        ui->lineEdit_Real->setText(ui->comboBox_Value->currentText());
}

// The label column is the widest label text plus 4 px, at least 70. The field column is the widest
// line-edit text plus 16 px, or the combo box's size hint if that is wider. Adding margins and
// spacing gives the width, bounded to 355..700. For example, margins 9+9, label 70, spacing 6 and
// field 200 give 294, so the dialog stays 355 wide.
void ParamesEditor::FitToTexts()
{
    // 70 pixels hold the Chinese labels; other languages and long choice names
    // widen the dialog instead of cutting them.
    constexpr int kLabelWidth = 70;
    constexpr int kWidth = 355;
    constexpr int kMaxWidth = 700;
    int nLabel = kLabelWidth;
    const QList<QLabel*> listLabels { ui->label, ui->label_2, ui->label_3, ui->label_4, ui->label_5,
        ui->label_6, ui->label_8 };
    for (const QLabel* pLabel : listLabels)
        nLabel = qMax(nLabel, pLabel->fontMetrics().horizontalAdvance(pLabel->text()) + 4);
    for (QLabel* pLabel : listLabels)
        pLabel->setFixedWidth(nLabel);
    int nField = 0;
    for (const QLineEdit* pEdit :
        { ui->lineEdit_Describe, ui->lineEdit_Min, ui->lineEdit_Max, ui->lineEdit_Real })
        nField = qMax(nField, pEdit->fontMetrics().horizontalAdvance(pEdit->text()) + 16);
    if (m_bOption)
        nField = qMax(nField, ui->comboBox_Value->sizeHint().width());
    const QMargins margins = layout()->contentsMargins();
    const int nNeeded = margins.left() + margins.right() + nLabel
        + qMax(0, ui->horizontalLayout_1->spacing()) + nField;
    setFixedSize(qBound(kWidth, nNeeded, kMaxWidth), height());
}

// retranslateUi resets label_Rate to its designed text, so the preview is saved and put back. The
// parameter texts and the width are then redone in the new language.
void ParamesEditor::changeEvent(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::LanguageChange) {
        // The form's texts come back as designed; what the dialog shows stays.
        const QString strRate = ui->label_Rate->text();
        ui->retranslateUi(this);
        ui->label_Rate->setText(strRate);
        ShowParamTexts();
        FitToTexts();
    }
    QDialog::changeEvent(pEvent);
}

// For a writable option, the drive's value selects the matching choice. A value with no matching
// option leaves the selection and the Real field unchanged. Plain and read-only parameters show
// the value as given.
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
    // The old message is cleared before the read. The receiver gets this dialog so it can reply
    // through ShowValue or ShowMessage.
    ui->label_Msg->clear();
    emit sigReadParamsData(this);
}

void ParamesEditor::OnChoiceChanged(int nIndex)
{
    // With index -1 (no choice), or an index past the options, Write stays disabled.
    if (m_bOption && !m_bReadOnly)
        ui->pushBtn_Write->setEnabled(nIndex >= 0 && nIndex < m_listOptions.size());
}

void ParamesEditor::GetInputLimits(qint64& nMin, qint64& nMax) const
{
    // Hex limits are read in base 16 from the stored text.
    if (m_stuParam.strType.Info().bHex) {
        nMin = HexValue(m_stuParam.strMin);
        nMax = HexValue(m_stuParam.strMax);
    } else {
        // The validator's limits.
        nMin = ClampToInt(m_stuParam.strMin.toLongLong());
        nMax = ClampToInt(m_stuParam.strMax.toLongLong());
    }
}

void ParamesEditor::on_pushBtn_Write_clicked()
{
    Write();
}

// Returns true only after emitting sigModifyParamsData. Each refusal returns false without
// emitting, and a read-only dialog always refuses.
bool ParamesEditor::Write()
{
    if (m_bReadOnly)
        return false;
    qint32 nValue = 0;
    if (m_bOption) {
        const int nIndex = ui->comboBox_Value->currentIndex();
        if (nIndex < 0 || nIndex >= m_listOptions.size())
            return false;
        nValue = m_listOptions.at(nIndex).nVal;
        // The modified-parameters page lists what was chosen.
        m_strPreview = ui->comboBox_Value->currentText();
    } else {
        const QString strText = ui->lineEdit_Value->text();
        if (strText.isEmpty()) {
            QMessageBox::information(this, tr("提示"), tr("当前值不能为空！"));
            return false;
        }
        if (IsCoefZero(m_stuParam.strType.Type(), m_stuParam.strCoef)) {
            // Every value of it shows as 0, so nothing written could be read or saved back.
            QMessageBox::information(this, tr("提示"), tr("参数系数无效，不能写入！"));
            return false;
        }
        bool bNumber = false;
        const qint64 nInput = m_stuParam.strType.Info().bHex ? HexValue(strText, &bNumber)
                                                             : strText.toLongLong(&bNumber, 10);
        if (!bNumber) {
            // A lone "-" would otherwise go out as 0.
            ShowMessage(tr("写入值无效：%1").arg(strText), true);
            return false;
        }
        // The input only keeps typed values from going above the limit; below
        // the limit (or above it, pasted) it is refused here.
        qint64 nMin = 0;
        qint64 nMax = 0;
        GetInputLimits(nMin, nMax);
        if (nInput < nMin || nInput > nMax) {
            ShowMessage(tr("写入值超出范围：%1 ~ %2")
                            .arg(LimitText(m_stuParam.strMin, m_stuParam),
                                LimitText(m_stuParam.strMax, m_stuParam)),
                true);
            return false;
        }
        // For decimal types the limits are within int range, so a value that passed the range
        // check keeps its value in this cast.
        nValue = qint32(nInput);
    }
    ui->label_Msg->clear();
    emit sigModifyParamsData(this, nValue);
    return true;
}

// Only the upper limit is applied while typing. With a maximum of 100, typing 150 shows 100
// instead, and a value below the minimum is left for Write to refuse.
void ParamesEditor::on_lineEdit_Value_textChanged(const QString& strText)
{
    if (m_bOption)
        return;
    if (!m_stuParam.strType.Info().bHex) {
        if (m_stuParam.strMax.toLongLong() < strText.toLongLong()) {
            ui->lineEdit_Value->setText(m_stuParam.strMax);
            return; // the replacement comes back through this slot
        }
        m_strPreview = RawToDisplay(strText, m_stuParam.strType.Type(), m_stuParam.strCoef);
    } else {
        QString strMax = m_stuParam.strMax;
        strMax.remove(QStringLiteral("0x"), Qt::CaseSensitive);
        // The maximum is compared without its "0x", matching the prefix-free text the validator
        // allows. With a maximum of "0xFF", typing "1FF" is replaced by "FF".
        if (strMax.toLongLong(nullptr, 16) < strText.toLongLong(nullptr, 16)) {
            ui->lineEdit_Value->setText(strMax);
            return;
        }
        // The preview is the typed hex in upper case with "0x" in front.
        m_strPreview = QStringLiteral("0x") + strText.toUpper();
    }
    ui->label_Rate->setText(m_strPreview);
}

void ParamesEditor::on_lineEdit_Value_returnPressed()
{
    // A refused value keeps the dialog open with the reason on it.
    if (Write())
        close();
}
