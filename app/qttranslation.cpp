#include "qttranslation.h"

#include "servolog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <QtGlobal>

QString InstallQtTranslation()
{
    QCoreApplication* pApp = QCoreApplication::instance();
    if (!pApp)
        return QString();
    const QLocale locale(QLocale::Chinese, QLocale::China);
    const QStringList listDirs { QCoreApplication::applicationDirPath()
            + QStringLiteral("/translations"),
        QLibraryInfo::location(QLibraryInfo::TranslationsPath) };
    for (const QString& strDir : listDirs) {
        // "qt" is the catalogue that brings qtbase's and the modules' texts along.
        auto* pTranslator = new QTranslator(pApp);
        if (pTranslator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), strDir)
            && QCoreApplication::installTranslator(pTranslator))
            return strDir;
        delete pTranslator;
    }
    qCWarning(
        lcServoApp, "Qt's Chinese translation was not found; dialogs keep Qt's English texts");
    return QString();
}
