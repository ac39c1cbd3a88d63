// What every desktop program does and the window must too: the wheel leaves
// settings alone unless their control has the focus, and Qt's own buttons
// speak Russian.
#include "shell/test_mainform_harness.h"

#include "image/SettingsFields.h"
#include "shell/Navigation.h"
#include "shell/Translations.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTranslator>
#include <QWheelEvent>

namespace kavel {
namespace {

class WindowHabits : public MainFormTest {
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

// Where the page puts a control, in the window's coordinates.
QRect InWindow(const QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// A large window shows a page's second column beside its first; a laptop's
// one over the other. Each row: the page, a control of its first column, a
// control of its second.
TEST_F(WindowHabits, LargeWindowsPutThePagesSecondColumnBesideTheFirst) {
    struct Case {
        const char* page;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"tsInp3", "tbHighBorderInp3", "cbOutp1DoWhenInp3On"},
        {"tsModes", "eHighLevTimeout", "cbOutp1DoWhenSecOn"},
        {"tsTouch", "StringGrid1", "meTamplate1Rule1"},
        {"tsDevCon", "bConnectDev", "bDefParams"},
        {"tsVoiceMess", "sgVoiceConf", "Button12"},
    };
    for (const QSize size : {QSize(1920, 1080), QSize(1024, 600)}) {
        form->resize(size);
        form->show();
        QApplication::processEvents();
        const bool large = size.width() > 1800;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.page) + (large ? " at 1920x1080" : " at 1024x600"));
            ShowPage(c.page);
            QApplication::processEvents();
            const QRect first = InWindow(Find<QWidget>(c.first));
            const QRect second = InWindow(Find<QWidget>(c.second));
            if (large) {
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

} // namespace
} // namespace kavel
