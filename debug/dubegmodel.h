#ifndef DUBEGMODEL_H
#define DUBEGMODEL_H

#include <QByteArray>
#include <QDomElement>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

struct ServoReply;

// The debug page's in-memory model of the ADJUST section and the small
// conversions its controls use. No widgets here, so tests and the simulated
// drive can share it.

// Builds the model: one group object per PARAMGROUP, one item per PARAM, ids
// counted over all child nodes (comments included). Names and captions are in
// the interface's language.
QJsonArray BuildAdjustModel(const QDomElement& adjust);

// The model fresh (built anew, e.g. in another language) with the state the
// user and the drive gave the model current: entry values, switch states and
// list choices, node by node where the kind is the same.
QJsonArray CarryAdjustState(const QJsonArray& current, const QJsonArray& fresh);

// Path of a child with nId inside the container at strParent ("|" is the root).
QString JoinNodePath(const QString& strParent, int nId);

// The node a path names; false when there is none.
bool FindNodeByPath(const QJsonArray& model, const QString& strPath, QJsonObject& node);

// Replaces the data of the node a path names; false when there is none.
bool SetNodeData(QJsonArray& model, const QString& strPath, const QJsonValue& data);

// Scale factor of an entry field; false when it is missing, zero or not a number.
bool ParseCoef(const QString& strCoef, double& dCoef);

// What an entry field shows for the raw register value in strData; empty when
// the coef is unusable (a value times nothing would look like a real 0).
QString EditDisplayText(const QString& strData, const QString& strCoef);

enum class EditEntry
{
    Ok,
    BadCoef, // coef missing, zero or not a number
    OutOfRange, // entry too large or the scaled value does not fit a register
};

// The raw register value for an entered text: entry / coef + 0.5, fraction cut off.
EditEntry EditEntryToRaw(const QString& strEntry, const QString& strCoef, int& nRaw);

// "state;caption0,caption1" of a check box.
void SplitCheckData(const QString& strData, int& nState, QStringList& listCaptions);

// "index;entry0,entry1,..." of a drop-down list.
void SplitComboData(const QString& strData, int& nIndex, QStringList& listEntries);

// The data texts of the controls, as the model keeps them and the controls
// hand them over when the user acts: "state;off,on" for a check box (state 0
// or 1, each caption "value-text"), "index;entry0,entry1,..." for a list.
QString SwitchDataText(const QString& strOff, const QString& strOn);
QString CheckDataText(bool bChecked, const QStringList& listCaptions);
QString ComboDataText(int nIndex, const QStringList& listEntries);

// The caption a check box shows for its data text.
QString CheckCaption(const QString& strData);

// What a change of a check box writes: the value of the caption of the new
// state (from strNewData), the captions taken from the data the model holds
// (strOldData). False when that caption has no value.
bool CheckWriteValue(const QString& strOldData, const QString& strNewData, int& nValue);

// What a change of a list writes: entry "index" of the list's values strVals.
bool ComboWriteValue(const QString& strVals, const QString& strNewData, int& nValue);

// The decimal number before the first "-" of a check box caption.
bool CaptionValue(const QString& strCaption, int& nValue);

// Entry nIndex of the comma-separated values of a list; false when it has none.
bool ComboValue(const QString& strVals, int nIndex, int& nValue);

// A register address of one to four hexadecimal digits.
bool IsRegisterAddr(const QString& strAddr);

// The value of a read answer of one register (the reply read through the one
// reply check); false for anything else: no answer, a refusal, another function.
bool DecodeReadReply(const ServoReply& stuReply, quint32& nValue);

// True for the answer to a write of one register (function 6): the drive took it.
bool DecodeWriteAck(const ServoReply& stuReply);

// The message line's text when a request of the function named strName did not
// succeed: "%1 写数据失败：<why>" for a write, "%1 读数据失败：<why>" for a read,
// the why in words (the refusal's meaning and code, or that no answer came).
QString DubegFailureText(const QString& strName, bool bWrite, const ServoReply& stuReply);

#endif // DUBEGMODEL_H
