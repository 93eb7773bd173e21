#ifndef TOUR_H
#define TOUR_H

#include <QString>
#include <QStringList>

class MainWindow;

// Opens one page at start, for demonstrations and the screenshot tour: the
// page windows by name, and the states that need a step more ("editor": the
// parameter editor of the second row once the first read is done; "capture":
// the oscilloscope capturing channel 1; "panel": the connection panel;
// "compare": the comparison of the drive with an example parameter file that
// differs in three values, written to the working directory; "main": the main
// window alone). Returns false for a name it does not know.
bool OpenStartPage(MainWindow& window, const QString& strPage);

// The pages of the screenshot tour, in the order it shows them.
QStringList TourPages();

// The screenshot tour, once the tool is connected: opens the pages one after
// the other on a 1366x768 screen (whatever the platform's screen is, so that
// it runs offscreen as well) and saves two pictures of each in strDir:
// "NN-page.png", the whole screen, and "page.png", the page's own windows with
// their title bars (the pictures of the manual). Ends the application when
// done, with exit code 0 when every picture was saved and 1 otherwise.
void StartTour(MainWindow& window, const QString& strDir);

#endif // TOUR_H
