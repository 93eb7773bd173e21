#ifndef QTTRANSLATION_H
#define QTTRANSLATION_H

#include <QLocale>
#include <QString>

class QTranslator;

// Loads Qt's own catalogue ("qt", which brings qtbase's and the modules' texts)
// for the locale into the translator: from a folder "translations" beside the
// executable where a deployed copy brings one, else from Qt's installed
// translations. Returns the folder it came from, empty when none was found.
QString LoadQtTranslation(QTranslator& translator, const QLocale& locale);

#endif // QTTRANSLATION_H
