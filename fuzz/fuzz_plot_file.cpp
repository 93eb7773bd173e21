// Plot data files: a file as the oscilloscope's loader reads it, its header
// checks and every data line as a channel loader parses it; what parses is
// written again and must read back the same.

#include "fuzzsupport.h"

#include "cloadplotdata.h"
#include "plotdatafile.h"

#include <QBuffer>
#include <QTextStream>
#include <cmath>

namespace {

// The channel loader, run on the calling thread.
class InlineLoader : public CLoadPlotData
{
public:
    using CLoadPlotData::CLoadPlotData;
    using CLoadPlotData::run;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInitApp(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    QByteArray baFile(reinterpret_cast<const char*>(pData), int(nSize));
    QBuffer buffer(&baFile);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    QTextStream stream(&buffer);
    STU_PLOT_FILE stuFile;
    const int nResult = ParsePlotDataFile(stream, stuFile);
    FUZZ_CHECK(nResult == 0 || nResult == -1);
    if (nResult != 0) {
        FUZZ_CHECK(stuFile.mapLines.isEmpty() && stuFile.mapNames.isEmpty());
        return 0;
    }
    QByteArray baWritten;
    {
        QBuffer out(&baWritten);
        out.open(QIODevice::WriteOnly | QIODevice::Text);
        QTextStream outStream(&out);
        for (auto it = stuFile.mapLines.constBegin(); it != stuFile.mapLines.constEnd(); ++it) {
            FUZZ_CHECK(it.key() >= 0 && it.key() <= 3);
            QVector<double> values;
            for (const QString& strLine : it.value())
                ParsePlotLine(strLine, values);
            for (double d : qAsConst(values))
                FUZZ_CHECK(std::isfinite(d));

            InlineLoader loader(it.key(), it.value());
            int nNext = 0;
            QObject::connect(&loader, &CLoadPlotData::sigSendPlotBatch,
                [&](int nChannel, int nFirstIdx, QVector<double> batch) {
                    FUZZ_CHECK(nChannel == it.key());
                    FUZZ_CHECK(nFirstIdx == nNext);
                    FUZZ_CHECK(batch == values.mid(nFirstIdx, batch.size()));
                    nNext += batch.size();
                });
            loader.run();
            FUZZ_CHECK(nNext == values.size());
            // Written with two decimals: keep values that stay exact enough
            // (and finite: 1e308 times 100 is not).
            for (double& d : values) {
                const double dRounded = std::round(d * 100.0) / 100.0;
                if (std::isfinite(dRounded))
                    d = dRounded;
            }
            WritePlotSection(outStream, it.key(), stuFile.mapNames.value(it.key()), values);
        }
    }
    // The file written from what was read reads back to the same channels.
    QBuffer again(&baWritten);
    again.open(QIODevice::ReadOnly | QIODevice::Text);
    QTextStream againStream(&again);
    STU_PLOT_FILE stuAgain;
    if (!stuFile.mapLines.isEmpty()) {
        FUZZ_CHECK(ParsePlotDataFile(againStream, stuAgain) == 0);
        FUZZ_CHECK(stuAgain.mapLines.keys() == stuFile.mapLines.keys());
    }
    return 0;
}
