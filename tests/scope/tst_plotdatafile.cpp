/*
 * Checks the plot data text format and how the oscilloscope page saves, loads, exports and cancels
 * plot files. Expected text is built with the same WritePlotSection writer through a small helper,
 * and value rows come from a fixed ramp. Each page-level slot builds its own OscilloscopeWidget
 * and, where message boxes appear, a ModalBoxCloser that records and dismisses them. The class's
 * temporary directory is shared by the slots that write files, so its check in initTestCase runs
 * before them.
 */
#include "cloadplotdata.h"
#include "fulldisk.h"
#include "modalboxcloser.h"
#include "oscilloscopewidget.h"
#include "plotdatafile.h"
#include "plotfilesaver.h"
#include "scopecsv.h"
#include "servocustomplot.h"

#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Renders one section to a string through a QTextStream. The flush moves buffered text into strOut
// before it is returned.
QString WriteSection(int nChannel, const QString& strName, const QVector<double>& values)
{
    QString strOut;
    QTextStream stream(&strOut);
    WritePlotSection(stream, nChannel, strName, values);
    stream.flush();
    return strOut;
}

QVector<double> Ramp(int nCount)
{
    QVector<double> values;
    for (int i = 0; i < nCount; ++i)
        values.append(i * 0.5 - 3);
    return values;
}
} // namespace

// Plot data files: the text format, and saving and loading through the page.
class TstPlotDataFile : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // The path is returned even when the file could not be opened, so a failed write only shows up
    // later as a failed load.
    QString WriteFile(const QString& strName, const QString& strContent)
    {
        const QString strPath = m_dir.filePath(strName);
        QFile file(strPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Text))
            file.write(strContent.toUtf8());
        return strPath;
    }

    // Spins the event loop until the page stops loading, and returns false after 10 seconds if it
    // never does.
    static bool WaitLoaded(OscilloscopeWidget& page)
    {
        return QTest::qWaitFor([&] { return !page.IsLoadingPlotData(); }, 10000);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void writeFormat()
    {
        // Each section has a header of channel and name, then values with two decimals, each
        // followed by a comma.
        QCOMPARE(WriteSection(0, "Speed", { 1, 2.5, -3 }),
            QString("PlotCH,0,Speed\n1.00,2.50,-3.00,\n"));
        // No values gives a header alone and no data line.
        QCOMPARE(WriteSection(2, "Torque", {}), QString("PlotCH,2,Torque\n"));
        // A comma in the name becomes a semicolon, so the header still has exactly three fields.
        QCOMPARE(WriteSection(1, "a,b", { 12.5 }), QString("PlotCH,1,a;b\n12.50,\n"));

        // 250 values give lines of 100, 100 and 50. Full lines split into exactly 100 parts, so
        // they end without a comma. The last short line keeps its trailing comma, so
        // SkipEmptyParts is needed to count its 50 values.
        const QStringList lines = WriteSection(3, "X", Ramp(250)).split('\n');
        QCOMPARE(
            lines.size(), 5); // header, 100, 100, 50, and the empty rest after the last newline
        QCOMPARE(lines[1].split(',').size(), 100);
        QVERIFY(!lines[1].endsWith(','));
        QCOMPARE(lines[2].split(',').size(), 100);
        QCOMPARE(lines[3].split(',', Qt::SkipEmptyParts).size(), 50);
        QVERIFY(lines[3].endsWith(','));
        QVERIFY(lines[1].startsWith("-3.00,-2.50,"));

        // Exactly 100 values: one line without a trailing comma.
        QCOMPARE(WriteSection(0, "X", Ramp(100)).count('\n'), 2);

        // From a channel buffer the same text, gaps left out, a line reported
        // after each data line.
        for (int nCount : { 0, 3, 100, 250 }) {
            // Each ramp value is followed by a NaN, so the buffer holds gaps that must not reach
            // the text.
            ScopeChannelBuffer buffer;
            buffer.SetCoef(0.5);
            for (double dbValue : Ramp(nCount)) {
                buffer.Append(dbValue);
                buffer.Append(std::nan(""));
            }
            QString strOut;
            QTextStream stream(&strOut);
            QList<qint64> listLines;
            QVERIFY(WritePlotSection(stream, 3, "X", buffer, [&](qint64 nValues) {
                listLines.append(nValues);
                return true;
            }));
            stream.flush();
            // The gaps are left out, so the output matches the plain vector writer.
            QCOMPARE(strOut, WriteSection(3, "X", Ramp(nCount)));
            // One callback per data line is expected, rounded up: 0 values give 0 calls, 3 and 100
            // give 1, and 250 gives 3.
            QCOMPARE(listLines.size(), (nCount + 99) / 100);
        }
    }

    void parse_data()
    {
        // Result 0 means the file is accepted and -1 means it is refused. Channels are listed in
        // ascending order, and names follow that channel order.
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("result");
        QTest::addColumn<QList<int>>("channels");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("header only") << "PlotCH,2,Torque\n"
                                     << 0 << QList<int> { 2 } << QStringList { "Torque" };
        // Sections in the order 3 then 1 come back as keys 1 and 3 with names A and B, because the
        // maps are ordered by channel.
        QTest::newRow("two sections") << "PlotCH,3,B\n1,2,\nPlotCH,1,A\n3,\n"
                                      << 0 << QList<int> { 1, 3 } << QStringList { "A", "B" };
        QTest::newRow("second section replaces") << "PlotCH,0,A\n1,\nPlotCH,0,B\n"
                                                 << 0 << QList<int> { 0 } << QStringList { "B" };
        QTest::newRow("channel text not a number is 0")
            << "PlotCH,x,A\n"
            << 0 << QList<int> { 0 } << QStringList { "A" };
        // Only channels 0 to 3 are accepted, matching the four abHas slots read in parse().
        QTest::newRow("channel 4") << "PlotCH,4,X,\n" << -1 << QList<int> {} << QStringList {};
        QTest::newRow("negative channel") << "PlotCH,-1,X\n"
                                          << -1 << QList<int> {} << QStringList {};
        QTest::newRow("no name") << "PlotCH,1\n1,\n" << -1 << QList<int> {} << QStringList {};
        // A bad header anywhere refuses the whole file, and nothing parsed before it is kept.
        QTest::newRow("later bad header") << "PlotCH,1,A\n1,\nPlotCH,2,B,C\n"
                                          << -1 << QList<int> {} << QStringList {};
        QTest::newRow("no header first") << "1,2,3\nPlotCH,0,A\n"
                                         << -1 << QList<int> {} << QStringList {};
        QTest::newRow("empty file") << "" << -1 << QList<int> {} << QStringList {};
        // Blank rows, spaces around numbers and a carriage return are all accepted.
        QTest::newRow("empty rows and blanks read") << "PlotCH,1,A\n\n 1.5 ,2,\r\n"
                                                    << 0 << QList<int> { 1 } << QStringList { "A" };
        QTest::newRow("junk row") << "PlotCH,1,A\n1,2,\n1,abc,\n"
                                  << -1 << QList<int> {} << QStringList {};
        // Unlike ParsePlotLine, the file parser refuses a non-finite value.
        QTest::newRow("not finite") << "PlotCH,1,A\n1,inf,\n"
                                    << -1 << QList<int> {} << QStringList {};
    }
    void parse()
    {
        QFETCH(QString, content);
        QFETCH(int, result);
        QFETCH(QList<int>, channels);
        QFETCH(QStringList, names);
        QTextStream stream(&content);
        STU_PLOT_FILE stuFile;
        // ParsePlotDataFile keeps the raw data lines per channel instead of numbers.
        QCOMPARE(ParsePlotDataFile(stream, stuFile), result);
        QCOMPARE(stuFile.mapLines.keys(), channels);
        QCOMPARE(stuFile.mapNames.values(), names);

        // Read straight into channel buffers, the file is judged the same.
        QTextStream streamAgain(&content);
        STU_PLOT_FILE_DATA stuData;
        QCOMPARE(ReadPlotDataFile(streamAgain, stuData, nullptr, {}), result);
        QList<int> listHas;
        QStringList listNames;
        // The buffer reader marks each of the four channels present in abHas. Its names are
        // gathered only for channels that are present.
        for (int k = 0; k < 4; ++k) {
            if (stuData.abHas[size_t(k)]) {
                listHas.append(k);
                listNames.append(stuData.listNames.at(k));
            }
        }
        QCOMPARE(listHas, channels);
        QCOMPARE(listNames, names);
        // The expected numbers come from running the parser's kept lines through ParsePlotLine, so
        // both reading paths must agree value by value.
        for (int k : channels) {
            QVector<double> values;
            for (const QString& strLine : stuFile.mapLines.value(k))
                ParsePlotLine(strLine, values);
            QCOMPARE(stuData.aData[size_t(k)].Size(), qint64(values.size()));
            for (int i = 0; i < values.size(); ++i)
                QCOMPARE(stuData.aData[size_t(k)].At(i), values.at(i));
        }
    }

    // A refused file says where: the line, and whether a header or a data row.
    void parseErrorTellsWhere()
    {
        QString strContent = "PlotCH,0,A\n1.00,2.00,\nPlotCH,1,B\n3.00,\n4.00,x5,\n";
        QTextStream stream(&strContent);
        STU_PLOT_FILE stuFile;
        STU_PLOT_FILE_ERROR stuError;
        QCOMPARE(ParsePlotDataFile(stream, stuFile, &stuError), -1);
        QCOMPARE(stuError.nLine, 5);
        QVERIFY(stuError.bDataRow);
        QCOMPARE(stuError.strText, QString("4.00,x5,"));

        strContent = "PlotCH,0,A\n1.00,\nPlotCH,9,B\n";
        QTextStream header(&strContent);
        QCOMPARE(ParsePlotDataFile(header, stuFile, &stuError), -1);
        QCOMPARE(stuError.nLine, 3);
        QVERIFY(!stuError.bDataRow);
    }

    void parseLine()
    {
        QVector<double> values;
        // ParsePlotLine appends and never refuses. Unreadable text becomes 0 and empty fields are
        // skipped, so this line gives 1.5, 0 and -2.
        ParsePlotLine("1.50,abc,,-2,", values);
        ParsePlotLine("", values);
        // An empty line adds nothing. Here inf and nan become 0.0, giving the last three values 0,
        // 0 and 7.
        ParsePlotLine("inf,nan,7", values);
        QCOMPARE(values, QVector<double>({ 1.5, 0.0, -2.0, 0.0, 0.0, 7.0 }));
    }

    void saveWithoutPlotData()
    {
        OscilloscopeWidget page;
        ModalBoxCloser closer;
        // Saving with nothing recorded must raise one error box, which the closer records as
        // kind|text|.
        page.on_pushBtn_WriteData_clicked();
        QCOMPARE(closer.Seen().size(), 1);
        QVERIFY(closer.Seen().first().startsWith("error|无图表数据!|"));
    }

    // A recording loads back with its values, names, colours and its own
    // sample period (kept beside the file), whatever the page is set to now.
    void roundTrip()
    {
        OscilloscopeWidget page;
        ServoCustomPlot* pPlot = page.Plot();
        pPlot->SetupChannels({ "", "Speed", "", "Pos" }, false, true, false, true, false, 5);
        for (int i = 0; i < 250; ++i)
            pPlot->AddSamplePoints({ { 1, i * 0.25 }, { 3, -i * 1.5 } });
        const QString strPath = m_dir.filePath("roundtrip.csv");
        QVERIFY(page.SavePlotDataFile(strPath));
        QCOMPARE(page.findChild<QLabel*>("label_filestatu")->text(), QString("文件已保存"));

        QFile file(strPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The first section is channel 1, because the unnamed channels are not written.
        QCOMPARE(file.readLine(), QByteArray("PlotCH,1,Speed\n")); // the file's own format
        // The period is stored in a separate .meta.json file beside the data.
        QVERIFY(QFile::exists(strPath + ".meta.json"));

        // The spin box and the plot are changed to period 10 and a different channel. This shows
        // that loading restores the recording's own setup.
        page.findChild<QSpinBox*>("spinBox_Period")->setValue(10);
        pPlot->SetupChannels({ "other" }, true, false, false, false, false, 10);
        QVERIFY(page.LoadPlotDataFile(strPath));
        QCOMPARE(pPlot->Period(), 5);
        // A period of 5 reads as 0.5 ms, which agrees with the export test's 0.0005 seconds per
        // sample.
        QVERIFY(pPlot->xAxis->label().contains("0.5 ms"));
        // Unlike loadCases, no WaitLoaded call is needed: the load has finished by the time
        // LoadPlotDataFile returns here.
        QVERIFY(!page.IsLoadingPlotData()); // read whole while the window waited
        QVERIFY(page.findChild<QPushButton*>("pushBtn_CollectPlot")->isEnabled());
        QCOMPARE(
            page.findChild<QLabel*>("label_filestatu")->text(), QString("已读入roundtrip.csv"));

        QCOMPARE(pPlot->ChannelGraphs().size(), 2);
        for (int k : { 1, 3 }) {
            QCPGraph* pGraph = pPlot->GraphOfChannel(k);
            QVERIFY(pGraph);
            QCOMPARE(pGraph->name(), k == 1 ? QString("Speed") : QString("Pos"));
            QCOMPARE(pGraph->pen().color(), ServoCustomPlot::ChannelColor(k));
            const ScopeChannelBuffer& data = pPlot->ChannelData(k);
            QCOMPARE(data.Size(), qint64(250));
            for (int i : { 0, 99, 100, 249 }) {
                const double dbWant = k == 1 ? i * 0.25 : -i * 1.5;
                // Keys come back as plain sample indices.
                QCOMPARE(data.KeyAt(i), qint64(i));
                // The file keeps two decimals, so the expected value is rounded the same way. For
                // example, i = 99 on channel 1 gives 24.75.
                QCOMPARE(data.At(i), std::round(dbWant * 100) / 100);
            }
        }
        // Loading does not make the plot savable.
        QVERIFY(!page.HasPlotData());
    }

    // 导出CSV: UTF-8 with a byte order mark, a time column in seconds from
    // the period and one named column per channel; read back it gives the
    // samples and their times. 导出图片 writes a PNG.
    void exportRoundTrip()
    {
        OscilloscopeWidget page;
        ServoCustomPlot* pPlot = page.Plot();
        // Only channels 0 and 2 are named, and only those two become CSV columns.
        pPlot->SetupChannels({ "速度", "", "位置" }, true, false, true, false, false, 5);
        for (int i = 0; i < 250; ++i)
            pPlot->AddSamplePoints({ { 0, i * 0.1 }, { 2, -123456.789 + i } });
        const QString strPath = m_dir.filePath("export.csv");
        QVERIFY(page.ExportCsvFile(strPath));
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file must begin with the UTF-8 byte order mark.
        QVERIFY(file.peek(3) == QByteArray("\xEF\xBB\xBF"));
        QStringList listHeaders;
        QVector<double> vecTimes;
        QVector<QVector<double>> vecColumns;
        QVERIFY(ReadScopeCsv(file, listHeaders, vecTimes, vecColumns));
        QCOMPARE(listHeaders, QStringList({ "速度", "位置" }));
        QCOMPARE(vecTimes.size(), 250);
        // Fifteen significant digits: what a double holds for sure.
        const auto same
            = [](double a, double b) { return qAbs(a - b) <= 1e-14 * qMax(1.0, qAbs(b)); };
        for (int i = 0; i < 250; ++i) {
            // A period of 5 gives 0.0005 seconds per sample, so sample 250 would fall at 0.125 s.
            QVERIFY(same(vecTimes.at(i), i * 0.0005));
            QVERIFY(same(vecColumns.at(0).at(i), i * 0.1));
            QVERIFY(same(vecColumns.at(1).at(i), -123456.789 + i));
        }

        const QString strPng = m_dir.filePath("plot.png");
        QVERIFY(page.ExportPngFile(strPng));
        QVERIFY(!QImage(strPng).isNull());
    }

    // CSV from channel buffers: a line per sample position some channel has,
    // an empty cell where a channel has none (before its first key, a gap).
    void csvCells()
    {
        STU_SCOPE_CSV_COLUMN a;
        a.strName = "A";
        a.strUnit = "rpm";
        // Clear(-2) starts this channel's keys at -2. With period 0.5, its first value lands at
        // time -1.
        a.data.Clear(-2);
        for (double dbValue : { 1.0, std::nan(""), 3.5 })
            a.data.Append(dbValue);
        STU_SCOPE_CSV_COLUMN b;
        // The comma in the name forces the header cell to be quoted.
        b.strName = "B,x";
        b.data.Append(-7.25);
        b.data.Append(8.0);
        QByteArray baOut;
        // The sink receives the output in parts and returns true to keep writing.
        QVERIFY(WriteScopeCsv(
            [&](const QByteArray& baPart) {
                baOut += baPart;
                return true;
            },
            0.5, { a, b }));
        // Key -1 holds only A's NaN and no B value, so no row is written for it. At key 0, A's 3.5
        // meets B's first value. At key 1, only B has a value, so A's cell is empty.
        QCOMPARE(QString::fromUtf8(baOut),
            QString::fromUtf8("\xEF\xBB\xBF时间(s),A (rpm),\"B,x\"\r\n"
                              "-1,1,\r\n"
                              "0,3.5,-7.25\r\n"
                              "0.5,,8\r\n"));
        // Four rows are counted: the header and three sample lines.
        QCOMPARE(ScopeCsvRows({ a, b }), qint64(4));
    }

    void loadCases()
    {
        OscilloscopeWidget page;
        ServoCustomPlot* pPlot = page.Plot();
        ModalBoxCloser closer;

        QVERIFY(
            page.LoadPlotDataFile(WriteFile("first.csv", "PlotCH,0,A\n1,2,-3,\nPlotCH,2,C\n5,\n")));
        QVERIFY(WaitLoaded(page));
        QCOMPARE(pPlot->ChannelGraphs().size(), 2);
        // Index 2 of channel 0 is the third value in the first file.
        QCOMPARE(pPlot->ChannelData(0).At(2), -3.0);

        // A data row that does not read is named, and nothing is drawn from the file.
        QVERIFY(!page.LoadPlotDataFile(
            WriteFile("junk.csv", "PlotCH,0,X\n1,2,\nPlotCH,3,Y\n1,2,abc,\n")));
        QCOMPARE(closer.Texts(), QStringList { "数据解析异常!\n第 4 行的数据不是数值：1,2,abc," });
        QCOMPARE(pPlot->ChannelGraphs().size(), 2);
        QCOMPARE(pPlot->GraphOfChannel(0)->name(), QString("A"));
        closer.Clear();

        // A second file replaces the first one's channels and names.
        QVERIFY(page.LoadPlotDataFile(WriteFile("second.csv", "PlotCH,2,Torque\n")));
        QVERIFY(WaitLoaded(page));
        QCOMPARE(pPlot->ChannelGraphs().size(), 1);
        // The second file replaces the channels from the first, so only channel 2 remains.
        QCOMPARE(pPlot->GraphOfChannel(2)->name(), QString("Torque"));
        QCOMPARE(pPlot->ChannelData(2).Size(), qint64(0));
        // An empty section still gets a graph, drawn in channel 2's colour.
        QCOMPARE(pPlot->GraphOfChannel(2)->pen().color(), QColor(Qt::magenta));

        // Bad files: a message, and the plot keeps what it had.
        for (const QString& strContent :
            { QString("PlotCH,4,X,\n1,\n"), QString("PlotCH,1\n"), QString("x\n") }) {
            closer.Clear();
            QVERIFY(!page.LoadPlotDataFile(WriteFile("bad.csv", strContent)));
            QCOMPARE(closer.Seen().size(), 1);
            QVERIFY(closer.Seen().first().startsWith("error|数据解析异常!\n第 1 行："));
            QVERIFY(!page.IsLoadingPlotData());
            QCOMPARE(pPlot->GraphOfChannel(2)->name(), QString("Torque"));
        }

        closer.Clear();
        // A missing file and a missing folder both produce the same open-failure text.
        QVERIFY(!page.LoadPlotDataFile(m_dir.filePath("missing.csv")));
        QVERIFY(!page.SavePlotDataFile(m_dir.filePath("no/such/dir/x.csv")));
        QCOMPARE(closer.Texts(), QStringList({ "open file failure!", "open file failure!" }));
    }

    // The worker saves snapshots: what the channel takes in after Save is not
    // in the file. A cancelled save leaves the old file as it was, and no
    // temporary file behind.
    void saverSnapshotAndCancel()
    {
        QTemporaryDir dir;
        const QString strPath = dir.filePath("snap.csv");
        ScopeChannelBuffer data;
        QVector<double> values;
        for (int i = 0; i < 1000; ++i) {
            values.append(i * 0.5);
            data.Append(i * 0.5);
        }
        PlotFileSaver saver;
        QSignalSpy spyDone(&saver, &PlotFileSaver::sigFinished);
        // Save runs on a worker and returns at once. A second Save while it is running is refused.
        QVERIFY(saver.Save(strPath, { { 2, "B", data } }));
        QVERIFY(!saver.Save(strPath, {})); // one at a time
        // These values arrive after Save and must not appear in the file, because the saver works
        // from a snapshot.
        for (int i = 0; i < 1000; ++i)
            data.Append(-1.0);
        QVERIFY(spyDone.wait(5000));
        QVERIFY(saver.Succeeded());
        // Progress counts the values written, which here is all 1000.
        QCOMPARE(saver.Progress(), 1000);
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QByteArray baSaved = file.readAll();
        QCOMPARE(QString::fromUtf8(baSaved), WriteSection(2, "B", values));
        file.close();

        ScopeChannelBuffer big;
        // Three million values make the save run long enough for the cancel to arrive before it
        // ends.
        for (int i = 0; i < 3000000; ++i)
            big.Append(i * 0.01);
        QVERIFY(saver.Save(strPath, { { 0, "A", big } }));
        saver.Cancel();
        QVERIFY(spyDone.wait(10000));
        QVERIFY(saver.WasCancelled());
        QVERIFY(!saver.Succeeded());
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        // After the cancel, the file from the first save is unchanged.
        QCOMPARE(file.readAll(), baSaved);
        // No temporary file is left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "snap.csv" });
    }

    // While a file is read the window runs on behind a progress dialog; its
    // cancel stops the read and the plot keeps what it showed.
    void cancelALoadFromTheDialog()
    {
        QString strContent = WriteSection(1, "Big", Ramp(100));
        // The header is followed by the 100-value line, repeated 20,001 times in all, which is
        // about two million values.
        strContent += strContent.section('\n', 1).repeated(20000);
        const QString strPath = WriteFile("big.csv", strContent);
        OscilloscopeWidget page;
        page.Plot()->SetupChannels({ "Old" }, true, false, false, false, false, 10);
        page.Plot()->AddSamplePoints({ { 0, 1.0 } });
        bool bSeen = false;
        // The timer fires while LoadPlotDataFile is waiting. It presses the only button in the
        // progress dialog.
        QTimer::singleShot(20, &page, [&] {
            auto* pDialog = page.findChild<QProgressDialog*>("progress_PlotFile");
            bSeen = pDialog != nullptr;
            if (pDialog)
                pDialog->findChild<QPushButton*>()->click();
        });
        // A cancelled load returns false, and the old channel named Old stays on the plot.
        QVERIFY(!page.LoadPlotDataFile(strPath));
        QVERIFY(bSeen);
        QCOMPARE(page.findChild<QLabel*>("label_filestatu")->text(), QString("读入已取消"));
        QCOMPARE(page.Plot()->ChannelGraphs().size(), 1);
        QCOMPARE(page.Plot()->GraphOfChannel(0)->name(), QString("Old"));
        QVERIFY(page.findChild<QPushButton*>("pushBtn_ReadPlotData")->isEnabled());
    }

    // A recording saved onto a full disk: the failure is told with the
    // system's reason and the old recording stays byte for byte.
    void saveToFullDiskKeepsOldRecording()
    {
        FullDisk disk;
        QVERIFY(disk.IsValid());
        const QByteArray baOld("PlotCH,0,Old\n1.00,2.00,\n");
        QVERIFY(disk.Place("rec.csv", baOld));
        // Room for part of the new file only: the write stops half-way.
        QVERIFY(disk.Fill(4096));

        OscilloscopeWidget page;
        ServoCustomPlot* pPlot = page.Plot();
        pPlot->SetupChannels({ "Speed" }, true, false, false, false, false, 10);
        for (int i = 0; i < 3000; ++i)
            pPlot->AddSamplePoints({ { 0, i * 1.25 } });
        ModalBoxCloser closer;
        QVERIFY(!page.SavePlotDataFile(disk.FilePath("rec.csv")));
        // The expected reason text depends on whether the disk is tmpfs: ENOSPC there, EFBIG
        // otherwise.
        const QString strReason = QString::fromLocal8Bit(strerror(disk.IsTmpfs() ? ENOSPC : EFBIG));
        QCOMPARE(closer.Texts(), QStringList { QStringLiteral("文件未保存：%1").arg(strReason) });
        // The disk is released before the old file is read back and compared byte for byte.
        disk.Release();
        QFile file(disk.FilePath("rec.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), baOld);
        // Only rec.csv is left on the disk, so the failed write left nothing else behind.
        QCOMPARE(disk.Entries(), QStringList { "rec.csv" });
        QCOMPARE(page.findChild<QLabel*>("label_filestatu")->text(), QString("文件未保存"));
    }

    // The loader threads keep the per-value signal: every value with its index.
    void perValueSignal()
    {
        // The loader reads channel 3 from three lines. The indices run across lines: the first
        // line gives 0 and 1, the empty line gives nothing, and the third line gives 2 and 3.
        CLoadPlotData loader(3, { "1,2,", "", "abc,4" });
        QList<QList<QVariant>> listSeen;
        connect(
            &loader, &CLoadPlotData::sigSendPlotData, this,
            [&](int nChannel, int nIdx, double dbValue) {
                listSeen.append({ nChannel, nIdx, dbValue });
            },
            Qt::QueuedConnection);
        loader.start();
        QVERIFY(loader.wait(5000));
        QTRY_COMPARE(listSeen.size(), 4);
        // abc reads as 0.0 at index 2.
        QCOMPARE(listSeen[2], (QList<QVariant> { 3, 2, 0.0 }));
        QCOMPARE(listSeen[3], (QList<QVariant> { 3, 3, 4.0 }));
    }
};

// The moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TstPlotDataFile)
#include "tst_plotdatafile.moc"
