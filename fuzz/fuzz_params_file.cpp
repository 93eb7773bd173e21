// Parameter files: a file chosen for download, read and checked line by line
// against the bundled model, up to the write requests the
// download would queue, and the read-back check of what those writes leave
// in the drive.

#include "fuzzsupport.h"

#include "paramsdef.h"
#include "paramsfile.h"
#include "servodatactl.h"
#include "servoframe.h"
#include "servorecords.h"

#include <QDomElement>

namespace {

STU_PARAM_MODEL g_stuModel;

// The bundled model as a download checks a file against it.
STU_PARAM_MODEL BundledModel()
{
    ServoDataCtl store(FuzzScratchDir());
    if (store.LoadFile(FuzzBundledModelPath()) != 0)
        FuzzCheckFailed("bundled model", __FILE__, __LINE__);
    QDomElement params;
    QDomElement adjust;
    if (store.GetSection(QStringLiteral("PARAMS"), params) != 0
        || store.GetSection(QStringLiteral("ADJUST"), adjust) != 0)
        FuzzCheckFailed("bundled PARAMS and ADJUST", __FILE__, __LINE__);
    const STU_PARAM_MODEL stuModel
        = BuildParamModel(ReadParamsSection(params), ReadProtectedRegisters(adjust));
    if (stuModel.mapById.isEmpty() || stuModel.setProtected.isEmpty())
        FuzzCheckFailed("bundled parameters", __FILE__, __LINE__);
    return stuModel;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInitApp(false);
    g_stuModel = BundledModel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const QString strPath = FuzzScratchDir() + QStringLiteral("/params.csv");
    FuzzWriteFile(strPath, pData, nSize);

    QStringList listLines;
    FUZZ_CHECK(ReadParamFileLines(strPath, listLines));

    STU_DOWNLOAD_CHECK stuCheck;
    CheckDownloadLines(listLines, g_stuModel, stuCheck);
    // The refusal stays short whatever the file holds.
    FUZZ_CHECK(stuCheck.listFirstFaults.size() <= kMaxListedFaults);
    FUZZ_CHECK(DownloadRefusalText(stuCheck).size() < 200 * (kMaxListedFaults + 2));
    if (stuCheck.nFaults > 0) {
        FUZZ_CHECK(stuCheck.listLines.isEmpty());
        return 0;
    }
    const QList<STU_DOWNLOAD_LINE>& listOut = stuCheck.listLines;
    FUZZ_CHECK(listOut.size() == listLines.size());

    for (const STU_DOWNLOAD_LINE& stuLine : qAsConst(listOut)) {
        FUZZ_CHECK(stuLine.listFields.size() == PFILE_COLUMNS);
        quint32 nAddr = 0;
        FUZZ_CHECK(ParseRegisterAddr(stuLine.strAddr, nAddr));
        FUZZ_CHECK(nAddr <= 0xFFFF);
        // Only the model's own parameters, never a register the access code guards.
        const int nParam = g_stuModel.mapById.value(stuLine.listFields.at(PFILE_ID), -1);
        FUZZ_CHECK(nParam >= 0);
        const STU_SERVO_PARAMS& stuModelParam = g_stuModel.listParams.at(nParam);
        FUZZ_CHECK(stuLine.strAddr == stuModelParam.strAddr);
        FUZZ_CHECK(stuLine.strType == stuModelParam.strType);
        FUZZ_CHECK(!g_stuModel.setProtected.contains(nAddr));

        // The request the download queues, on both links.
        const bool b32 = stuLine.strType.Info().nRegisters > 1;
        const QByteArray baFrame = BuildModbusFrame(
            b32 ? FUNC_WRITE_TWO : FUNC_WRITE_ONE, stuLine.strAddr, stuLine.nRaw);
        FUZZ_CHECK(baFrame.size() == (b32 ? 13 : 8));
        FUZZ_CHECK(CheckCrc16(baFrame));
        FUZZ_CHECK(((quint8(baFrame.at(2)) << 8) | quint8(baFrame.at(3))) == int(nAddr));
        const QByteArray baCan
            = BuildCanData(b32 ? FUNC_WRITE_TWO : FUNC_WRITE_ONE, stuLine.strAddr, stuLine.nRaw);
        FUZZ_CHECK(baCan.size() == 8);

        // The drive keeps what was written; reading it back must pass the check.
        const QByteArray baStored = b32 ? baFrame.mid(7, 4) : baFrame.mid(4, 2);
        STU_SERVO_PARAMS stuParam;
        stuParam.strAddr = stuLine.listFields.at(PFILE_ADDR);
        stuParam.strType = stuLine.strType;
        stuParam.bOption = stuModelParam.bOption;
        const QList<STU_PARAM_OPTION>& listOptions = g_stuModel.listOptions.at(nParam);
        const QString strRead = DecodeReadValue(stuLine.strType.Type(), baStored);
        if (!ReadBackMatches(stuParam, listOptions, strRead, stuLine.listFields)) {
            fprintf(stderr, "read-back mismatch: type %s raw %d read %s\n",
                qPrintable(stuLine.strType.Text()), stuLine.nRaw, qPrintable(strRead));
            FUZZ_CHECK(false);
        }
    }
    return 0;
}
