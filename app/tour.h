#ifndef TOUR_H
#define TOUR_H

#include <QString>

class MainWindow;

// Opens one page at start, for demonstrations and the screenshot tour: the
// page windows by name, and the states that need a step more ("editor": the
// parameter editor of the second row once the first read is done; "capture":
// the oscilloscope capturing channel 1; "panel": the connection panel;
// "compare": the comparison of the drive with an example parameter file that
// differs in three values, written to the working directory).
// Returns false for a name it does not know.
bool OpenStartPage(MainWindow& window, const QString& strPage);

#endif // TOUR_H
