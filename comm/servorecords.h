#ifndef SERVORECORDS_H
#define SERVORECORDS_H

#include <QByteArray>
#include <QMetaType>
#include <QString>

// Page kinds: which reply signal carries the answer and which sub-record travels with it.
enum
{
    WIN_NONE = -1,
    WIN_MAIN = 0,
    WIN_OSCILL = 1,
    WIN_PARAMS = 2,
    WIN_STATUS = 3,
    WIN_ALARM = 4,
    WIN_DEBUG = 5,
};

// Function codes of a request.
enum
{
    FUNC_READ = 3,       // read holding registers; value = register count (1 to 125)
    FUNC_WRITE_ONE = 6,  // write one register; low 16 bits of the value
    FUNC_WRITE_TWO = 16, // write one 32-bit value as two registers
    FUNC_SCOPE = 101,    // the drive's own oscilloscope data request; value 0
};

// Link types of the manager.
enum
{
    COMM_NONE = -1,
    COMM_CANBUS = 0,
    COMM_MODBUS = 1,
};

struct STU_OSCILL_CTL
{
    int nTag = 0;
    int nDataFrame = 0;
};

struct STU_DUBEG_CTL
{
    QString strName;
    QString strTypeCtl;
    QString strPath;
};

struct STU_PARAM_CTL
{
    int nItem = 0;
    // Rows a block read covers from nItem (1: the row alone).
    int nRows = 1;
    QString strType;
    void* pParams = nullptr;
};

struct STU_STATUS_CTL
{
    int nGroupId = -1;
    QString strChildType;
    QString strChildStyle;
    int nRow = -1;
    // A poll that reads several entries as one block: its number (-1: this entry alone).
    int nPoll = -1;
};

struct STU_SERVO_CMD
{
    int nWinType = WIN_NONE;
    void* pWidget = nullptr;
    STU_OSCILL_CTL stuOscill;
    STU_DUBEG_CTL stuDubeg;
    STU_PARAM_CTL stuParam;
    STU_STATUS_CTL stuStatus;
};

// A request in the manager's queue with the frame built for the active link.
struct STU_SERVO_QUEUED
{
    STU_SERVO_CMD stuCmd;
    QByteArray baCmd;
};

// The connection the device panel opened.
struct STU_SERVO_COMM
{
    QString strDevModel;
    QString strDevType;
    QString strDevPort;
    int nDevBaud = 0;
    bool bReserved = false;
};

Q_DECLARE_METATYPE(STU_SERVO_COMM)

// Registers STU_SERVO_COMM (and the reply sub-records) with the meta-type system.
void RegisterServoMetaTypes();

#endif // SERVORECORDS_H
