#pragma once
// The status log at the bottom of the main window. It only ever grows, and so
// does its horizontal scroll width: each line widens it to the line's text
// width plus a margin, and a shorter line never narrows it again. The width is
// carried by the lines' own size hints, so the list view's scroll range is the
// widest line's and lines are never removed.

#include <QListWidget>

namespace kavel {

class StatusLog : public QListWidget {
    Q_OBJECT
public:
    // Added to the text width so the last characters are not hidden under the frame.
    static constexpr int kLineMargin = 16;

    explicit StatusLog(QWidget* parent = nullptr);

    void AddLogLine(const QString& text);
    // The width the horizontal scroll bar covers, in pixels.
    int HorizontalExtent() const { return extent_; }

private:
    int extent_ = 0;
};

} // namespace kavel
