/*
 * Tries the folder beside the executable before Qt's installed translations, so a deployed
 * catalogue wins; the first folder that loads is returned.
 */
#include "qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <QtGlobal>

QString LoadQtTranslation(QTranslator& translator, const QLocale& locale)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QString strQtDir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    const QString strQtDir = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
    const QStringList listDirs {
        QCoreApplication::applicationDirPath() + QStringLiteral("/translations"), strQtDir
    };
    for (const QString& strDir : listDirs) {
        // The translator tries file names built from "qt", "_" and the locale's languages; a
        // failed load moves on to the next folder.
        if (translator.load(locale, QStringLiteral("qt"), QStringLiteral("_"), strDir))
            return strDir;
    }
    return QString();
}
