#ifndef SCOPETIMETICKER_H
#define SCOPETIMETICKER_H

#include <qcustomplot.h>

// Ticks of a sample axis placed and labelled in time: the plot keeps sample
// positions as keys, the axis shows them times the sample period, in ms
// below one second of span and in s above. Without a period it shows the
// sample positions themselves.
class ScopeTimeTicker : public QCPAxisTicker
{
public:
    void SetSecondsPerKey(double dbSeconds) { m_dbSecondsPerKey = dbSeconds; }
    double SecondsPerKey() const { return m_dbSecondsPerKey; }
    // The unit the labels are in for this visible range: "ms", "s" or "" (samples).
    QString UnitFor(const QCPRange& range) const;

protected:
    double getTickStep(const QCPRange& range) override;
    QString getTickLabel(
        double tick, const QLocale& locale, QChar formatChar, int precision) override;

private:
    double Scale(const QCPRange& range) const;

    double m_dbSecondsPerKey = 0.0;
    double m_dbLabelScale = 1.0; // key to label units, for the range last ticked
};

#endif // SCOPETIMETICKER_H
