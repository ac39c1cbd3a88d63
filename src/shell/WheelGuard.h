#pragma once
// The wheel changes a list, spin box or slider only when it has the focus:
// over one that has not, it scrolls the page instead, so scrolling a long
// page never changes a setting by the way.

class QWidget;

namespace kavel {

// Guards every drop-down list, spin box and slider under root (root
// included): they take the focus by click or Tab, not by the wheel, and an
// unfocused one passes the wheel on to the scroll area around it.
void GuardWheel(QWidget* root);

} // namespace kavel
