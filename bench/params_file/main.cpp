// Chooses and downloads a large parameter file of junk through the parameter
// window, with the bundled model loaded and a link open (nothing reaches it:
// the file is refused). Measures how long reading and checking take, how long
// the event loop was kept from running at most (a 10 ms timer's longest gap),
// and the size of the refusal.
//
//   bench_params_file [--mb N] [--kind lines|random|model]
//
// lines: short lines of a few fields; random: random bytes; model: lines of
// the bundled model with values beyond their limits (every line goes through
// the whole check). Prints, last, the slowest of reading and checking in seconds.

#include "paramsconfig.h"
#include "paramsdatapage.h"
#include "paramsfile.h"
#include "ptypair.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "simprocess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

QByteArray ModelJunk(const ParamsConfig& win)
{
    // Every parameter of the model, its value one past its maximum.
    QByteArray baBlock;
    for (int i = 0; i < win.GetGroupPageCount(); ++i) {
        for (const STU_SERVO_PARAMS& p : win.GetGroupPage(i)->GetParams()) {
            const QString strValue = p.strType.Info().bHex
                ? QStringLiteral("0x1ffff")
                : RawToDisplay(
                    QString::number(p.strMax.toLongLong() + 1), p.strType.Type(), p.strCoef);
            baBlock += FormatParamLine({ p.strId, p.strName, p.strAddr, p.strType, p.strMin,
                                           p.strMax, p.strCoef, p.strUnit, strValue, p.strDef })
                           .toLocal8Bit()
                + '\n';
        }
    }
    return baBlock;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SERVO_SOURCE_DIR"))
        qputenv("SERVO_SOURCE_DIR", SERVO_DEFAULT_SOURCE_DIR);
    QApplication app(argc, argv);

    int nMegabytes = 100;
    QString strKind = QStringLiteral("lines");
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--mb" && i + 1 < args.size())
            nMegabytes = args[++i].toInt();
        else if (args[i] == "--kind" && i + 1 < args.size())
            strKind = args[++i];
        else {
            std::fprintf(stderr, "usage: %s [--mb N] [--kind lines|random|model]\n", argv[0]);
            return 2;
        }
    }
    if (nMegabytes <= 0 || !QStringList({ "lines", "random", "model" }).contains(strKind)) {
        std::fprintf(stderr, "--mb must be positive, --kind lines, random or model\n");
        return 2;
    }

    if (ServoDataCtl::GetInstance()->LoadFile(SimProcess::BundledModel()) != 0) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(SimProcess::BundledModel()));
        return 1;
    }
    PtyPair pty;
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    pManager->SetCommMode(QStringLiteral("MODBUS"));
    if (!pty.IsValid() || !pManager->OpenServo(pty.SlavePath(), 115200, 0)) {
        std::fprintf(stderr, "cannot open a pseudo-terminal\n");
        return 1;
    }

    ParamsConfig win;
    QTemporaryDir dir;
    const QString strPath = dir.filePath(QStringLiteral("junk.csv"));
    {
        QFile file(strPath);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(strPath));
            return 1;
        }
        const qint64 nTarget = qint64(nMegabytes) * 1024 * 1024;
        file.write(ParamFileHeader().join(',').toLocal8Bit() + '\n');
        QByteArray baBlock;
        if (strKind == QLatin1String("lines")) {
            for (int i = 0; i < 4096; ++i)
                baBlock += "X,junk," + QByteArray::number(i) + ",1\n";
        } else if (strKind == QLatin1String("model")) {
            baBlock = ModelJunk(win);
        } else {
            baBlock.resize(1 << 20);
            QRandomGenerator gen(15);
            gen.fillRange(reinterpret_cast<quint32*>(baBlock.data()), baBlock.size() / 4);
        }
        while (file.size() < nTarget)
            file.write(baBlock.left(int(qMin<qint64>(baBlock.size(), nTarget - file.size()))));
    }
    const qint64 nBytes = QFileInfo(strPath).size();

    win.SetFileAsker([&](bool) { return strPath; });
    QString strBox;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            strBox = pBox->text();
            pBox->done(QMessageBox::Ok);
        }
    });
    closer.start(5);

    // The longest the event loop went without turning while the file was handled.
    QElapsedTimer probe;
    qint64 nLongestGap = 0;
    QTimer ticker;
    QObject::connect(
        &ticker, &QTimer::timeout, [&] { nLongestGap = qMax(nLongestGap, probe.restart()); });

    QElapsedTimer timer;
    probe.start();
    ticker.start(10);
    timer.start();
    win.ChooseParamsFile();
    const double dRead = timer.nsecsElapsed() / 1e9;
    const qint64 nGapRead = nLongestGap;
    const int nLines = win.GetChosenLines().size();

    nLongestGap = 0;
    probe.restart();
    timer.restart();
    win.ReadParamsFile();
    const double dCheck = timer.nsecsElapsed() / 1e9;
    const qint64 nGapCheck = nLongestGap;
    ticker.stop();

    const QStringList listBox = strBox.split('\n');
    std::printf("bench_params_file: %.1f MB of %s, %d lines after the header\n", nBytes / 1048576.0,
        qPrintable(strKind), nLines);
    std::printf("read (choose):    %.2f s, event loop held at most %lld ms\n", dRead,
        static_cast<long long>(nGapRead));
    std::printf("check (download): %.2f s, event loop held at most %lld ms\n", dCheck,
        static_cast<long long>(nGapCheck));
    std::printf("refusal: %d characters in %d lines; first \"%s\", last \"%s\"\n", strBox.size(),
        listBox.size(), qPrintable(listBox.value(0)),
        qPrintable(listBox.value(listBox.size() - 1)));
    std::printf("requests sent: %d\n", pManager->PendingCmds().size());
    std::printf("slowest-step-seconds: %.2f\n", qMax(dRead, dCheck));
    return 0;
}
