#pragma once
// The configuration pages without the main window: a page control, the shell
// state, the binder and the recording host the link tests use as well.

#include "image/ConfigImage.h"
#include "link/LinkFakes.h"
#include "shell/SettingsBinder.h"
#include "shell/ShellState.h"
#include "shell/pages/ConfigPages.h"
#include "shell/pages/TouchKeyDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

#include <memory>

namespace kavel::test {

// Types any characters, Cyrillic included, one key event each (the test
// library's key clicks know only what a keyboard layout maps).
inline void TypeText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

class PagesHarness {
public:
    PagesHarness() {
        // Main page 0 belongs to the window; the configuration pages follow it.
        auto* connection = new QWidget;
        connection->setObjectName(QStringLiteral("tsDevCon"));
        window.addWidget(connection);
        pages = AddConfigPages(&window, state, binder, host, &window);
        pages->SetKeyWaitFn([this](bool on) { keyWait = on; });
    }

    template <class T = QWidget> T* Find(const QString& name) {
        T* w = window.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }

    TouchKeyDialog& Dialog() { return *pages->KeyDialog(); }

    ShellState state;
    RecordingHost host;
    // What the pages last told the status poll of the add-key dialog's wait.
    bool keyWait = false;
    QStackedWidget window;
    SettingsBinder binder{state.settings};
    ConfigPages* pages = nullptr;
};

inline QByteArray Bytes(const ConfigImage& image, int offset, int count) {
    return QByteArray(reinterpret_cast<const char*>(image.data()) + offset, count);
}

inline void Put(ConfigImage& image, int offset, const QByteArray& bytes) {
    for (int i = 0; i < bytes.size(); ++i)
        image[offset + i] = std::uint8_t(bytes[i]);
}

// Adds a key through the add-key dialog, as the user would.
inline void AddKey(PagesHarness& h, const QString& code, const QString& name) {
    h.Find<QPushButton>(QStringLiteral("Button18"))->click();
    TouchKeyDialog& d = h.Dialog();
    if (!d.isVisible())
        return; // refused before it opened
    d.meKey->setText(code);
    d.eName->setText(name);
    d.bCont_add->click();
}

} // namespace kavel::test
