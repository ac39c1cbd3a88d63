/*
 * Draws an input's level over the last TrendBuffer::kSpanMs under its high and low thresholds.
 * AddSample clamps each gauge value into the buffer and asks for a paint; the threshold setters
 * clamp and repaint the same way. Paints happen only while the widget is visible. A one-second
 * QBasicTimer runs only while the widget shows and the buffer holds recent samples, and it
 * repaints after a silence so that old samples slide off the left edge. paintEvent maps sample age
 * to x and level to y through PlotRect and LevelYIn, and reuses points_ for each unbroken run of
 * samples.
 */
#include "InputTrend.h"

#include "monitor/Status.h"

#include <QFontMetrics>
#include <QHideEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTimerEvent>

#include <algorithm>

namespace kavel {

namespace {

// The ageing timer's period, and also the silence after which a tick repaints.
constexpr int kAgeingMs = 1000;
// The plot's inner margin: the level line keeps clear of the frame.
constexpr int kInset = 3;

// Keeps levels on the gauge scale: -3 becomes 0, and anything above kLevelGaugeMax becomes
// kLevelGaugeMax.
int ClampLevel(int level) {
    return std::clamp(level, 0, kLevelGaugeMax);
}

// Axis label text, e.g. 100 gives "100 %"; PlotRect measures this same text to size the label
// column.
QString PercentAxisText(int percent) {
    return QString::number(percent) + QStringLiteral(" %");
}

} // namespace

InputTrend::InputTrend(int n, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("trendInp%1").arg(n));
    // The paint covers every pixel: nothing underneath is drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Уровень входа за последнюю минуту и его границы"));
    // Sized to the buffer's capacity so that building the polyline does not grow the vector while
    // painting.
    points_.reserve(TrendBuffer::kCapacity);
    UpdateNameFont();
}

void InputTrend::UpdateNameFont() {
    // 85 % of the widget font, e.g. 10 pt gives 8.5 pt; it is rebuilt on every font change, so the
    // names follow the widget's font.
    nameFont_ = font();
    nameFont_.setPointSizeF(nameFont_.pointSizeF() * 0.85);
}

void InputTrend::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        UpdateNameFont();
}

QColor InputTrend::LevelColor() {
    return QColor(0x2e, 0x7d, 0x32);
}
QColor InputTrend::HighColor() {
    return QColor(0xc6, 0x28, 0x28);
}
QColor InputTrend::LowColor() {
    return QColor(0x15, 0x65, 0xc0);
}

QSize InputTrend::sizeHint() const {
    // Eight text lines of height leave room for the plot, its labels and the time row; only the
    // width differs between the preferred and minimum sizes.
    return {420, fontMetrics().height() * 8};
}

QSize InputTrend::minimumSizeHint() const {
    return {200, fontMetrics().height() * 8};
}

// The timer is considered only after the sample is stored, so HasRecent already sees it.
void InputTrend::AddSample(int gauge) {
    buffer_.Add(ClampLevel(gauge));
    Repaint();
    KeepAgeing();
}

void InputTrend::Clear() {
    buffer_.Clear();
    // Without samples the timer has nothing to age, and the repaint shows the empty-plot message.
    ageing_.stop();
    Repaint();
}

void InputTrend::SetClock(TrendClock clock) {
    buffer_.SetClock(std::move(clock));
}

void InputTrend::SetHighThreshold(int level) {
    high_ = ClampLevel(level);
    Repaint();
}

void InputTrend::SetLowThreshold(int level) {
    low_ = ClampLevel(level);
    Repaint();
}

// A hidden widget skips update(); Qt paints it anew when it is shown.
void InputTrend::Repaint() {
    if (isVisible())
        update();
}

void InputTrend::KeepAgeing() {
    // Starts the timer only when it is idle, so a stream of samples does not keep resetting the
    // tick phase.
    if (isVisible() && !ageing_.isActive() && buffer_.HasRecent(buffer_.Now()))
        ageing_.start(kAgeingMs, this);
}

void InputTrend::timerEvent(QTimerEvent* event) {
    // The ageing timer is recognised by its id; any other timer goes to QWidget.
    if (event->timerId() != ageing_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // E.g. a latest sample 400 ms old was already painted by AddSample, so this tick draws
    // nothing; one 2500 ms old triggers an update.
    const std::int64_t now = buffer_.Now();
    // Once no sample is recent the timer stops, but this tick still repaints below, so the last
    // sample is removed from view.
    if (!buffer_.HasRecent(now))
        ageing_.stop();
    // Fresh samples repaint by themselves; only a silence moves the plot on.
    if (now - buffer_.LatestAt() >= kAgeingMs)
        update();
}

void InputTrend::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    KeepAgeing();
}

void InputTrend::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // While hidden, nothing needs to age; showEvent restarts the timer if samples are recent.
    ageing_.stop();
}

QRect InputTrend::PlotRect() const {
    const QFontMetrics fm = fontMetrics();
    // The left margin fits the widest axis label, "100 %", plus 8 pixels. The top margin of half a
    // text line keeps the label centred on the top line inside the widget, and the bottom margin
    // of one text line plus 4 leaves room for the time row. E.g. a 16-pixel font gives a top of 9
    // and a bottom of 20.
    const int left = fm.horizontalAdvance(PercentAxisText(100)) + 8;
    const int top = fm.height() / 2 + 1;
    const int bottom = fm.height() + 4;
    return QRect(left, top, width() - left - 8, height() - top - bottom);
}

int InputTrend::LevelY(int level) const {
    return LevelYIn(PlotRect(), level);
}

int InputTrend::LevelYIn(const QRect& plot, int level) {
    // Within the inset plot, 0 falls on the bottom row and kLevelGaugeMax on the top row, rounded
    // to the nearest pixel. E.g. with inner rows 10 to 110 (height 101), share 1 gives 10, share 0
    // gives 110, and share 0.5 gives 110 - int(50.5) = 60.
    const QRect inner = plot.adjusted(0, kInset, 0, -kInset);
    const double share = double(ClampLevel(level)) / kLevelGaugeMax;
    return inner.bottom() - int(share * (inner.height() - 1) + 0.5);
}

void InputTrend::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    // The widget paints opaquely, so the whole rect is filled first; a plot under 10 pixels in
    // either direction shows only this background.
    p.fillRect(rect(), pal.color(QPalette::Window));
    const QRect plot = PlotRect();
    if (plot.width() < 10 || plot.height() < 10)
        return;
    p.fillRect(plot, pal.color(QPalette::Base));

    const QFontMetrics fm = fontMetrics();
    const QColor text = pal.color(QPalette::WindowText);
    QColor grid = pal.color(QPalette::Mid);
    grid.setAlpha(90);

    // Per-cent lines across, labelled left like the gauge's per-cent label;
    // the time axis below, a minute back to now.
    for (int percent = 0; percent <= 100; percent += 25) {
        // Lines go at 0, 25, 50, 75 and 100 per cent, with labels only at 0, 50 and 100. The level
        // uses integer division, so a quarter of the gauge maximum is rounded down.
        const int y = LevelYIn(plot, kLevelGaugeMax * percent / 100);
        p.setPen(grid);
        p.drawLine(plot.left() + 1, y, plot.right() - 1, y);
        if (percent % 50 == 0) {
            p.setPen(text);
            const QRect label(0, y - fm.height() / 2, plot.left() - 5, fm.height());
            p.drawText(label, Qt::AlignRight | Qt::AlignVCenter, PercentAxisText(percent));
        }
    }
    const QRect timeRow(plot.left(), plot.bottom() + 2, plot.width(), fm.height());
    p.setPen(text);
    p.drawText(timeRow, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("минуту назад"));
    p.drawText(timeRow, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("30 с назад"));
    p.drawText(timeRow, Qt::AlignRight | Qt::AlignTop, QStringLiteral("сейчас"));
    p.setPen(grid);
    // A vertical line at mid-width marks the 30-second point named below it.
    p.drawLine(plot.center().x(), plot.top() + 1, plot.center().x(), plot.bottom() - 1);

    // The thresholds, each named at its line: the upper one above it, the
    // lower one below; lines too close for both names put them side by side.
    p.setFont(nameFont_);
    const QFontMetrics sfm(nameFont_);
    const QString highName = QStringLiteral("верхняя граница");
    const QString lowName = QStringLiteral("нижняя граница");
    const int highY = LevelYIn(plot, high_);
    const int lowY = LevelYIn(plot, low_);
    const int nameLeft = plot.left() + 4;
    // The gap between the two lines is measured in pixels. Under two name heights, or when the low
    // line sits above the high one, the names share a row, and the low name then starts after the
    // high name plus three average characters.
    const bool sideBySide = lowY - highY < 2 * sfm.height();
    auto threshold = [&](int y, const QColor& colour, const QString& name, bool above, int left) {
        p.setPen(QPen(colour, 1));
        p.drawLine(plot.left() + 1, y, plot.right() - 1, y);
        int top = above ? y - sfm.height() : y + 1;
        // Keeps each name inside the plot even when its line lies at the top or bottom edge.
        top = std::clamp(top, plot.top() + 1, plot.bottom() - sfm.height());
        p.drawText(QRect(left, top, plot.right() - left - 4, sfm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, name);
    };
    threshold(highY, HighColor(), highName, true, nameLeft);
    threshold(lowY, LowColor(), lowName, false,
              sideBySide ? nameLeft + sfm.horizontalAdvance(highName) + sfm.averageCharWidth() * 3
                         : nameLeft);
    // Restores the widget font for the placeholder text drawn next.
    p.setFont(font());

    const std::int64_t now = buffer_.Now();
    if (!buffer_.HasRecent(now)) {
        p.setPen(pal.color(QPalette::PlaceholderText));
        p.drawText(plot, Qt::AlignCenter, QStringLiteral("Нет данных"));
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(LevelColor(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // kSpanMs maps onto plot.width()-1 pixels: a sample of age 0 lies on the right edge, and
        // one kSpanMs old lies on the left edge.
        const double xPerMs = double(plot.width() - 1) / TrendBuffer::kSpanMs;
        const double right = plot.right();
        // Draws the gathered run, a lone sample as a point and two or more as a polyline, then
        // empties points_ for the next run.
        auto flush = [&] {
            if (points_.size() == 1)
                p.drawPoint(points_.front());
            else if (points_.size() > 1)
                p.drawPolyline(points_.data(), int(points_.size()));
            points_.clear();
        };
        points_.clear();
        buffer_.ForEachRecent(now, [&](const TrendSample& s, bool joined) {
            // A sample not joined to the previous one ends the current run, so the line breaks
            // there.
            if (!joined)
                flush();
            points_.emplace_back(right - double(now - s.atMs) * xPerMs, LevelYIn(plot, s.value));
        });
        // The last run is still in points_ after the loop.
        flush();
    }

    // The frame is drawn last and without smoothing, over the line's ends. Shrinking it by one
    // pixel keeps its right and bottom edges inside plot.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(pal.color(QPalette::Mid));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot.adjusted(0, 0, -1, -1));
}

} // namespace kavel
