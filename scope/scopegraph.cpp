/*
 * Overrides QCPGraph's line drawing for dense lines with a solid pen on a raster painter and a
 * horizontal key axis. Consecutive segments ending in the same pixel column are merged into one
 * filled rectangle covering their vertical range. Steps wider than a pixel are collected and
 * stroked with the original pen at the end. Every other case uses the base drawing unchanged.
 */
#include "scopegraph.h"

#include <cmath>

ScopeGraph::ScopeGraph(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPGraph(keyAxis, valueAxis)
{
}

void ScopeGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const
{
    const QPen pen = painter->pen();
    // Vectorized output and a vertical key axis keep the stroked lines, because the spans are
    // built from pixel columns along x.
    if (lines.size() < kDenseLinePoints || pen.style() != Qt::SolidLine
        || painter->modes().testFlag(QCPPainter::pmVectorized)
        || keyAxis()->orientation() != Qt::Horizontal) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    if (pen.color().alpha() == 0)
        return;
    // Spans are whole pixels; smoothing their edges would only cost time.
    painter->setAntialiasing(false);

    const int nWidth = qMax(1, qRound(pen.widthF()));
    const int nHalf = nWidth / 2;
    const QColor color = pen.color();
    QVector<QLineF> listLines; // the steps wider than a column, stroked as usual
    bool bSpan = false;
    double dbColumn = 0.0;
    double dbTop = 0.0;
    double dbBottom = 0.0;
    // The rectangle is widened by the pen width on every side to match a stroke; e.g. width 3,
    // column 10, top 4.2, bottom 9.8 fills x 9..11 and y 3..11 (height 10 - 4 + 3 = 9).
    const auto flush = [&] {
        if (bSpan)
            painter->fillRect(QRect(int(dbColumn) - nHalf, int(std::floor(dbTop)) - nHalf, nWidth,
                                  int(std::ceil(dbBottom)) - int(std::floor(dbTop)) + nWidth),
                color);
        bSpan = false;
    };
    for (int i = 1; i < lines.size(); ++i) {
        const QPointF& p0 = lines.at(i - 1);
        const QPointF& p1 = lines.at(i);
        // A non-finite point marks a gap: the open span is drawn and no span or line bridges it.
        if (!std::isfinite(p0.x()) || !std::isfinite(p0.y()) || !std::isfinite(p1.x())
            || !std::isfinite(p1.y())) {
            flush();
            continue;
        }
        if (std::abs(p1.x() - p0.x()) > 1.0) {
            flush();
            listLines.append(QLineF(p0, p1));
            continue;
        }
        // A segment belongs to the column of its end point; the next segment in that column only
        // stretches the span.
        const double dbCol = std::floor(p1.x());
        const double dbLow = qMin(p0.y(), p1.y());
        const double dbHigh = qMax(p0.y(), p1.y());
        if (bSpan && dbCol == dbColumn) {
            dbTop = qMin(dbTop, dbLow);
            dbBottom = qMax(dbBottom, dbHigh);
        } else {
            flush();
            bSpan = true;
            dbColumn = dbCol;
            dbTop = dbLow;
            dbBottom = dbHigh;
        }
    }
    flush();
    if (!listLines.isEmpty()) {
        applyDefaultAntialiasingHint(painter);
        painter->setPen(pen);
        painter->drawLines(listLines);
    }
}
