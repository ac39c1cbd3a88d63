#pragma once
// The main window with a "demo" port of its own, for the suites that drive the
// window through its controls by their objectNames.

#include "link/LinkFakes.h"
#include "shell/GuiHost.h"
#include "shell/MainForm.h"
#include "sim/DemoFramePort.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace kavel {

// A window whose "demo" port talks to a simulator of its own, with every
// message the window would show captured instead of a modal box.
class MainFormTest : public ::testing::Test {
protected:
    MainFormTest() {
        sim->State().serial = 4660;
        form = std::make_unique<TMainForm>(
            [this](const QString& name) -> std::unique_ptr<FramePort> {
                ++portsMade;
                if (name == QLatin1String(kDemoPortName))
                    return std::make_unique<DemoFramePort>(sim);
                return MakeSerialFramePort(name);
            },
            pauser);
        form->Host().SetMessageFn([this](const QString& text) { messages << text; });
        form->Host().SetQuestionFn([](const QString&) { return false; });
    }

    template <typename T> T* Find(const char* name) {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString Text(const char* label) { return Find<QLabel>(label)->text(); }
    void Click(const char* button) { Find<QPushButton>(button)->click(); }
    void ChoosePort(const QString& name) { Find<QComboBox>("cbPort")->setCurrentText(name); }

    std::shared_ptr<Simulator> sim = std::make_shared<Simulator>();
    test::CountingPauser pauser;
    int portsMade = 0;
    QStringList messages;
    std::unique_ptr<TMainForm> form;
};

} // namespace kavel
