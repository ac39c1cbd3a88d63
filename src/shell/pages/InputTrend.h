#pragma once
// The last minute of an input's level under its two thresholds, on the scale
// of the level gauge (0-4095). The samples are recorded whether or not the
// plot shows; it repaints only while visible.

#include "TrendBuffer.h"

#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QWidget>

#include <vector>

namespace kavel {

class InputTrend : public QWidget {
    Q_OBJECT
public:
    // n: the input's number (1-10), for the objectName trendInp<n>.
    explicit InputTrend(int n, QWidget* parent = nullptr);

    // A status reply's gauge value of this input.
    void AddSample(int gauge);
    // Forgets every sample (the link went down or came up).
    void Clear();
    void SetClock(TrendClock clock);

    void SetHighThreshold(int level);
    void SetLowThreshold(int level);
    int HighThreshold() const { return high_; }
    int LowThreshold() const { return low_; }

    const TrendBuffer& Samples() const { return buffer_; }

    // The plot's area and where a level lies in it, as the paint draws them.
    QRect PlotRect() const;
    int LevelY(int level) const;

    // Colours of the level line and the threshold lines.
    static QColor LevelColor();
    static QColor HighColor();
    static QColor LowColor();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static int LevelYIn(const QRect& plot, int level);
    void UpdateNameFont();
    void Repaint();
    void KeepAgeing();

    TrendBuffer buffer_;
    int high_ = 0;
    int low_ = 0;
    // The polyline's points, kept between paints so painting allocates nothing.
    std::vector<QPointF> points_;
    // The threshold names' font, a little smaller than the widget's.
    QFont nameFont_;
    // While samples are held and the plot shows, it repaints now and then
    // without new samples, so that a silent controller's last samples age out.
    QBasicTimer ageing_;
};

} // namespace kavel
