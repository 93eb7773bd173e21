/*
 * Manages the drive description store. Construction lists every readable *.xml file of the given
 * folders once, folder by folder and by name within each folder. ModelFiles re-reads that whole
 * list on each call, so a model index means the i-th file that parses and has a SERV root, and the
 * files that fail to load are collected as errors. SelectModel turns an index into a path for
 * LoadFile. LoadFile swaps in the parsed document under the mutex and rebuilds the ADDR and
 * ERRCODE tables from its ALARM section. The table getters copy those lists under the same mutex.
 */
#include "servodatactl.h"

#include "servoconv.h"
#include "servolanguage.h"
#include "servopaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

ServoDataCtl* ServoDataCtl::GetInstance()
{
    // Created on the first call, reused by every later call, and never deleted.
    static ServoDataCtl* s_pInstance = nullptr;
    if (!s_pInstance)
        s_pInstance = new ServoDataCtl;
    return s_pInstance;
}

ServoDataCtl::ServoDataCtl()
    : ServoDataCtl(ServoModelFolders())
{
}

ServoDataCtl::ServoDataCtl(const QString& strFolder)
    : ServoDataCtl(QStringList { strFolder })
{
}

// value(0) leaves m_strFolder empty when no folder is given.
ServoDataCtl::ServoDataCtl(const QStringList& listFolders)
    : m_strFolder(listFolders.value(0))
{
    // Listed once: files added while the program runs are not seen.
    for (const QString& strFolder : listFolders) {
        const QDir dir(strFolder);
        const QFileInfoList listInfo = dir.entryInfoList(
            QStringList { QStringLiteral("*.xml") }, QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo& info : listInfo)
            m_listFiles.append(strFolder + QLatin1Char('/') + info.fileName());
    }
}

QString STU_XML_ITEM::DisplayName() const
{
    return ServoText(strName, strNameEn);
}

QString STU_MODEL_FILE_ERROR::Text() const
{
    const QString strName = QFileInfo(strPath).fileName();
    if (nLine > 0)
        return QCoreApplication::translate("ServoDataCtl", "%1：第 %2 行第 %3 列：%4")
            .arg(strName)
            .arg(nLine)
            .arg(nColumn)
            .arg(strMessage);
    return QCoreApplication::translate("ServoDataCtl", "%1：%2").arg(strName, strMessage);
}

static bool ReadDocument(
    const QString& strPath, QDomDocument& doc, STU_MODEL_FILE_ERROR* pError = nullptr)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (pError)
            *pError = { strPath, file.errorString(), 0, 0 };
        return false;
    }
    QString strMessage;
    int nLine = 0;
    int nColumn = 0;
    if (doc.setContent(&file, &strMessage, &nLine, &nColumn))
        return true;
    if (pError)
        *pError = { strPath, strMessage, nLine, nColumn };
    return false;
}

static bool IsServRoot(const QDomDocument& doc)
{
    return doc.documentElement().tagName() == QLatin1String("SERV");
}

// A file that parses but whose root is not SERV is neither a model nor a load error. Errors are
// cleared first, so they describe only this pass.
QStringList ServoDataCtl::ModelFiles(QStringList* pNames)
{
    // Model i is the i-th file that loads and whose root is SERV. A broken file
    // is passed over, so one bad file does not hide the models after it.
    QStringList listModels;
    m_listLoadErrors.clear();
    for (const QString& strPath : qAsConst(m_listFiles)) {
        QDomDocument doc;
        STU_MODEL_FILE_ERROR stuError;
        if (!ReadDocument(strPath, doc, &stuError)) {
            m_listLoadErrors.append(stuError);
            continue;
        }
        if (IsServRoot(doc)) {
            listModels.append(strPath);
            if (pNames)
                pNames->append(doc.documentElement().attribute(QStringLiteral("name")));
        }
    }
    return listModels;
}

int ServoDataCtl::GetModelList(QStringList& names)
{
    if (m_listFiles.isEmpty())
        return -1;
    ModelFiles(&names);
    // Names are appended even when some file failed, yet the result is then -1. The caller's list
    // is not cleared, so repeated calls add to it.
    return m_listLoadErrors.isEmpty() ? 0 : -1;
}

int ServoDataCtl::GetCommModes(int nModel, QStringList& listModes)
{
    // Read from the file every time, not from the current document: the panel
    // asks for models that are not selected.
    const QStringList listModels = ModelFiles();
    if (nModel < 0 || nModel >= listModels.size())
        return -1;
    QDomDocument doc;
    if (!ReadDocument(listModels.at(nModel), doc) || !IsServRoot(doc))
        return -1;
    // A missing attribute gives an empty list with result 0; empty pieces are dropped, e.g. "a;;b"
    // gives "a" and "b".
    listModes = doc.documentElement()
                    .attribute(QStringLiteral("commode"))
                    .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return 0;
}

int ServoDataCtl::SelectModel(int nModel)
{
    const QStringList listModels = ModelFiles();
    if (nModel < 0 || nModel >= listModels.size())
        return -1;
    // The files are listed again, so the index matches GetModelList only while the folder contents
    // are unchanged.
    return LoadFile(listModels.at(nModel));
}

int ServoDataCtl::LoadFile(const QString& strPath)
{
    QMutexLocker locker(&m_mutex);
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Parsed aside first: a broken file leaves the current model in place.
    QDomDocument doc;
    if (!doc.setContent(&file))
        return -1;
    // The new document stays current even when ParseAlarm returns -1 for a missing ALARM section.
    // The tables then keep the entries of the previous model, because they are cleared only after
    // that check.
    m_doc = doc;
    return ParseAlarm();
}

int ServoDataCtl::ParseAlarm()
{
    // Called with m_mutex held.
    const QDomElement alarm = m_doc.documentElement().firstChildElement(QStringLiteral("ALARM"));
    if (alarm.isNull())
        return -1;
    m_listAddr.clear();
    m_listErrCode.clear();
    // Children other than ADDR and ERRCODE are passed over. Addr and mask lose their hex mark
    // here, so MatchAlarm and users of the tables get bare digits.
    for (QDomElement el = alarm.firstChildElement(); !el.isNull(); el = el.nextSiblingElement()) {
        STU_XML_ITEM item;
        item.strId = el.attribute(QStringLiteral("id"));
        item.strName = el.attribute(QStringLiteral("name"));
        item.strNameEn = el.attribute(QStringLiteral("name_en"));
        if (el.tagName() == QLatin1String("ADDR")) {
            item.strValue1 = StripHexMark(el.attribute(QStringLiteral("addr")));
            item.strValue2 = el.attribute(QStringLiteral("val"));
            m_listAddr.append(item);
        } else if (el.tagName() == QLatin1String("ERRCODE")) {
            item.strValue1 = el.attribute(QStringLiteral("code"));
            item.strValue2 = StripHexMark(el.attribute(QStringLiteral("mask")));
            m_listErrCode.append(item);
        }
    }
    return 0;
}

int ServoDataCtl::GetSection(const QString& tag, QDomElement& section)
{
    if (m_doc.isNull())
        return -1;
    const QDomElement found = m_doc.documentElement().firstChildElement(tag);
    if (found.isNull())
        return -1;
    section = found;
    return 0;
}

int ServoDataCtl::GetMaxReadBlock() const
{
    bool bOk = false;
    const int nMax = m_doc.documentElement().attribute(QStringLiteral("maxblock")).toInt(&bOk);
    // A missing, non-numeric, zero or negative maxblock all mean no limit, e.g. "16" gives 16
    // while "0" or "abc" give 0.
    return bOk && nMax > 0 ? nMax : 0;
}

void ServoDataCtl::GetAddrTable(QList<STU_XML_ITEM>& list)
{
    QMutexLocker locker(&m_mutex);
    list = m_listAddr;
}

void ServoDataCtl::GetErrCodeTable(QList<STU_XML_ITEM>& list)
{
    QMutexLocker locker(&m_mutex);
    list = m_listErrCode;
}

QList<STU_XML_ITEM> ServoDataCtl::MatchAlarm(const QList<STU_XML_ITEM>& listCodes, quint32 nCode)
{
    QList<STU_XML_ITEM> listFound;
    for (const STU_XML_ITEM& item : listCodes) {
        // Each entry's mask is converted with HexTextToNumber and compared exactly with nCode.
        // Several entries may match, and no match gives an empty list.
        if (HexTextToNumber(item.strValue2) == nCode)
            listFound.append(item);
    }
    return listFound;
}
