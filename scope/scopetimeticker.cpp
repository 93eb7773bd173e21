/*
 * Ticks a sample axis in time: getTickStep stores a key-to-label scale for the visible range,
 * takes the base ticker's step in label units and converts it back to keys, and getTickLabel
 * reuses that stored scale, so it relies on getTickStep having run for the same range.
 */
#include "scopetimeticker.h"

double ScopeTimeTicker::Scale(const QCPRange& range) const
{
    if (m_dbSecondsPerKey <= 0.0)
        return 1.0;
    const double dbSpan = range.size() * m_dbSecondsPerKey;
    // Example: 2000 keys at 0.0001 s per key span 0.2 s, under one second, so the scale is 0.1 and
    // labels read in ms.
    return dbSpan < 1.0 ? m_dbSecondsPerKey * 1000.0 : m_dbSecondsPerKey;
}

QString ScopeTimeTicker::UnitFor(const QCPRange& range) const
{
    if (m_dbSecondsPerKey <= 0.0)
        return QString();
    return range.size() * m_dbSecondsPerKey < 1.0 ? QStringLiteral("ms") : QStringLiteral("s");
}

double ScopeTimeTicker::getTickStep(const QCPRange& range)
{
    // A clean step in label units, back in keys.
    m_dbLabelScale = Scale(range);
    const QCPRange scaled(range.lower * m_dbLabelScale, range.upper * m_dbLabelScale);
    return QCPAxisTicker::getTickStep(scaled) / m_dbLabelScale;
}

QString ScopeTimeTicker::getTickLabel(
    double tick, const QLocale& locale, QChar formatChar, int precision)
{
    return QCPAxisTicker::getTickLabel(tick * m_dbLabelScale, locale, formatChar, precision);
}
