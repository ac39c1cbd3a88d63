#pragma once
// Small builders the configuration pages share, so a page reads as a list of
// its controls: names and their arrangement, nothing else. Captions come from
// the settings' catalogue here, limits, list entries and masks through the
// binder.

#include "image/FieldCaptions.h"

#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <functional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;
class QVBoxLayout;

namespace kavel {

// A sub-page: a heading (the navigation node's text) over its controls, in a
// scroll area so a tall page never squeezes its controls.
//
// A page may have a second column (Side()): beside the body when the page is
// wide enough for both at their natural widths, under it otherwise, so a large
// screen shows the whole page at once and a small one scrolls a single column.
class PageBase : public QScrollArea {
    Q_OBJECT
public:
    PageBase(const QString& objectName, const QString& heading, QWidget* parent = nullptr);

    // The widest a column grows: wider, a form's captions drift away from their fields.
    static constexpr int kColumnMaxWidth = 820;

protected:
    QVBoxLayout* Body() const { return body_; }
    QVBoxLayout* Side() const { return side_; }

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ArrangeColumns();

    QWidget* content_ = nullptr;
    QBoxLayout* columns_ = nullptr;
    QWidget* mainColumn_ = nullptr;
    QWidget* sideColumn_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QVBoxLayout* side_ = nullptr;
};

// Makes area a page's scroll area: its content as wide as the page allows, no
// frame, and no Tab stop of its own (Tab goes from control to control and the
// area scrolls to the one it reaches).
void SetUpPageScroll(QScrollArea* area);
// Fills page with a page's scroll area named name, holding body.
void ScrollPageBody(QWidget* page, const QString& name, QWidget* body);

// A setting's check box or radio button, worded as its catalogue record says (LabelOf).
QCheckBox* MakeCheck(const QString& name);
QRadioButton* MakeRadio(const QString& name);
QComboBox* MakeCombo(const QString& name);
// width 0: the edit stretches.
QLineEdit* MakeEdit(const QString& name, int width = 0);
QLabel* MakeLabel(const QString& text, bool wrap = false);
// A page's heading: the navigation node's text, bold and a size larger.
QLabel* MakeHeading(const QString& text);
QGroupBox* MakeGroup(const QString& title);
// Captions left, fields at their natural width (a list does not stretch across the page).
QFormLayout* MakeForm(QWidget* parent = nullptr);
// The caption of the setting control shows, as its catalogue record words it,
// with control as its buddy (the label a screen reader names it by).
QLabel* MakeCaption(QWidget* control, bool wrap = false);
// A form row: the setting's control beside its caption.
void AddRow(QFormLayout* form, QWidget* control);

// Width of a short numeric edit (three digits) and of a name edit (nine characters).
int NumberEditWidth();
int NameEditWidth();

// The six reaction lists of one event, outputs 1-4 and relays 1-2, one row
// each, labelled "Выход1" ... "Реле2", under the event's group title; key
// names the list of line m (ArmReactionKey, InputReactionKey).
QGroupBox* MakeReactionGroup(const std::function<QString(int m)>& key);

// A table shown like the program's string grids: row 0 holds the headings and
// column 0 the row numbers, both drawn as fixed cells; no cell is edited by
// typing and a click selects a whole row. Every cell has an item.
QTableWidget* MakeFixedGrid(const QString& name, int rows, const QStringList& headings,
                            const QList<int>& widths, int rowHeight);
// Height of a grid row whose cells hold an edit: the edit's own height and a
// little air, never less than a text line's.
int EditorRowHeight(const QFont& font);
// The editors of one grid cell: a check box at the cell's left edge (leftMargin
// pixels in) and its edit filling the rest, at least editMinWidth wide. Both
// start disabled: the page enables them for a used row.
struct CellEditors {
    QWidget* cell = nullptr;
    QCheckBox* check = nullptr;
    QLineEdit* edit = nullptr;
};
CellEditors MakeCellEditors(const QString& checkName, const QString& editName, int leftMargin,
                            int editMinWidth);
// Widens a column to show its heading, the sample text (the widest content
// it is meant to hold) and its cell widgets whole; never below minWidth.
void FitColumn(QTableWidget* grid, int column, const QString& sample, int minWidth = 0);
// Lets the headings (row 0) wrap between their words onto a second line, so
// a column need only be as wide as its heading's longest word
// (FitColumnToWords).
void WrapHeadings(QTableWidget* grid);
// As FitColumn, for a grid whose headings wrap.
void FitColumnToWords(QTableWidget* grid, int column, const QString& sample);
// Fixes the grid's size to its cells, so it shows every row without scrolling
// (maxHeight > 0: at most that high, scrolling beyond).
void FitGridToCells(QTableWidget* grid, int maxHeight = 0);

} // namespace kavel
