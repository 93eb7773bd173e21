#include "qttranslation.h"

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
