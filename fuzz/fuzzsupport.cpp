/*
 * Process-wide helpers for the fuzz targets: a Qt application made at start-up, a temporary
 * scratch folder created on first use and kept for the process, file writing that aborts on
 * failure, and a check failure that prints and aborts. The scratch folder lives in a
 * function-local static, so later calls return the same path.
 */
#include "fuzzsupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Drops every Qt message except fatal ones. Those are printed to stderr and abort the process, so
// libFuzzer records them as a crash.
void QuietHandler(QtMsgType type, const QMessageLogContext&, const QString& strMsg)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "qFatal: %s\n", qPrintable(strMsg));
        std::abort();
    }
}

} // namespace

void FuzzInitApp(bool bGui)
{
    static std::unique_ptr<QCoreApplication> s_pApp;
    if (s_pApp)
        return;
    qInstallMessageHandler(QuietHandler);
    // These are static because QCoreApplication keeps references to argc and argv for as long as
    // it exists.
    static int s_nArgc = 1;
    static char s_szName[] = "servo-fuzz";
    static char* s_apArgv[] = { s_szName, nullptr };
    if (bGui) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        s_pApp.reset(new QApplication(s_nArgc, s_apArgv));
    } else {
        s_pApp.reset(new QCoreApplication(s_nArgc, s_apArgv));
    }
    // libFuzzer leaves through exit(): the application must not be destroyed
    // after the static objects it still uses.
    (void)s_pApp.release();
}

QString FuzzScratchDir()
{
    static std::unique_ptr<QTemporaryDir> s_pDir;
    if (!s_pDir) {
        // /dev/shm keeps scratch files in memory where it exists; otherwise the system temp folder
        // is used.
        const QString strBase = QDir(QStringLiteral("/dev/shm")).exists()
            ? QStringLiteral("/dev/shm")
            : QDir::tempPath();
        s_pDir.reset(new QTemporaryDir(strBase + QStringLiteral("/servo-fuzz-XXXXXX")));
        if (!s_pDir->isValid())
            FuzzCheckFailed("scratch folder", __FILE__, __LINE__);
    }
    return s_pDir->path();
}

void FuzzWriteFile(const QString& strPath, const uint8_t* pData, size_t nSize)
{
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(pData), qint64(nSize)) != qint64(nSize))
        FuzzCheckFailed("write scratch file", __FILE__, __LINE__);
}

QString FuzzBundledModelPath()
{
    return QStringLiteral(SERVO_SOURCE_DIR "/servodata/TV-S200.xml");
}

void FuzzCheckFailed(const char* pszCond, const char* pszFile, int nLine)
{
    std::fprintf(stderr, "FUZZ_CHECK failed: %s at %s:%d\n", pszCond, pszFile, nLine);
    std::abort();
}
