/*
 * Keeps the wheel away from unfocused drop-down lists, spin boxes and sliders. GuardWheel installs
 * one shared filter on each such widget under a root and marks it with a property, so a later call
 * skips it. An unfocused widget's wheel goes to the nearest enclosing scroll area.
 */
#include "WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace kavel {

namespace {

class WheelFilter final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel)
            return false;
        auto* w = static_cast<QWidget*>(watched);
        // A focused control handles the wheel as usual.
        if (w->hasFocus())
            return false;
        // The scroll area the control sits in scrolls as if the control
        // were not there; with none, the wheel does nothing.
        auto* wheel = static_cast<QWheelEvent*>(event);
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(p);
            if (!area)
                continue;
            // The larger delta decides the direction: (0, -120) scrolls vertically.
            const bool sideways =
                std::abs(wheel->angleDelta().x()) > std::abs(wheel->angleDelta().y());
            QScrollBar* bar = sideways ? area->horizontalScrollBar() : area->verticalScrollBar();
            // An area without a visible bar in that direction is passed over, and the search goes
            // on upward.
            if (bar && bar->isVisible()) {
                QCoreApplication::sendEvent(bar, event);
                break;
            }
        }
        // The event is consumed whether or not a bar took it.
        return true;
    }
};

bool Guarded(QWidget* w) {
    // Scroll bars are sliders too, but they are left alone so they keep scrolling.
    return qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           (qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QScrollBar*>(w));
}

} // namespace

void GuardWheel(QWidget* root) {
    if (!root)
        return;
    // A single filter for the whole run, owned by the application.
    static auto* filter = new WheelFilter(QCoreApplication::instance());
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (!Guarded(w) || w->property("kavelWheelGuard").toBool())
            continue;
        w->setProperty("kavelWheelGuard", true);
        // StrongFocus takes the focus by click or Tab only, never by the wheel.
        w->setFocusPolicy(Qt::StrongFocus);
        w->installEventFilter(filter);
    }
}

} // namespace kavel
