#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

// Shared pieces of the fuzz targets: the Qt application object, a scratch
// folder in memory, the bundled drive model and a hard check that libFuzzer
// records as a crash.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// A QCoreApplication (bGui false) or an offscreen QApplication, made once.
// Qt's own debug and warning output is silenced; fatal messages still abort.
void FuzzInitApp(bool bGui = false);

// A folder of this process under /dev/shm (or the temp folder), removed at exit.
QString FuzzScratchDir();

// Writes the bytes to a file, replacing it; aborts when that fails.
void FuzzWriteFile(const QString& strPath, const uint8_t* pData, size_t nSize);

// The sample drive model that ships with the tool.
QString FuzzBundledModelPath();

// Stops the run with a message when an expectation of the code does not hold.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond))                                                                               \
            FuzzCheckFailed(#cond, __FILE__, __LINE__);                                            \
    } while (0)
[[noreturn]] void FuzzCheckFailed(const char* pszCond, const char* pszFile, int nLine);

#endif // FUZZSUPPORT_H
