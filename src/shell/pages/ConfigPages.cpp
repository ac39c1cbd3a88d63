/*
 * Builds the configuration pages into the main window's page stack and keeps pointers to the ones
 * the window drives later. AddConfigPages appends them in a fixed order: the GSM holder, clock,
 * power, the modes holder, inputs, outputs, a disabled service page and voice. It then binds every
 * page it added to the settings binder and fills the key, fob and voice grids. ConfigPages'
 * methods hand the window's calls on to those pages.
 */
#include "ConfigPages.h"

#include "GeneralPages.h"
#include "GsmPages.h"
#include "InputTrend.h"
#include "IoPages.h"
#include "KeeloqPage.h"
#include "TouchKeyDialog.h"
#include "TouchKeyPage.h"
#include "VoicePage.h"
#include "keys/KeyTable.h"
#include "link/Connection.h"
#include "link/Host.h"
#include "shell/GuiHost.h"
#include "shell/SettingsBinder.h"
#include "shell/ShellState.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kavel {

namespace {

// A main page holding a page control of its own, whose pages the navigation
// tree selects.
QStackedWidget* AddHolder(QStackedWidget* main, const QString& pageName,
                          const QString& controlName) {
    auto* page = new QWidget;
    page->setObjectName(pageName);
    auto* box = new QVBoxLayout(page);
    // The holder page adds no margins around its inner page control.
    box->setContentsMargins(0, 0, 0, 0);
    auto* control = new QStackedWidget;
    control->setObjectName(controlName);
    box->addWidget(control);
    main->addWidget(page);
    return control;
}

} // namespace

ConfigPages::ConfigPages(ShellState& state, SettingsBinder& binder, Host& host, QObject* parent)
    : QObject(parent), state_(state), binder_(binder), host_(host) {}

void ConfigPages::VoiceTableToGrid() {
    voice_->VoiceTableToGrid();
}

void ConfigPages::GridToVoiceTable() {
    voice_->GridToVoiceTable();
}

void ConfigPages::ShowDeviceFiles() {
    voice_->ShowDeviceFiles();
}

void ConfigPages::ShowReadKeyCode(const QByteArray& payload) {
    touchKeys_->ShowReadKeyCode(payload);
}

void ConfigPages::SetKeyWaitFn(std::function<void(bool)> fn) {
    touchKeys_->SetKeyWaitFn(std::move(fn));
}

void ConfigPages::StoreLearnedFob(int slot, const QString& newFobName) {
    int stored = 0;
    // Storing the fob inside Record makes adding it one undo step.
    binder_.Record(QStringLiteral("добавление брелока %1").arg(newFobName),
                   [&] { stored = kavel::StoreLearnedFob(binder_.Settings(), slot, newFobName); });
    // The fob grid is redrawn only when StoreLearnedFob returns a non-zero result.
    if (stored != 0)
        keeloq_->ShowFobs();
}

void ConfigPages::SetDeviceButtonsEnabled(bool enabled) {
    // The buttons of the window's device operations are its table's to turn off.
    touchKeys_->AddButton()->setEnabled(enabled);
    // The voice page decides which of its own buttons follow this.
    voice_->SetDeviceButtonsEnabled(enabled);
}

void ConfigPages::SetFobsEditable(bool editable) {
    // Disabling the grid stops all editing of fobs.
    keeloq_->Grid()->setEnabled(editable);
}

ConfigPages* AddConfigPages(QStackedWidget* stack, ShellState& state, SettingsBinder& binder,
                            Host& host, QWidget* dialogParent) {
    auto* pages = new ConfigPages(state, binder, host, stack);
    // The key dialog's parent is the given dialog parent, not the stack.
    pages->keyDialog_ = new TouchKeyDialog(host, dialogParent);
    // Pages before this index belong to others and are not bound here.
    const int first = stack->count();

    QStackedWidget* gsm =
        AddHolder(stack, QStringLiteral("TabSheet2"), QStringLiteral("pcGSMPageControl"));
    gsm->addWidget(new GsmGeneralPage);
    // Connection pages are numbered from 1.
    for (int n = 1; n <= kConnectionCount; ++n)
        gsm->addWidget(new ConnectionPage(n));

    pages->clock_ = new ClockPage;
    stack->addWidget(pages->clock_);
    pages->power_ = new PowerPage;
    stack->addWidget(pages->power_);

    QStackedWidget* modes =
        AddHolder(stack, QStringLiteral("TabSheet6"), QStringLiteral("PageControl3"));
    modes->addWidget(new ModesPage);
    pages->touchKeys_ = new TouchKeyPage(binder, host, *pages->keyDialog_);
    modes->addWidget(pages->touchKeys_);
    pages->keeloq_ = new KeeloqPage(binder);
    modes->addWidget(pages->keeloq_);

    QStackedWidget* inputs =
        AddHolder(stack, QStringLiteral("TabSheet7"), QStringLiteral("tPageControlInp"));
    for (int n = 1; n <= kInputCount; ++n) {
        // inputs_ is indexed from 0, while input pages are numbered from 1.
        pages->inputs_[n - 1] = new InputPage(n);
        inputs->addWidget(pages->inputs_[n - 1]);
    }

    QStackedWidget* outputs =
        AddHolder(stack, QStringLiteral("TabSheet8"), QStringLiteral("tsOutp4"));
    // Output pages are numbered from 0.
    for (int m = 0; m < kSwitchCount; ++m)
        outputs->addWidget(new OutputPage(m));

    // The file-system service page: kept in its place, never shown.
    auto* service = new QWidget;
    service->setObjectName(QStringLiteral("TabSheet1"));
    // Disabled, so none of its controls can be used.
    service->setEnabled(false);
    stack->addWidget(service);

    pages->voice_ = new VoicePage(state);
    stack->addWidget(pages->voice_);

    // Binding waits until every page exists, because BindAll matches fields by objectName across
    // each page and its descendants.
    for (int i = first; i < stack->count(); ++i)
        binder.BindAll(stack->widget(i));
    // The grids are filled after binding, from the settings the binder holds.
    pages->touchKeys_->ShowKeys();
    pages->keeloq_->ShowFobs();
    pages->voice_->VoiceTableToGrid();
    return pages;
}

} // namespace kavel
