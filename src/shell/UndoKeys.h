#pragma once
// The undo and redo keys of a window do what its "Правка" menu says wherever
// the focus is: a text field or spin box of the window would otherwise take
// Ctrl+Z for its own typing history, and the installer would have two
// histories that know nothing of each other. The window's undo stack already
// holds every typed field as one step, so the field's own history is never
// used.

class QAction;
class QWidget;

namespace kavel {

// Routes the keys of undo and redo (their shortcuts) to the actions for every
// widget of window. The route lives as long as window.
void RouteUndoKeys(QWidget* window, QAction* undo, QAction* redo);

} // namespace kavel
