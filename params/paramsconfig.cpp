#include "paramsconfig.h"

#include "paramsdatapage.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "ui_paramsconfig.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>

namespace {

QFont StandardFont()
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);
    return font;
}

} // namespace

ParamsConfig::ParamsConfig(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ParamsConfig)
{
    qRegisterMetaType<STU_SERVO_PARAMS>("STU_SERVO_PARAMS");
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/other/image/param_page.png")));
    setAttribute(Qt::WA_QuitOnClose, false);
    for (QPushButton* pButton : findChildren<QPushButton*>()) {
        pButton->setFont(StandardFont());
        pButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        pButton->setFixedSize(120, 30);
    }
    ui->label_Tip->setFont(StandardFont());
    ui->progressBar->setFont(StandardFont());
    connect(ui->pushBtn_UpdateAll, &QPushButton::clicked, this, &ParamsConfig::OnUpdateAll);
    LoadParamsSection();
    m_bBulkMode = false;
}

ParamsConfig::~ParamsConfig()
{
    delete ui;
}

int ParamsConfig::GetGroupPageCount() const
{
    return m_pModifiedPage ? ui->tabWidget->count() - 1 : 0;
}

ParamsDataPage* ParamsConfig::GetGroupPage(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetGroupPageCount())
        return nullptr;
    return qobject_cast<ParamsDataPage*>(ui->tabWidget->widget(nIndex));
}

void ParamsConfig::LoadParamsSection()
{
    while (ui->tabWidget->count() > 0) {
        QWidget* pPage = ui->tabWidget->widget(0);
        ui->tabWidget->removeTab(0);
        pPage->deleteLater();
    }
    m_pModifiedPage = nullptr;
    // Whatever ran over the old pages is over with them.
    m_bBulkMode = false;
    m_bDownloadCheck = false;
    m_bTickedOnly = false;
    m_setFinished.clear();
    m_nTotal = -1;
    m_nAccumulated = 0;
    if (m_fileSave.isOpen())
        m_fileSave.close();

    QDomElement params;
    if (ServoDataCtl::GetInstance()->GetSection(QStringLiteral("PARAMS"), params) != 0)
        return;
    const QList<STU_PARAM_GROUP> listGroups = ReadParamsSection(params);
    int nGroup = 0;
    for (const STU_PARAM_GROUP& stuGroup : listGroups) {
        auto* pPage = new ParamsDataPage(this);
        connect(pPage, &ParamsDataPage::sigUpdateMsg, this, &ParamsConfig::OnUpdateStateMsg);
        connect(pPage, &ParamsDataPage::sigUpdateParam, this, &ParamsConfig::OnUpdateParam,
            Qt::QueuedConnection);
        connect(pPage, &ParamsDataPage::sigAddSigalModfyData, this,
            &ParamsConfig::onAppenSigleModifyData);
        for (int j = 0; j < stuGroup.listParams.size(); ++j) {
            if (stuGroup.listParams.at(j).bOption)
                pPage->SetParamOptions(j, stuGroup.listOptions.at(j));
        }
        pPage->SetGroupParams(nGroup, stuGroup.listParams);
        ui->tabWidget->addTab(pPage, stuGroup.strName);
        ui->tabWidget->setFont(StandardFont());
        ++nGroup;
    }
    m_pModifiedPage = new ParamsDataPage(this);
    m_pModifiedPage->SetModifiedPage(true);
    ui->tabWidget->addTab(m_pModifiedPage, QStringLiteral("改动过的参数"));
}

bool ParamsConfig::AnyGroupBusy() const
{
    for (int i = 0; i < GetGroupPageCount(); ++i) {
        if (GetGroupPage(i)->IsUpdating())
            return true;
    }
    return false;
}

QString ParamsConfig::AskFile(bool bSave)
{
    if (m_fnAskFile)
        return m_fnAskFile(bSave);
    const QString strFilter = QStringLiteral("数据文件 (*.csv)");
    if (bSave)
        return QFileDialog::getSaveFileName(this, QStringLiteral("选择要保存的文件"),
            QCoreApplication::applicationDirPath(), strFilter);
    return QFileDialog::getOpenFileName(this, QStringLiteral("选择要打开的文件"),
        QCoreApplication::applicationDirPath(), strFilter);
}

void ParamsConfig::Warn(const QString& strTitle, const QString& strText)
{
    QMessageBox::warning(this, strTitle, strText);
}

void ParamsConfig::InitialReadAll()
{
    if (m_bInitialRead || !ServoManageCtl::GetInstance()->IsServoOpen())
        return;
    if (GetGroupPageCount() > 0)
        RunBulkReads(false);
    m_bInitialRead = true;
}

void ParamsConfig::RunBulkReads(bool bStopAtFailure)
{
    m_bBulkMode = true;
    m_nTotal = -1;
    m_nAccumulated = 0;
    m_setFinished.clear();
    const int nPages = GetGroupPageCount();
    bool bStopped = false;
    for (int i = 0; i < nPages; ++i) {
        // A page that reads nothing in this pass is done with it.
        if (bStopped || !GetGroupPage(i)->OnMenuUpdateAllParams(false)) {
            m_setFinished.insert(i);
            bStopped = bStopped || bStopAtFailure;
        }
    }
    if (m_setFinished.size() >= nPages)
        EndBulkPass();
}

void ParamsConfig::OnUpdateParam(int nItem, int nState, int nCount)
{
    if (!m_bBulkMode) {
        QWidget* pTab = ui->tabWidget->widget(nItem);
        auto* pPage = qobject_cast<ParamsDataPage*>(pTab);
        if (!pPage)
            return;
        const int nRows = pPage->GetParamCount();
        if (nState == 0) {
            ui->progressBar->setMaximum(nRows);
            ui->progressBar->setValue(0);
            ui->label_Tip->setText(QStringLiteral("正在更新请等待..."));
        } else if (nState == 1) {
            ui->progressBar->setValue(nCount);
        } else if (nState == 2) {
            ui->progressBar->setValue(nCount);
            ui->label_Tip->setText(QStringLiteral("总共 %1 条,更新 %2 失败 %3")
                                       .arg(nRows)
                                       .arg(nCount)
                                       .arg(nRows - nCount));
        }
        return;
    }
    if (nState == 0) {
        if (m_nTotal >= 0)
            return;
        m_nTotal = 0;
        for (int i = 0; i < GetGroupPageCount(); ++i)
            m_nTotal += GetGroupPage(i)->GetParamCount();
        ui->progressBar->setMaximum(m_nTotal);
        ui->progressBar->setValue(0);
        ui->label_Tip->setText(QStringLiteral("写入数据中...."));
    } else if (nState == 1) {
        ui->label_Tip->setText(QStringLiteral("读取数据中....."));
        ui->progressBar->setValue(m_nAccumulated + nCount);
    } else if (nState == 2) {
        m_nAccumulated += nCount;
        ui->progressBar->setValue(m_nAccumulated);
        m_setFinished.insert(nItem);
        // Every group page must be done, also when the last one had nothing to read.
        if (m_setFinished.size() >= GetGroupPageCount())
            EndBulkPass();
    }
}

void ParamsConfig::EndBulkPass()
{
    const int nTotal = qMax(0, m_nTotal);
    ui->label_Tip->setText(QStringLiteral("总共 %1 条,更新 %2 失败 %3")
                               .arg(nTotal)
                               .arg(m_nAccumulated)
                               .arg(nTotal - m_nAccumulated));
    m_bBulkMode = false;
    m_nTotal = -1;
    m_nAccumulated = 0;
    m_setFinished.clear();
    if (m_fileSave.isOpen())
        WriteParamsFile();
    if (m_bDownloadCheck) {
        m_bDownloadCheck = false;
        m_strCheckResult = RunDownloadCheck();
        Warn(QStringLiteral("提示"), m_strCheckResult);
    } else {
        Warn(QStringLiteral("提示"), QStringLiteral("读取完成！"));
    }
}

QString ParamsConfig::RunDownloadCheck()
{
    const int nPages = GetGroupPageCount();
    m_nVerifyCarry = 0;
    int nVerified = 0;
    for (int i = 0; i < nPages; ++i) {
        ParamsDataPage* pPage = GetGroupPage(i);
        m_nVerifyCarry = pPage->VerifyDownload(m_listDownloaded, i, nPages, m_nVerifyCarry);
        nVerified = pPage->GetVerifiedCount();
    }
    const int nLines = m_listDownloaded.size();
    if (nVerified == nLines)
        return QStringLiteral("下载成功 %1/%2").arg(nLines).arg(nLines);
    return QStringLiteral("下载失败 %1/%2").arg(nVerified).arg(nLines);
}

void ParamsConfig::WriteParamsFile()
{
    QTextStream stream(&m_fileSave);
    SetParamFileCodec(stream);
    WriteParamFileHeader(stream);
    for (int i = 0; i < GetGroupPageCount(); ++i) {
        if (m_bTickedOnly)
            GetGroupPage(i)->WriteCheckedRows(stream);
        else
            GetGroupPage(i)->WriteAllRows(stream);
    }
    stream.flush();
    m_bTickedOnly = false;
    m_fileSave.close();
}

void ParamsConfig::StartSave(bool bTickedOnly)
{
    if (!ServoManageCtl::GetInstance()->IsServoOpen()) {
        Warn(QStringLiteral("error"), QStringLiteral("未开启设备！"));
        return;
    }
    if (m_bBulkMode || AnyGroupBusy()) {
        Warn(QStringLiteral("error"), QStringLiteral("正在更新数据请等待!"));
        return;
    }
    const QString strPath = AskFile(true);
    if (strPath.isEmpty())
        return;
    m_fileSave.setFileName(strPath);
    if (!m_fileSave.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        Warn(QStringLiteral("error"), QStringLiteral("open file failure!"));
        return;
    }
    m_bTickedOnly = bTickedOnly;
    RunBulkReads(false);
}

void ParamsConfig::SaveParamsFile()
{
    StartSave(false);
}

void ParamsConfig::ChooseParamsFile()
{
    if (AnyGroupBusy()) {
        Warn(QStringLiteral("error"), QStringLiteral("正在更新数据请等待!"));
        return;
    }
    const QString strPath = AskFile(false);
    if (strPath.isEmpty())
        return;
    ui->textEdit->setPlainText(strPath);
    QStringList listLines;
    if (!ReadParamFileLines(strPath, listLines)) {
        Warn(QStringLiteral("error"), QStringLiteral("open file failure!"));
        return;
    }
    m_listChosen = listLines;
}

ParamOptionMap ParamsConfig::CurrentOptionMap() const
{
    ParamOptionMap mapOptions;
    for (int i = 0; i < GetGroupPageCount(); ++i) {
        const ParamsDataPage* pPage = GetGroupPage(i);
        const QList<STU_SERVO_PARAMS>& listParams = pPage->GetParams();
        for (int nRow = 0; nRow < listParams.size(); ++nRow) {
            quint32 nAddr = 0;
            if (listParams.at(nRow).bOption && ParseRegisterAddr(listParams.at(nRow).strAddr, nAddr)
                && !mapOptions.contains(nAddr))
                mapOptions.insert(nAddr, pPage->GetParamOptions(nRow));
        }
    }
    return mapOptions;
}

void ParamsConfig::ReadParamsFile()
{
    if (!ServoManageCtl::GetInstance()->IsServoOpen()) {
        Warn(QStringLiteral("error"), QStringLiteral("未开启设备！"));
        return;
    }
    if (m_bBulkMode || AnyGroupBusy()) {
        Warn(QStringLiteral("error"), QStringLiteral("正在更新数据请等待!"));
        return;
    }
    if (m_listChosen.isEmpty()) {
        Warn(QStringLiteral("error"), QStringLiteral("请选择参数!"));
        return;
    }
    // Every line is checked before the first write: a shifted column would
    // put some other text into some other register of a running drive.
    QList<STU_DOWNLOAD_LINE> listLines;
    const QList<int> listBad = CheckDownloadLines(m_listChosen, CurrentOptionMap(), listLines);
    if (!listBad.isEmpty()) {
        QStringList listNumbers;
        for (int nLine : listBad)
            listNumbers.append(QString::number(nLine));
        Warn(QStringLiteral("error"),
            QStringLiteral("参数文件第 %1 行有误，未下载任何参数!")
                .arg(listNumbers.join(QStringLiteral("、"))));
        return;
    }
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    QList<STU_SERVO_PARAMS> listModified;
    for (const STU_DOWNLOAD_LINE& stuLine : qAsConst(listLines)) {
        STU_SERVO_CMD stuCmd;
        stuCmd.nWinType = WIN_PARAMS;
        stuCmd.pWidget = this;
        pManager->AddServoCmd(stuCmd, stuLine.strAddr, stuLine.nRaw,
            IsType32(stuLine.strType) ? FUNC_WRITE_TWO : FUNC_WRITE_ONE);

        const QStringList& listFields = stuLine.listFields;
        STU_SERVO_PARAMS stuParam;
        stuParam.strId = listFields.at(PFILE_ID);
        stuParam.strName = listFields.at(PFILE_NAME);
        stuParam.strAddr = listFields.at(PFILE_ADDR);
        stuParam.strType = listFields.at(PFILE_TYPE);
        stuParam.strMin = listFields.at(PFILE_MIN);
        stuParam.strMax = listFields.at(PFILE_MAX);
        stuParam.strCoef = listFields.at(PFILE_VALUE);
        stuParam.strValue = listFields.at(PFILE_VALUE);
        stuParam.strDef = listFields.at(PFILE_DEF);
        listModified.append(stuParam);
    }
    if (m_pModifiedPage)
        m_pModifiedPage->LoadModifiedParams(listModified);
    m_listDownloaded = m_listChosen;
    m_bDownloadCheck = true;
    RunBulkReads(true);
}

void ParamsConfig::OnUpdateStateMsg(QString strMsg)
{
    ui->label_Tip->setText(strMsg);
}

void ParamsConfig::onAppenSigleModifyData(STU_SERVO_PARAMS parm, QString modifydata)
{
    if (m_pModifiedPage)
        m_pModifiedPage->AppendModifiedParam(parm, modifydata);
}

void ParamsConfig::on_pushBtn_SaveParams_clicked()
{
    SaveParamsFile();
}

void ParamsConfig::on_pushButton_SaveSelectedParams_clicked()
{
    StartSave(true);
}

void ParamsConfig::on_pushBtn_ReadParams_clicked()
{
    ReadParamsFile();
}

void ParamsConfig::on_pushBtn_ChooseParams_clicked()
{
    ChooseParamsFile();
}
