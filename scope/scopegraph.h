#ifndef SCOPEGRAPH_H
#define SCOPEGRAPH_H

#include <qcustomplot.h>

// A channel graph. Where its line is denser than one step per pixel column (a
// long recording seen whole), the wide pen's strokes are drawn as one filled
// span per column: the same picture, but without stroking thousands of
// zig-zag segments, which takes seconds with a 3-pixel pen.
class ScopeGraph : public QCPGraph
{
    Q_OBJECT
public:
    ScopeGraph(QCPAxis* keyAxis, QCPAxis* valueAxis);

    // Line points from which the column drawing is used.
    static constexpr int kDenseLinePoints = 1000;

protected:
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;
};

#endif // SCOPEGRAPH_H
