#ifndef SERVODATACTL_H
#define SERVODATACTL_H

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

// One entry of the alarm tables: ADDR (id, name, addr, val) or ERRCODE (id, name, code, mask).
struct STU_XML_ITEM
{
    QString strId;
    QString strName;
    QString strValue1;
    QString strValue2;
};

// The description store: the drive models of servodata/*.xml, the current
// model's document and its two ALARM tables.
class ServoDataCtl
{
public:
    static ServoDataCtl* GetInstance();

    int GetModelList(QStringList& names);
    int GetCommModes(int nModel, QStringList& listModes);
    int SelectModel(int nModel);
    int GetSection(const QString& tag, QDomElement& section);
    void GetAddrTable(QList<STU_XML_ITEM>& list);
    void GetErrCodeTable(QList<STU_XML_ITEM>& list);

    // The alarm code table entries whose mask equals nCode.
    static QList<STU_XML_ITEM> MatchAlarm(const QList<STU_XML_ITEM>& listCodes, quint32 nCode);

    QString FolderPath() const { return m_strFolder; }
    const QStringList& FileList() const { return m_listFiles; }

    // A store over another folder (tests, the simulated drive).
    explicit ServoDataCtl(const QString& strFolder);
    // Loads one file directly as the current document (the simulated drive, tests).
    // A file that cannot be read or parsed leaves the current document as it was.
    int LoadFile(const QString& strPath);

private:
    ServoDataCtl();
    int ParseAlarm(); // with m_mutex held
    QStringList ModelFiles(); // file of each listed model, in model order

    QString m_strFolder;
    QStringList m_listFiles;
    QDomDocument m_doc;
    QMutex m_mutex;
    QList<STU_XML_ITEM> m_listAddr;
    QList<STU_XML_ITEM> m_listErrCode;
};

#endif // SERVODATACTL_H
