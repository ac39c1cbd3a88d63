#include "ConnectionPage.h"

#include "link/Connection.h"
#include "shell/pages/PageKit.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace kavel {

namespace {

template <typename W, typename... Args> W* Named(const char* name, Args&&... args) {
    auto* w = new W(std::forward<Args>(args)...);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QPushButton* Button(const char* name, const char* text) {
    auto* b = Named<QPushButton>(name, QString::fromUtf8(text));
    b->setMinimumHeight(30);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

} // namespace

DevConPage::DevConPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tsDevCon"));

    cbPort = Named<QComboBox>("cbPort");
    cbPort->setEditable(true);
    cbPort->setInsertPolicy(QComboBox::NoInsert);
    // The port's name comes first in an entry; the open list and the tip show it whole.
    cbPort->setMinimumWidth(240);
    // Only a choice made by the user outweighs the port used last.
    connect(cbPort, &QComboBox::activated, this, [this] { userPicked_ = true; });
    // An entry longer than the box shows from its start: the port's name.
    connect(cbPort, &QComboBox::currentIndexChanged, this,
            [this] { cbPort->lineEdit()->setCursorPosition(0); });
    bConnectDev = Button("bConnectDev", "Подключиться к устройству");
    bClosePort = Button("bClosePort", "Разорвать связь с устройством");
    lPortStat = Named<QLabel>("lPortStat", QString::fromUtf8(kPortClosedText));
    lIsDevFind = Named<QLabel>("lIsDevFind", QString::fromUtf8(kDeviceAbsentText));
    eSerialNum = Named<QLineEdit>("eSerialNum");
    eSerialNum->setReadOnly(true);
    eSerialNum->setMinimumWidth(120);

    bDefParams = Button("bDefParams", "Установка конфигурации по умолчанию");
    bOpenProj = Button("bOpenProj", "Открыть проект");
    bSaveProj = Button("bSaveProj", "Сохранить проект");
    bReadProj = Button("bReadProj", "Вычитать проект из устройства");
    bLoadProj = Button("bLoadProj", "Загрузить проект в устройство");
    bFrmUpdate = Button("bFrmUpdate", "Обновление ПО");
    cbVerifyWrite =
        Named<QCheckBox>("cbVerifyWrite", QStringLiteral("Проверять запись чтением из устройства"));
    cbVerifyWrite->setChecked(true);
    bCompareDev = Button("bCompareDev", "Сравнить с устройством");
    bHistory = Button("bHistory", "История устройства");
    cbBackupFirst =
        Named<QCheckBox>("cbBackupFirst", QStringLiteral("Сохранять в архив перед записью"));
    cbBackupFirst->setToolTip(
        QStringLiteral("Перед записью проекта, восстановлением из архива или обновлением ПО "
                       "конфигурация устройства вычитывается и сохраняется в архив"));
    cbBackupFirst->setChecked(true);

    auto* link = link_ = Named<QGroupBox>("gbDevCon", QStringLiteral("Подключение к устройству"));
    auto* linkGrid = new QGridLayout(link);
    linkGrid->setHorizontalSpacing(12);
    linkGrid->setVerticalSpacing(10);
    auto* portCaption = Named<QLabel>("lPortCaption", QStringLiteral("Порт"));
    portCaption->setBuddy(cbPort);
    auto* serialCaption = Named<QLabel>("lSerialCaption", QStringLiteral("Серийный номер"));
    serialCaption->setBuddy(eSerialNum);
    linkGrid->addWidget(portCaption, 0, 0);
    linkGrid->addWidget(cbPort, 0, 1);
    linkGrid->addWidget(bConnectDev, 1, 0, 1, 2);
    linkGrid->addWidget(bClosePort, 2, 0, 1, 2);
    linkGrid->addWidget(lPortStat, 3, 0);
    linkGrid->addWidget(lIsDevFind, 3, 1);
    linkGrid->addWidget(serialCaption, 4, 0);
    linkGrid->addWidget(eSerialNum, 4, 1);
    linkGrid->addWidget(bHistory, 5, 0, 1, 2);
    linkGrid->setColumnStretch(1, 1);

    auto* project = project_ = Named<QGroupBox>("gbProject", QStringLiteral("Проект"));
    auto* projectBox = new QVBoxLayout(project);
    projectBox->setSpacing(8);
    for (QPushButton* b : {bDefParams, bOpenProj, bSaveProj, bReadProj, bLoadProj})
        projectBox->addWidget(b);
    projectBox->addWidget(cbVerifyWrite);
    projectBox->addWidget(cbBackupFirst);
    projectBox->addWidget(bCompareDev);
    projectBox->addWidget(bFrmUpdate);

    auto* columns = columns_ = new QBoxLayout(QBoxLayout::LeftToRight);
    columns->setSpacing(16);
    columns->addWidget(link, 1, Qt::AlignTop);
    columns->addWidget(project, 1, Qt::AlignTop);

    // Side by side on a wide page; on a narrow one the page scrolls rather
    // than push the window past a small screen.
    auto* body = new QWidget;
    // On a large window the buttons keep a button's width instead of
    // spanning half the screen.
    body->setMaximumWidth(kMaxWidth);
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(12, 12, 12, 12);
    inner->addLayout(columns);
    inner->addStretch(1);
    ScrollPageBody(this, QStringLiteral("saDevCon"), body);
}

void DevConPage::ShowPorts(const QList<PortEntry>& ports, const QString& preferred) {
    // Changing the entries under an open list would move what the user is
    // about to click; the next look comes soon enough.
    if (ports == shown_ || cbPort->view()->isVisible())
        return;
    shown_ = ports;
    const QString text = cbPort->currentText();
    const QString current = NameOfEntry(text);
    const bool typed = !text.isEmpty() && current.isEmpty();
    auto has = [&](const QString& name) {
        return !name.isEmpty() && std::any_of(ports.begin(), ports.end(),
                                              [&](const PortEntry& p) { return p.name == name; });
    };
    QString choice = current;
    if (!userPicked_ && has(preferred))
        choice = preferred;

    const QSignalBlocker quiet(cbPort);
    cbPort->clear();
    int index = ports.isEmpty() ? -1 : 0;
    for (const PortEntry& p : ports) {
        if (p.name == choice)
            index = cbPort->count();
        cbPort->addItem(PortEntryText(p), p.name);
        cbPort->setItemData(cbPort->count() - 1, PortEntryText(p), Qt::ToolTipRole);
    }
    cbPort->setCurrentIndex(index);
    // The open list shows whole entries, however narrow the box is.
    QAbstractItemView* list = cbPort->view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 24);
    if (typed)
        cbPort->setEditText(text);
    else
        cbPort->lineEdit()->setCursorPosition(0);
}

QString DevConPage::NameOfEntry(const QString& text) const {
    const int index = cbPort->findText(text, Qt::MatchExactly);
    return index < 0 ? QString() : cbPort->itemData(index).toString();
}

QString DevConPage::PortName() const {
    const QString text = cbPort->currentText();
    const QString name = NameOfEntry(text);
    return name.isEmpty() ? text.trimmed() : name;
}

void DevConPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The two groups side by side while they fit, one over the other on a
    // narrow window.
    const QMargins m = static_cast<QLayout*>(columns_->parent())->contentsMargins();
    const int needed = link_->minimumSizeHint().width() + columns_->spacing() +
                       project_->minimumSizeHint().width() + m.left() + m.right();
    columns_->setDirection(width() < needed ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void DevConPage::ShowLinkState(const LinkState& link) {
    lPortStat->setText(link.PortLabelText());
    lIsDevFind->setText(link.DeviceLabelText());
    // Empty after a failed identification: no reply, no number.
    eSerialNum->setText(link.serial);
}

} // namespace kavel
