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
    QString strNameEn; // the English form of the name (name_en), empty when the file has none

    // The name in the interface's language.
    QString DisplayName() const;
};

// A description file that could not be loaded, and why.
struct STU_MODEL_FILE_ERROR
{
    QString strPath;
    QString strMessage; // the reader's own text
    int nLine = 0; // XML errors: where the reader stopped (from 1); 0 otherwise
    int nColumn = 0;

    // "b.xml：第 3 行第 5 列：<message>" (or without the position).
    QString Text() const;
};

// The description store: the drive models of servodata/*.xml, the current
// model's document and its two ALARM tables.
class ServoDataCtl
{
public:
    static ServoDataCtl* GetInstance();

    // Appends the model names in file order. A file that cannot be read or
    // parsed is skipped (the models after it are still listed) and noted in
    // GetLoadErrors(); the result is then -1, as for an empty folder.
    int GetModelList(QStringList& names);
    // The files the latest listing skipped because they could not be loaded.
    QList<STU_MODEL_FILE_ERROR> GetLoadErrors() const { return m_listLoadErrors; }
    int GetCommModes(int nModel, QStringList& listModes);
    int SelectModel(int nModel);
    int GetSection(const QString& tag, QDomElement& section);
    void GetAddrTable(QList<STU_XML_ITEM>& list);
    void GetErrCodeTable(QList<STU_XML_ITEM>& list);
    // The most registers the model's drive answers in one read (the top
    // element's "maxblock" attribute); 0 when the file sets no limit.
    int GetMaxReadBlock() const;

    // The alarm code table entries whose mask equals nCode.
    static QList<STU_XML_ITEM> MatchAlarm(const QList<STU_XML_ITEM>& listCodes, quint32 nCode);

    QString FolderPath() const { return m_strFolder; } // the first folder listed
    const QStringList& FileList() const { return m_listFiles; }

    // A store over another folder (tests, the simulated drive), or over several,
    // listed one after the other.
    explicit ServoDataCtl(const QString& strFolder);
    explicit ServoDataCtl(const QStringList& listFolders);
    // Loads one file directly as the current document (the simulated drive, tests).
    // A file that cannot be read or parsed leaves the current document as it was.
    int LoadFile(const QString& strPath);

private:
    ServoDataCtl();
    int ParseAlarm(); // with m_mutex held
    // File and name of each listed model, in model order; notes the files that
    // could not be loaded.
    QStringList ModelFiles(QStringList* pNames = nullptr);

    QString m_strFolder;
    QStringList m_listFiles;
    QDomDocument m_doc;
    QMutex m_mutex;
    QList<STU_XML_ITEM> m_listAddr;
    QList<STU_XML_ITEM> m_listErrCode;
    QList<STU_MODEL_FILE_ERROR> m_listLoadErrors;
};

#endif // SERVODATACTL_H
