// What every desktop program does and the window must too: the wheel leaves
// settings alone unless their control has the focus, and Qt's own buttons
// speak Russian.
#include "shell/MainWindowHarness.h"

#include "image/SettingsFields.h"
#include "project/Compare.h"
#include "shell/ArchiveDialog.h"
#include "shell/AudioFilesDialog.h"
#include "shell/CompareDialog.h"
#include "shell/Dialogs.h"
#include "shell/Navigation.h"
#include "shell/Translations.h"
#include "shell/pages/ConfigPages.h"
#include "shell/pages/TouchKeyDialog.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTranslator>
#include <QWheelEvent>

namespace kavel {
namespace {

class WindowHabits : public MainWindowTest {
protected:
    // One notch of the wheel downwards over the middle of w.
    static void Wheel(QWidget* w) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
    }
};

TEST_F(WindowHabits, TheWheelOverAnUnfocusedControlScrollsThePageInstead) {
    form->resize(900, 500);
    form->show();
    ShowPage("tsInp4");
    auto* combo = Find<QComboBox>("cbRele2DoWhenInp4On");
    auto* slider = Find<QSlider>("tbLowBorderInp4");
    const int entry = combo->currentIndex();
    const int level = slider->value();
    QScrollArea* page = nullptr;
    for (QWidget* p = combo->parentWidget(); p && !page; p = p->parentWidget())
        page = qobject_cast<QScrollArea*>(p);
    ASSERT_NE(page, nullptr);
    const int scrolled = page->verticalScrollBar()->value();

    Wheel(combo);
    Wheel(slider);
    EXPECT_EQ(combo->currentIndex(), entry);
    EXPECT_EQ(slider->value(), level);
    EXPECT_EQ(GetField(form->State().settings, QStringLiteral("cbRele2DoWhenInp4On")).toInt(),
              entry);
    if (page->verticalScrollBar()->isVisible()) {
        EXPECT_GT(page->verticalScrollBar()->value(), scrolled) << "the page scrolls instead";
    }
    EXPECT_EQ(combo->focusPolicy(), Qt::StrongFocus);

    // With the focus, the wheel is the control's again.
    combo->setFocus();
    if (combo->hasFocus()) {
        Wheel(combo);
        EXPECT_NE(combo->currentIndex(), entry);
    }
}

TEST(QtTranslations, StandardButtonsSpeakRussian) {
    QTranslator* russian = LoadQtTranslations(*QCoreApplication::instance());
    ASSERT_NE(russian, nullptr) << "Qt's Russian translations are not installed "
                                   "(qt6-translations-l10n)";
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    const QString cancel = box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&'));
    QCoreApplication::removeTranslator(russian);
    delete russian;
    EXPECT_EQ(cancel, QStringLiteral("Отмена"));
}

} // namespace
} // namespace kavel

namespace kavel {
namespace {

// On an 800x600 screen the window fits, and every setting's control and
// every button of every page can be scrolled into sight inside it.
TEST_F(WindowHabits, EveryControlIsReachableAt800x600) {
    form->resize(800, 600);
    form->show();
    QApplication::processEvents();
    const QSize least = form->minimumSizeHint().expandedTo(form->minimumSize());
    EXPECT_LE(least.width(), 800);
    EXPECT_LE(least.height(), 600);
    ASSERT_EQ(form->size(), QSize(800, 600));
    auto* pages = Find<QStackedWidget>("pcMainPageControl");
    int looked = 0;
    for (const NavNode& node : NavigationNodes()) {
        ShowPage(node.page.toLatin1().constData());
        QApplication::processEvents();
        QWidget* page = FindNavPage(pages, node.page);
        ASSERT_NE(page, nullptr) << node.page.toStdString();
        QList<QWidget*> controls;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            const bool setting = FindField(w->objectName()) != nullptr;
            if ((setting || qobject_cast<QPushButton*>(w)) && w->isVisibleTo(page))
                controls << w;
        }
        for (QWidget* w : controls) {
            for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(p))
                    area->ensureWidgetVisible(w, 0, 0);
            QApplication::processEvents();
            const QRect inWindow(w->mapTo(form.get(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(form->centralWidget()->geometry().intersects(inWindow))
                << node.page.toStdString() << ": " << w->objectName().toStdString();
            ++looked;
        }
    }
    EXPECT_GT(looked, 500);
}

// At 800x600 a page scrolls down, never sideways: tables, gauges and forms
// fit the page's width (the tree keeps its width beside them).
TEST_F(WindowHabits, NoPageScrollsSidewaysAt800x600) {
    form->resize(800, 600);
    form->show();
    QApplication::processEvents();
    auto* pages = Find<QStackedWidget>("pcMainPageControl");
    for (const NavNode& node : NavigationNodes()) {
        ShowPage(node.page.toLatin1().constData());
        QApplication::processEvents();
        QWidget* page = FindNavPage(pages, node.page);
        ASSERT_NE(page, nullptr) << node.page.toStdString();
        QList<QScrollArea*> areas = page->findChildren<QScrollArea*>();
        for (QWidget* p = page; p && p != pages; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p))
                areas << area;
        for (QScrollArea* area : areas) {
            if (!area->isVisibleTo(form.get()))
                continue;
            EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0)
                << node.page.toStdString() << ": " << area->objectName().toStdString() << " is "
                << area->widget()->minimumSizeHint().width() << " wide in "
                << area->viewport()->width();
        }
    }
}

// Where the page puts a control, in the window's coordinates.
QRect InWindow(const QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// A large window shows a page's second column beside its first; a small
// one, one over the other. Each row: the page, a control of its first column,
// a control of its second, and a window width that has them side by side
// (between that and 1920 it depends on the fonts).
TEST_F(WindowHabits, LargeWindowsPutThePagesSecondColumnBesideTheFirst) {
    struct Case {
        const char* page;
        const char* first;
        const char* second;
        int besideFrom;
    };
    const Case cases[] = {
        {"tsInp3", "tbHighBorderInp3", "cbOutp1DoWhenInp3On", 1920},
        {"tsModes", "eHighLevTimeout", "cbOutp1DoWhenSecOn", 1920},
        {"tsTouch", "StringGrid1", "meTamplate1Rule1", 1920},
        {"tsClock", "bSyncTime", "meCtrlTime1", 1920},
        {"tsPower", "cbCreateBattLowMess", "pbCurrSignal", 1920},
        {"tsVoiceMess", "sgVoiceConf", "Button12", 1920},
        {"tsDevCon", "bConnectDev", "bDefParams", 1024},
    };
    for (const QSize size : {QSize(1920, 1080), QSize(1024, 600), QSize(800, 600)}) {
        form->resize(size);
        form->show();
        QApplication::processEvents();
        for (const Case& c : cases) {
            if (size.width() > 800 && size.width() < c.besideFrom)
                continue;
            SCOPED_TRACE(QStringLiteral("%1 at %2x%3")
                             .arg(QLatin1String(c.page))
                             .arg(size.width())
                             .arg(size.height())
                             .toStdString());
            ShowPage(c.page);
            QApplication::processEvents();
            const QRect first = InWindow(Find<QWidget>(c.first));
            const QRect second = InWindow(Find<QWidget>(c.second));
            if (size.width() >= c.besideFrom) {
                EXPECT_GE(second.left(), first.right()) << "beside";
                EXPECT_LT(second.top(), first.bottom()) << "from the top";
            } else {
                EXPECT_GE(second.top(), first.bottom()) << "under";
            }
        }
    }
    // The key table takes the width it is given: the names get it.
    ShowPage("tsTouch");
    auto* keys = Find<QTableWidget>("StringGrid1");
    form->resize(1024, 600);
    QApplication::processEvents();
    const int narrowNames = keys->columnWidth(2);
    form->resize(1920, 1080);
    QApplication::processEvents();
    EXPECT_GT(keys->columnWidth(2), narrowNames);
    // The connection page's buttons stay buttons, not bars across the screen.
    ShowPage("tsDevCon");
    EXPECT_LT(Find<QWidget>("bConnectDev")->width(), 600);
}

// The controls Tab can reach under a layout, in the order a reader meets
// them: a box's items in its direction, a grid's and a form's row by row,
// each row left to right, a table before the editors in its cells (row by
// row), a composite control (a list, a spin box) as one.
void ReadingOrder(QLayout* layout, QList<QWidget*>& out);

// The parent of a radio button that excludes its siblings, else null.
QWidget* RadioGroup(const QWidget* w) {
    auto* radio = qobject_cast<const QRadioButton*>(w);
    return radio && radio->autoExclusive() ? radio->parentWidget() : nullptr;
}

void ReadingOrder(QWidget* w, QList<QWidget*>& out) {
    if (w->isHidden())
        return;
    // Radio buttons that exclude each other are one stop, the first standing
    // for them all: Tab enters the group, the arrows move inside it.
    if (QWidget* group = RadioGroup(w)) {
        if (!std::any_of(out.begin(), out.end(),
                         [&](QWidget* s) { return RadioGroup(s) == group; }))
            out << w;
        return;
    }
    if (w->focusPolicy() & Qt::TabFocus)
        out << w;
    if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
        const QAbstractItemModel* model = view->model();
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c)
                if (QWidget* cell = view->indexWidget(model->index(r, c)))
                    ReadingOrder(cell, out);
        return;
    }
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
        if (area->widget())
            ReadingOrder(area->widget(), out);
        return;
    }
    if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w))
        return;
    if (w->layout())
        ReadingOrder(w->layout(), out);
}

void ReadingOrder(QLayout* layout, QList<QWidget*>& out) {
    struct Placed {
        int row;
        int column;
        QLayoutItem* item;
    };
    QList<Placed> items;
    auto* box = qobject_cast<QBoxLayout*>(layout);
    const bool backwards = box && (box->direction() == QBoxLayout::RightToLeft ||
                                   box->direction() == QBoxLayout::BottomToTop);
    for (int i = 0; i < layout->count(); ++i) {
        Placed p{backwards ? -i : i, 0, layout->itemAt(i)};
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            int rows = 0;
            int columns = 0;
            grid->getItemPosition(i, &p.row, &p.column, &rows, &columns);
        } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
            QFormLayout::ItemRole role = QFormLayout::LabelRole;
            form->getItemPosition(i, &p.row, &role);
            p.column = role == QFormLayout::FieldRole ? 1 : 0;
        }
        items << p;
    }
    std::stable_sort(items.begin(), items.end(), [](const Placed& a, const Placed& b) {
        return std::pair(a.row, a.column) < std::pair(b.row, b.column);
    });
    for (const Placed& p : items) {
        if (QWidget* w = p.item->widget())
            ReadingOrder(w, out);
        else if (QLayout* inner = p.item->layout())
            ReadingOrder(inner, out);
    }
}

QString Names(const QList<QWidget*>& widgets) {
    QStringList names;
    for (const QWidget* w : widgets)
        names << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                            : w->objectName());
    return names.join(QLatin1Char(' '));
}

// The stop of stops that w belongs to: itself, its nearest ancestor among
// them, or the stop of its radio group; null when none.
QWidget* StopOf(QWidget* w, const QList<QWidget*>& stops) {
    if (QWidget* group = RadioGroup(w))
        for (QWidget* stop : stops)
            if (RadioGroup(stop) == group)
                return stop;
    while (w && !stops.contains(w))
        w = w->parentWidget();
    return w;
}

// Presses Tab from the first stop on and returns the stops the focus meets,
// in order, until it leaves them or comes round again (a control that keeps
// Tab to itself ends the walk short).
QList<QWidget*> WalkWithTab(const QList<QWidget*>& stops) {
    stops.first()->setFocus(Qt::TabFocusReason);
    QList<QWidget*> walked;
    for (qsizetype press = 0; press < 4 * stops.size() + 50; ++press) {
        QWidget* stop = StopOf(QApplication::focusWidget(), stops);
        if (!stop)
            break; // left them
        if (walked.isEmpty() || walked.last() != stop) {
            if (walked.contains(stop))
                break; // round again
            walked << stop;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return walked;
}

// Tab goes from the tree into the page shown, walks its controls in the order
// the page shows them, from the first to the last, and leaves the page for
// the log after it instead of going round inside a table.
TEST_F(WindowHabits, TabFollowsEveryPagesLayout) {
    form->resize(1024, 600);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), kSettleMs));
    auto* pages = Find<QStackedWidget>("pcMainPageControl");
    QStringList seen;
    for (const NavNode& node : NavigationNodes()) {
        if (seen.contains(node.page))
            continue;
        seen << node.page;
        SCOPED_TRACE(node.page.toStdString());
        ShowPage(node.page.toLatin1().constData());
        QApplication::processEvents();
        QWidget* page = FindNavPage(pages, node.page);
        ASSERT_NE(page, nullptr);
        QList<QWidget*> expected;
        ReadingOrder(page, expected);
        expected.removeIf([](QWidget* w) { return !w->isVisible() || !w->isEnabled(); });
        ASSERT_FALSE(expected.isEmpty());

        // From the tree, Tab goes to the page's first control.
        auto* tree = Find<QWidget>("TreeView1");
        tree->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tree, Qt::Key_Tab);
        EXPECT_EQ(StopOf(QApplication::focusWidget(), expected), expected.first());

        EXPECT_EQ(Names(WalkWithTab(expected)), Names(expected));
        // After the page's last control, the log.
        EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>("HistoryListBox"));
    }
}

// The dialogs too: Tab meets their controls in the order they stand (each
// dialog in a window of its own, the only one shown).
class DialogTabOrder : public WindowHabits, public ::testing::WithParamInterface<const char*> {};

TEST_P(DialogTabOrder, FollowsTheLayout) {
    const QString name = QString::fromLatin1(GetParam());
    QDialog* dialog = nullptr;
    for (QDialog* d :
         {static_cast<QDialog*>(form->AudioFiles()), static_cast<QDialog*>(form->FobLearnDialog()),
          static_cast<QDialog*>(form->Comparison()),
          static_cast<QDialog*>(form->Pages()->KeyDialog()),
          static_cast<QDialog*>(form->ArchiveWindow())})
        if (d->objectName() == name)
            dialog = d;
    ASSERT_NE(dialog, nullptr) << GetParam();
    // A table with rows in it, where Tab could be kept going round its cells.
    Difference one;
    one.pageTitle = QStringLiteral("Вход 3");
    one.caption = QStringLiteral("Название входа");
    one.control = QStringLiteral("eInp3Name");
    one.left = QStringLiteral("Склад");
    one.right = QStringLiteral("IN3");
    form->Comparison()->ShowDifferences(QStringLiteral("Сравнение"), {one, one},
                                        QStringLiteral("Проект"), QStringLiteral("Устройство"));
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, kSettleMs));
    // The archive's buttons are on with one entry chosen.
    if (auto* archive = qobject_cast<ArchiveDialog*>(dialog)) {
        ArchiveEntry entry;
        entry.id = QStringLiteral("e1");
        archive->Model().SetEntries({entry});
        archive->Select({0});
    }
    QList<QWidget*> expected;
    ReadingOrder(dialog, expected);
    expected.removeIf([](QWidget* w) { return !w->isVisible() || !w->isEnabled(); });
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(Names(WalkWithTab(expected)), Names(expected));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogTabOrder,
                         ::testing::Values("TAudiolist", "TKeeloq", "fCompare", "TiButton",
                                           "dArchive"));

} // namespace
} // namespace kavel
