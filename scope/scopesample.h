#ifndef SCOPESAMPLE_H
#define SCOPESAMPLE_H

#include <QVector>

// One decoded oscilloscope sample: channel 0..3 and the value already scaled.
struct ScopeSample
{
    int nChannel = 0;
    double dbValue = 0.0;
};

using ScopeSampleList = QVector<ScopeSample>;

#endif // SCOPESAMPLE_H
