#include "UndoKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace kavel {

namespace {

class UndoKeyRoute final : public QObject {
public:
    UndoKeyRoute(QWidget* window, QAction* undo, QAction* redo)
        : QObject(window), window_(window), undo_(undo), redo_(redo) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget->window() != window_ || !IsUndoKey(*event))
            return false;
        // Refused as an override, the key goes to the window's shortcuts;
        // a press that still arrives (the action is off meanwhile) is
        // dropped rather than undone in the field alone.
        event->ignore();
        return true;
    }

private:
    bool IsUndoKey(QEvent& event) const {
        auto& key = static_cast<QKeyEvent&>(event);
        const QKeyCombination pressed(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key()));
        for (const QAction* action : {undo_.data(), redo_.data()}) {
            if (action == nullptr)
                continue;
            for (const QKeySequence& seq : action->shortcuts())
                if (seq.count() == 1 && seq[0] == pressed)
                    return true;
        }
        return false;
    }

    QWidget* window_;
    QPointer<QAction> undo_;
    QPointer<QAction> redo_;
};

} // namespace

void RouteUndoKeys(QWidget* window, QAction* undo, QAction* redo) {
    new UndoKeyRoute(window, undo, redo);
}

} // namespace kavel
