// Parameter files: a file chosen for download, read and checked line by line
// against the current model's option parameters, up to the write requests the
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

ParamOptionMap g_mapOptions;

ParamOptionMap BundledOptionMap()
{
    ServoDataCtl store(FuzzScratchDir());
    if (store.LoadFile(FuzzBundledModelPath()) != 0)
        FuzzCheckFailed("bundled model", __FILE__, __LINE__);
    QDomElement params;
    if (store.GetSection(QStringLiteral("PARAMS"), params) != 0)
        FuzzCheckFailed("bundled PARAMS", __FILE__, __LINE__);
    ParamOptionMap mapOptions;
    for (const STU_PARAM_GROUP& stuGroup : ReadParamsSection(params)) {
        for (int i = 0; i < stuGroup.listParams.size(); ++i) {
            quint32 nAddr = 0;
            if (stuGroup.listParams.at(i).bOption
                && ParseRegisterAddr(stuGroup.listParams.at(i).strAddr, nAddr))
                mapOptions.insert(nAddr, stuGroup.listOptions.at(i));
        }
    }
    if (mapOptions.isEmpty())
        FuzzCheckFailed("bundled option parameters", __FILE__, __LINE__);
    return mapOptions;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInitApp(false);
    g_mapOptions = BundledOptionMap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const QString strPath = FuzzScratchDir() + QStringLiteral("/params.csv");
    FuzzWriteFile(strPath, pData, nSize);

    QStringList listLines;
    FUZZ_CHECK(ReadParamFileLines(strPath, listLines));

    QList<STU_DOWNLOAD_LINE> listOut;
    const QList<int> listBad = CheckDownloadLines(listLines, g_mapOptions, listOut);
    FUZZ_CHECK(listBad.isEmpty() || listOut.isEmpty());
    if (!listBad.isEmpty())
        return 0;
    FUZZ_CHECK(listOut.size() == listLines.size());

    for (const STU_DOWNLOAD_LINE& stuLine : qAsConst(listOut)) {
        FUZZ_CHECK(stuLine.listFields.size() == PFILE_COLUMNS);
        quint32 nAddr = 0;
        FUZZ_CHECK(ParseRegisterAddr(stuLine.strAddr, nAddr));
        FUZZ_CHECK(nAddr <= 0xFFFF);

        // The request the download queues, on both links.
        const bool b32 = IsType32(stuLine.strType);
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
        stuParam.bOption = g_mapOptions.contains(nAddr);
        const QList<STU_PARAM_OPTION> listOptions = g_mapOptions.value(nAddr);
        const QString strRead = DecodeReadValue(stuLine.strType, baStored);
        if (!ReadBackMatches(stuParam, listOptions, strRead, stuLine.listFields)) {
            fprintf(stderr, "read-back mismatch: type %s raw %d read %s\n",
                qPrintable(stuLine.strType), stuLine.nRaw, qPrintable(strRead));
            FUZZ_CHECK(false);
        }
    }
    return 0;
}
