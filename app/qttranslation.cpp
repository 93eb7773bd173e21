#include "qttranslation.h"

#include "servolog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <QtGlobal>

QString LoadQtTranslation(QTranslator& translator, const QLocale& locale)
{
    const QStringList listDirs { QCoreApplication::applicationDirPath()
            + QStringLiteral("/translations"),
        QLibraryInfo::location(QLibraryInfo::TranslationsPath) };
    for (const QString& strDir : listDirs) {
        if (translator.load(locale, QStringLiteral("qt"), QStringLiteral("_"), strDir))
            return strDir;
    }
    return QString();
}

QString InstallQtTranslation()
{
    QCoreApplication* pApp = QCoreApplication::instance();
    if (!pApp)
        return QString();
    auto* pTranslator = new QTranslator(pApp);
    const QString strDir
        = LoadQtTranslation(*pTranslator, QLocale(QLocale::Chinese, QLocale::China));
    if (!strDir.isEmpty() && QCoreApplication::installTranslator(pTranslator))
        return strDir;
    delete pTranslator;
    qCWarning(
        lcServoApp, "Qt's Chinese translation was not found; dialogs keep Qt's English texts");
    return QString();
}
