// Oscilloscope figures:
//  1. decoding and plotting: a recorded 4-channel serial stream through the
//     page's receive path and frame timer into the plot, in sample sets per
//     second and as headroom over the CAN link's best (about 9,000 sets/s),
//     free-running and with the trigger in 正常;
//  2. one full redraw of 4 graphs with 1,000,000 points each, after a range
//     change (the drawn pixel columns are made anew);
//  3. the memory of a 4 x 3,100,000-sample recording, as graph points and in
//     the compact channel buffers;
//  4. loading a 4 x 250,000-value plot data file, from the button to the last
//     point plotted, against merely reading and splitting the same file;
//  5. saving, reloading and exporting as CSV the 4 x 3,100,000 recording:
//     time, the window's longest stall meanwhile, and the memory of the
//     reloaded recording.

#include "oscilloscopewidget.h"
#include "plotdatafile.h"
#include "ptypair.h"
#include "scopebuffer.h"
#include "scopestream.h"
#include "scopetestdrive.h"
#include "servocustomplot.h"
#include "servodatactl.h"
#include "servomanagectl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr double kCanSetsPerSecond = 9000.0;

const char* kModel
    = "<SERV name='B' commode='MODBUS'><ALARM/><MONITOR><CHANNELS>"
      "<CHANNEL name='Speed' addr='6041H' type='I16' coef='0.1'/>"
      "<CHANNEL name='Bus' addr='6046H' type='U16' coef='0.1'/>"
      "<CHANNEL name='PosRef' addr='6050H' type='I32' coef='1'/>"
      "<CHANNEL name='PosFbk' addr='6052H' type='I32' coef='1'/>"
      "</CHANNELS><ADDRESSES>"
      "<ADDR id='RENABLE' addr='6000H'/><ADDR id='RPERIOD' addr='6001H'/>"
      "<ADDR id='RCHANNEL1' addr='6002H'/><ADDR id='RCHANNEL2' addr='6003H'/>"
      "<ADDR id='RCHANNEL3' addr='6004H'/><ADDR id='RCHANNEL4' addr='6005H'/>"
      "<ADDR id='RCTRLSTART' addr='6006H' val='1'/><ADDR id='RCTRLSTOP' addr='6006H' val='0'/>"
      "</ADDRESSES></MONITOR></SERV>";

double Median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0.0 : v.at(v.size() / 2);
}

bool WaitFor(const std::function<bool()>& fnDone, int nMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!fnDone()) {
        if (timer.elapsed() > nMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// A stream as the drive sends it: nSets frames of 4 channels.
QByteArray RecordedStream(const ScopeChannels& aChannels, int nSets)
{
    QByteArray baStream;
    baStream.reserve(nSets * 20);
    for (int i = 0; i < nSets; ++i) {
        const double t = i * 0.001;
        const std::array<qint64, 4> anRaw = { qint64(3000 * std::sin(t * 6.0)),
            qint64(3100 + 20 * std::sin(t * 50.0)), qint64(i) * 131, qint64(i) * 131 - 40 };
        baStream += BuildScopeSerialFrame(aChannels, anRaw);
    }
    return baStream;
}

double DecodeThroughput(OscilloscopeWidget& page, int nSets)
{
    const QByteArray baStream = RecordedStream(page.ChannelSettings(), nSets);
    const int nPerTick = int(kCanSetsPerSecond / 10); // one frame-timer tick of the fastest link
    const int nBytesPerSet = baStream.size() / nSets;
    const int nChunk = 256; // about what one serial receive poll hands on
    STU_OSCILL_CTL stuStream { 6, 0 };

    QElapsedTimer timer;
    timer.start();
    int nPos = 0;
    while (nPos < baStream.size()) {
        const int nTickEnd = qMin(baStream.size(), nPos + nPerTick * nBytesPerSet);
        for (; nPos < nTickEnd; nPos += nChunk)
            page.OnReceiveData(&page, stuStream, baStream.mid(nPos, qMin(nChunk, nTickEnd - nPos)));
        nPos = nTickEnd;
        page.onTimeFrameData();
        QCoreApplication::processEvents(); // the coalesced replot
    }
    const double dbSeconds = timer.nsecsElapsed() / 1e9;
    // Free-running: every set plotted; triggered: the last whole record shown.
    const bool bTriggered = page.Trigger().Settings().eMode != ScopeTriggerMode::Auto;
    const qint64 nWant = bTriggered ? page.Trigger().Settings().nLength : nSets;
    for (int k = 0; k < 4; ++k) {
        if (page.Plot()->ChannelData(k).Size() != nWant) {
            std::fprintf(stderr, "decode: channel %d has %lld points, expected %lld\n", k,
                page.Plot()->ChannelData(k).Size(), nWant);
            return 0.0;
        }
    }
    if (bTriggered && !page.Plot()->TriggerMark()->visible()) {
        std::fprintf(stderr, "decode: no trigger\n");
        return 0.0;
    }
    return nSets / dbSeconds;
}

// One capture of the recorded stream through the page with this trigger, in
// sets per second; 0 when it could not run.
double CaptureThroughput(
    OscilloscopeWidget& page, ScopeTestDrive& drive, const STU_SCOPE_TRIGGER& stuTrigger, int nSets)
{
    page.SetTriggerSettings(stuTrigger);
    drive.ClearWrites();
    page.on_pushBtn_CollectPlot_clicked();
    if (!page.IsCapturing()
        || !WaitFor(
            [&] {
                return drive.Writes().contains({ 0x6006, 1 });
            },
            3000)) {
        std::fprintf(stderr, "capture did not start\n");
        return 0.0;
    }
    // Let the drive's echo of the start write pass before the recorded stream.
    WaitFor([] { return false; }, 300);
    const double dbSetsPerSecond = DecodeThroughput(page, nSets);
    if (page.IsCapturing())
        page.on_pushBtn_CollectPlot_clicked();
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    WaitFor(
        [&] {
            return pManager->PendingCmds().isEmpty() && pManager->CurrentCmd().nWinType == WIN_NONE;
        },
        3000);
    return dbSetsPerSecond;
}

// A long recording seen whole: slow moves with a little ripple (bDense: a
// signal that swings over the whole height within every pixel column).
double ReplotMs(bool bDense)
{
    ServoCustomPlot plot;
    plot.resize(780, 740);
    plot.show();
    plot.SetupChannels({ "a", "b", "c", "d" }, true, true, true, true, false, 10);
    const int nPoints = 1000000;
    for (int k = 0; k < 4; ++k) {
        QVector<double> values(nPoints);
        for (int i = 0; i < nPoints; ++i) {
            const double dbCycles = bDense ? 400.0 * (k + 1) : 5.0 * (k + 1);
            values[i] = 100 * std::sin(2 * M_PI * dbCycles * i / nPoints) + 2 * std::sin(i * 0.7)
                + k * 10;
        }
        plot.AddFilePoints(k, 0, values);
    }
    plot.AutoScale(); // every point in view
    QCoreApplication::processEvents();
    QVector<double> times;
    const QCPRange whole = plot.xAxis->range();
    for (int i = 0; i < 7; ++i) {
        // A range change makes the drawn columns anew, as a zoom or a pan does.
        plot.xAxis->setRange(whole.lower + (i % 2), whole.upper + (i % 2));
        QElapsedTimer timer;
        timer.start();
        plot.replot(QCustomPlot::rpImmediateRefresh);
        times.append(timer.nsecsElapsed() / 1e6);
    }
    return Median(times);
}

// Resident memory of the process, in bytes.
qint64 ResidentBytes()
{
    QFile file("/proc/self/statm");
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * 4096 : 0;
}

// A channel's value of sample i, as the drive sends it: integers times coef.
double RecordedValue(int k, qint64 i)
{
    switch (k) {
    case 0:
        return double(qint64(3000 * std::sin(i * 0.006))) * 0.1; // I16, coef 0.1
    case 1:
        return double(3100 + qint64(20 * std::sin(i * 0.05))) * 0.1; // U16, coef 0.1
    default:
        return double(i * 131 - (k - 2) * 40); // I32 positions, coef 1
    }
}

constexpr qint64 kLongSets = 3100000;

// Memory of a 4-channel recording of kLongSets sets: as graph points (how
// the plot kept a capture before) and in the compact channel buffers.
void MemoryFigures()
{
    {
        const qint64 nBefore = ResidentBytes();
        std::vector<QCPGraphDataContainer> containers(4);
        for (int k = 0; k < 4; ++k) {
            for (qint64 i = 0; i < kLongSets; ++i)
                containers[size_t(k)].add(QCPGraphData(double(i), RecordedValue(k, i)));
        }
        std::printf("scope-recording-graph-mb: %.1f (4 x %lld points as graph data, resident)\n",
            (ResidentBytes() - nBefore) / 1048576.0, kLongSets);
    }
    std::array<ScopeChannelBuffer, 4> aBuffers;
    qint64 nBytes = 0;
    for (int k = 0; k < 4; ++k) {
        aBuffers[size_t(k)].SetCoef(k < 2 ? 0.1 : 1.0);
        for (qint64 i = 0; i < kLongSets; ++i)
            aBuffers[size_t(k)].Append(RecordedValue(k, i));
        nBytes += aBuffers[size_t(k)].MemoryBytes();
    }
    std::printf(
        "scope-recording-mb: %.1f (the same in the channel buffers; %.2f bytes per value)\n",
        nBytes / 1048576.0, double(nBytes) / (4 * kLongSets));
}

// The longest time the event loop went without running a 1 ms timer.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_dbLongest = qMax(m_dbLongest, m_clock.nsecsElapsed() / 1e6);
            m_clock.restart();
        });
        m_timer.start(1);
        m_clock.start();
    }
    double LongestMs()
    {
        m_dbLongest = qMax(m_dbLongest, m_clock.nsecsElapsed() / 1e6);
        return m_dbLongest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_dbLongest = 0.0;
};

// Saving and reloading a 4 x kLongSets recording through the page: the time
// each takes, the longest stall of the window meanwhile, and the memory the
// reloaded recording holds.
bool LongRecordingFigures(OscilloscopeWidget& page, const QString& strDir)
{
    ServoCustomPlot* pPlot = page.Plot();
    pPlot->SetupChannels({ "Speed", "Bus", "PosRef", "PosFbk" }, true, true, true, true, false, 10);
    for (int k = 0; k < 4; ++k) {
        ScopeChannelBuffer buffer;
        buffer.SetCoef(k < 2 ? 0.1 : 1.0);
        for (qint64 i = 0; i < kLongSets; ++i)
            buffer.Append(RecordedValue(k, i));
        pPlot->SetChannelData(k, buffer);
    }
    QCoreApplication::processEvents();
    const QString strPath = strDir + "/long.csv";
    double dbSaveStall = 0.0;
    QElapsedTimer timer;
    timer.start();
    {
        StallMeter meter;
        if (!page.SavePlotDataFile(strPath))
            return false;
        dbSaveStall = meter.LongestMs();
    }
    const double dbSaveMs = timer.nsecsElapsed() / 1e6;
    std::printf("scope-save-long-ms: %.0f (4 x %lld values, %.0f MB of text, on a worker)\n",
        dbSaveMs, kLongSets, QFileInfo(strPath).size() / 1048576.0);
    std::printf("scope-save-stall-ms: %.1f (longest the window waited meanwhile)\n", dbSaveStall);

    pPlot->SetupChannels({}, false, false, false, false, false, 0); // the recording goes
    double dbLoadStall = 0.0;
    timer.restart();
    {
        StallMeter meter;
        if (!page.LoadPlotDataFile(strPath))
            return false;
        dbLoadStall = meter.LongestMs();
    }
    const double dbLoadMs = timer.nsecsElapsed() / 1e6;
    qint64 nBytes = 0;
    for (int k = 0; k < 4; ++k) {
        if (pPlot->ChannelData(k).Size() != kLongSets) {
            std::fprintf(stderr, "long load: channel %d incomplete\n", k);
            return false;
        }
        nBytes += pPlot->ChannelData(k).MemoryBytes();
    }
    std::printf(
        "scope-load-long-ms: %.0f (the same file, button to the recording shown)\n", dbLoadMs);
    std::printf("scope-load-stall-ms: %.1f (longest the window waited meanwhile)\n", dbLoadStall);
    std::printf("scope-reload-mb: %.1f (what the reloaded recording holds)\n", nBytes / 1048576.0);

    double dbExportStall = 0.0;
    timer.restart();
    {
        StallMeter meter;
        if (!page.ExportCsvFile(strDir + "/long-export.csv"))
            return false;
        dbExportStall = meter.LongestMs();
    }
    std::printf("scope-export-csv-long-ms: %.0f (导出CSV of the reloaded recording, on a worker)\n",
        timer.nsecsElapsed() / 1e6);
    std::printf(
        "scope-export-csv-stall-ms: %.1f (longest the window waited meanwhile)\n", dbExportStall);
    return true;
}

QString WritePlotFile(const QString& strDir, int nValues)
{
    const QString strPath = strDir + "/bench.csv";
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return QString();
    QTextStream stream(&file);
    for (int k = 0; k < 4; ++k) {
        QVector<double> values(nValues);
        for (int i = 0; i < nValues; ++i)
            values[i] = 1000 * std::sin(i * 0.001 * (k + 1)) + k;
        WritePlotSection(stream, k, QString("CH%1").arg(k + 1), values);
    }
    return strPath;
}

double ReadSplitMs(const QString& strPath)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0.0;
    QTextStream stream(&file);
    QString strLine;
    qint64 nParts = 0;
    while (stream.readLineInto(&strLine)) {
        // The non-empty fields, found without copying them.
        const QStringView line(strLine);
        for (qsizetype nStart = 0; nStart <= line.size();) {
            qsizetype nEnd = line.indexOf(QLatin1Char(','), nStart);
            if (nEnd < 0)
                nEnd = line.size();
            if (nEnd > nStart)
                ++nParts;
            nStart = nEnd + 1;
        }
    }
    const double dbMs = timer.nsecsElapsed() / 1e6;
    if (nParts < 1000000)
        std::fprintf(stderr, "read/split: %lld parts\n", nParts);
    return dbMs;
}

double LoadMs(OscilloscopeWidget& page, const QString& strPath, int nValues)
{
    QElapsedTimer timer;
    timer.start();
    if (!page.LoadPlotDataFile(strPath))
        return 0.0;
    if (!WaitFor([&] { return !page.IsLoadingPlotData(); }, 120000))
        return 0.0;
    QCoreApplication::processEvents(); // batches delivered after the last thread ended
    page.Plot()->replot(QCustomPlot::rpImmediateRefresh);
    const double dbMs = timer.nsecsElapsed() / 1e6;
    for (int k = 0; k < 4; ++k) {
        if (!page.Plot()->GraphOfChannel(k) || page.Plot()->ChannelData(k).Size() != nValues) {
            std::fprintf(stderr, "load: channel %d incomplete\n", k);
            return 0.0;
        }
    }
    return dbMs;
}
} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QDir::setCurrent(dir.path());
    // A settings file of its own here, or the page would use the user's.
    if (!QFile(dir.filePath("sysConfig.ini")).open(QIODevice::WriteOnly))
        return 1;
    {
        QFile file(dir.filePath("model.xml"));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(kModel);
    }
    if (ServoDataCtl::GetInstance()->LoadFile(dir.filePath("model.xml")) != 0)
        return 1;

    PtyPair pty;
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    pManager->SetCommMode("MODBUS");
    if (!pty.IsValid() || !pManager->OpenServo(pty.SlavePath(), 115200, 0)) {
        std::fprintf(stderr, "cannot open a pseudo-terminal link\n");
        return 1;
    }
    ScopeTestDrive drive(pty);

    OscilloscopeWidget page;
    page.resize(950, 800);
    page.show();
    for (int k = 1; k <= 4; ++k) {
        page.findChild<QComboBox*>(QString("comBox_Ch%1").arg(k))->setCurrentIndex(k - 1);
        page.findChild<QCheckBox*>(QString("checkBox_Ch%1").arg(k))->setChecked(true);
    }
    const int nSets = 300000;
    const double dbSetsPerSecond = CaptureThroughput(page, drive, STU_SCOPE_TRIGGER(), nSets);
    if (dbSetsPerSecond <= 0)
        return 1;
    std::printf("scope-decode-sets-per-s: %.0f (%d sets of 4 channels)\n", dbSetsPerSecond, nSets);
    std::printf(
        "scope-decode-headroom: %.1f (over %.0f sets/s on CAN at 1000 kbit/s; target >= 20)\n",
        dbSetsPerSecond / kCanSetsPerSecond, kCanSetsPerSecond);
    // 正常: every rising zero crossing of channel 1 (one a second) cut into a
    // record of 1000 sets that replaces the one shown.
    STU_SCOPE_TRIGGER stuNormal;
    stuNormal.eMode = ScopeTriggerMode::Normal;
    stuNormal.nChannel = 0;
    stuNormal.dbLevel = 0.0;
    stuNormal.dbHysteresis = 10.0;
    stuNormal.nPrePercent = 10;
    stuNormal.nLength = 1000;
    const double dbTriggered = CaptureThroughput(page, drive, stuNormal, nSets);
    if (dbTriggered <= 0)
        return 1;
    std::printf("scope-decode-trigger-sets-per-s: %.0f (the same with the trigger in 正常, "
                "records of 1000 sets)\n",
        dbTriggered);
    std::printf(
        "scope-decode-trigger-headroom: %.1f (target >= 20)\n", dbTriggered / kCanSetsPerSecond);

    const double dbReplot = ReplotMs(false);
    std::printf("scope-replot-ms: %.1f (4 graphs x 1,000,000 points, all in view; target < 50)\n",
        dbReplot);
    std::printf("scope-replot-dense-ms: %.1f (the same, every pixel column swinging end to end)\n",
        ReplotMs(true));

    MemoryFigures();

    const int nValues = 250000;
    const QString strPath = WritePlotFile(dir.path(), nValues);
    QVector<double> ratios;
    QVector<double> loads;
    QVector<double> reads;
    for (int i = 0; i < 5; ++i) {
        const double dbRead = ReadSplitMs(strPath);
        const double dbLoad = LoadMs(page, strPath, nValues);
        if (dbRead <= 0 || dbLoad <= 0)
            return 1;
        reads.append(dbRead);
        loads.append(dbLoad);
        ratios.append(dbLoad / dbRead);
    }
    std::printf("scope-load-ms: %.1f (4 x %d values, button to last point plotted)\n",
        Median(loads), nValues);
    std::printf("scope-read-split-ms: %.1f (the same file read and split only)\n", Median(reads));
    std::printf("scope-load-ratio: %.2f\n", Median(ratios));
    if (!LongRecordingFigures(page, dir.path()))
        return 1;
    return 0;
}
