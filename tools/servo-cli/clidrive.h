#ifndef CLIDRIVE_H
#define CLIDRIVE_H

#include "clicommon.h"
#include "paramsfile.h"
#include "paramsgroupmodel.h"
#include "servoreply.h"

#include <QList>
#include <QObject>
#include <QString>

// The drive model a job works with: loaded into the description store from a
// model name (servodata/ beside the program) or a description file.
struct CliModel
{
    QString strName;
    QString strFile;
    QStringList listCommModes;
    // Every parameter of every group, in group and row order, with choices:
    // the shown texts, limits and file rows come from it.
    ParamsGroupModel params;
    STU_PARAM_MODEL check; // what a download is checked against

    // Row of a parameter id in params, -1 when the model has none.
    int Row(const QString& strId) const { return check.mapById.value(strId, -1); }
};

// Loads the model; false with strError when there is none by that name or
// the file does not load.
bool LoadCliModel(const QString& strModel, CliModel& stuModel, QString& strError);

// The register the connection panel asks before it goes online: the model's
// current alarm register, else its first parameter.
QString ProbeAddr(const CliModel& stuModel);

// One request of a job.
struct CliRequest
{
    QString strAddr;
    int nValue = 0;
    int nFunc = 0;
};

// Talks to one drive through the servo manager, as the window's pages do:
// requests go into the manager's queue on behalf of this object and each
// comes back read through the reply check (no answer in time is an empty,
// failed reply).
class CliDrive : public QObject
{
    Q_OBJECT
public:
    explicit CliDrive(QObject* parent = nullptr);
    ~CliDrive() override;

    // Opens the link the options name and asks the drive for strProbeAddr (one
    // register; empty: no probe). False with strError when the link does not
    // open or nothing answers.
    bool Connect(const CliOptions& stuOpts, const QString& strProbeAddr, QString& strError);
    void Close();
    int CommMode() const;
    QString LinkText() const { return m_strLinkText; }

    // Sends every request and waits for all replies (in request order).
    QList<ServoReply> Run(const QList<CliRequest>& listRequests);
    ServoReply Run(const CliRequest& stuRequest)
    {
        return Run(QList<CliRequest> { stuRequest }).first();
    }

    // Reads parameter rows of the model; a row's raw value text (as the
    // drive gave it, DecodeReadValue) or the failure per row.
    struct ReadOutcome
    {
        QStringList listRaw; // per asked row; empty when the read failed
        QStringList listFailures; // "P0.01 name：reason" of failed rows
    };
    ReadOutcome ReadRows(const ParamsGroupModel& model, const QList<int>& listRows);

    // Requests in a row without an answer after which the drive counts as gone
    // (every job fails at the first one anyway).
    static constexpr int kMaxSilent = 3;

private:
    QString m_strLinkText;
    int m_nRun = 0;
    bool m_bGone = false;
};

#endif // CLIDRIVE_H
